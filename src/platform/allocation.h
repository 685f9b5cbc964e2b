// allocation.h - the one place the driver allocates memory.
//
// Every heap block the driver owns comes from here, so that running out of
// memory is a return value (never an exception crossing an export) and so
// that tests can make any single allocation fail.
#ifndef KXCAMDR_PLATFORM_ALLOCATION_H
#define KXCAMDR_PLATFORM_ALLOCATION_H

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace kx {

// Returns null when the memory cannot be had.
void* AllocateBytes(std::size_t size) noexcept;
void FreeBytes(void* block) noexcept;

// Constructs a T in memory from AllocateBytes; null on failure. T's
// constructor must not throw.
template <class T, class... Args>
T* NewObject(Args&&... args) noexcept {
    void* memory = AllocateBytes(sizeof(T));
    if (memory == nullptr) return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

template <class T>
void DeleteObject(T* object) noexcept {
    if (object == nullptr) return;
    object->~T();
    FreeBytes(object);
}

// Makes room for `count` elements; false when that needs memory that cannot
// be had. Counted as one allocation by the test hook when it grows.
template <class T>
bool ReserveElements(std::vector<T>& vector, std::size_t count) noexcept {
    if (count <= vector.capacity()) return true;
    if (void* probe = AllocateBytes(1)) {
        FreeBytes(probe);
    } else {
        return false;
    }
    try {
        vector.reserve(count);
    } catch (...) {
        return false;
    }
    return true;
}

// Test builds only: the hook sees each allocation's size and returns false to
// make it fail. Null restores normal allocation.
using AllocationHook = bool (*)(std::size_t size);
void SetAllocationHook(AllocationHook hook) noexcept;

}  // namespace kx

#endif  // KXCAMDR_PLATFORM_ALLOCATION_H
