#pragma once
// A test program that links tests/support/AllocationCount.cpp replaces the
// global operator new and delete: every allocation through them counts, on
// any thread.
namespace test_support {

// Allocations made through operator new since the program started.
long Allocations();

} // namespace test_support
