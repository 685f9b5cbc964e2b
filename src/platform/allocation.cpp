// allocation.cpp - AllocateBytes and the test hook.
#include "platform/allocation.h"

#include <atomic>
#include <cstdlib>

namespace kx {

namespace {
// Routes heap requests through malloc, after an optional process-wide hook that can refuse a
// request by its size.
std::atomic<AllocationHook> g_hook{nullptr};
}

void* AllocateBytes(std::size_t size) noexcept {
    AllocationHook hook = g_hook.load(std::memory_order_acquire);
    if (hook != nullptr && !hook(size)) return nullptr;
    // malloc(0) may return null, which callers would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

void FreeBytes(void* block) noexcept { std::free(block); }

void SetAllocationHook(AllocationHook hook) noexcept { g_hook.store(hook, std::memory_order_release); }

}  // namespace kx
