/*
 * Takes the place of the C allocation functions for the whole program: each call raises one shared
 * counter, then goes on to glibc's own __libc_ function.
 */
#include "bench/AllocationCount.h"

#include <atomic>
#include <cstdlib>

namespace {
// Constant-initialised, so blocks allocated by static constructors are counted too.
std::atomic<long> g_allocations{0};
}

long bench_support::Allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* malloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    // Counts even when the block is resized in place.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
