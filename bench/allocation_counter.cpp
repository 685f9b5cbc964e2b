// allocation_counter.cpp - malloc interposition for the allocation count.
#include "allocation_counter.h"

#include <atomic>
#include <cstddef>

extern "C" {
// Replaces the process's malloc, calloc, realloc and free with wrappers that forward to glibc and,
// between arming and disarming, count the allocating calls. They call these entry points because
// calling malloc by name would recurse.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> armed{false};
std::atomic<int64_t> allocations{0};

// Runs inside the allocating wrappers, so it must not allocate itself.
inline void Count() {
    if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    // Counts as one even when the block is resized in place.
    Count();
    return __libc_realloc(block, size);
}

void free(void* block) { __libc_free(block); }

}  // extern "C"

namespace kxbench {

void ArmAllocationCounter() {
    // Zeroed before arming, so a previous run's total cannot leak in.
    allocations.store(0, std::memory_order_relaxed);
    armed.store(true, std::memory_order_seq_cst);
}

int64_t DisarmAllocationCounter() {
    armed.store(false, std::memory_order_seq_cst);
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace kxbench
