#pragma once
// A benchmark that links bench/AllocationCount.cpp counts every heap block
// (malloc, calloc, realloc: Qt's included, which do not go through operator
// new), on any thread.
namespace bench_support {

// Heap blocks allocated since the program started.
long Allocations();

} // namespace bench_support
