// BulkVector<T>: a std::vector for large arrays of plain values that are written
// in full right after they are sized (a file's vertex data, index lists).
//
// Two differences from std::vector<T>, both about what a fresh process pays for
// memory it has never touched:
//  - resize() leaves new elements uninitialised (default-initialised) instead of
//    zero-filling them, so each page is written once, by the code that fills it;
//  - blocks of kBulkMapBytes or more are mapped directly and marked for
//    transparent huge pages, so filling 10 MB takes a handful of page faults
//    instead of 2,500 (on kernels whose huge-page policy is "madvise"; elsewhere
//    the hint is ignored and the mapping behaves like malloc's own).
// Use it only for trivially constructible T whose every element is written
// before it is read. assign(n, value) and push_back still initialise.
// bulkMemoryIsZero(bytes) tells whether a fresh block of that size comes from
// the kernel already zeroed (a caller that needs zeros can skip its own fill).
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace plat {

constexpr size_t kBulkMapBytes = size_t(1) << 20;
constexpr size_t kHugePageBytes = size_t(2) << 20;

template <class T>
struct BulkAllocator {
    static_assert(std::is_trivially_copyable<T>::value, "BulkAllocator holds plain values only");
    using value_type = T;

    BulkAllocator() noexcept = default;
    template <class U>
    BulkAllocator(const BulkAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        size_t bytes = n * sizeof(T);
        if (bytes < kBulkMapBytes) return std::allocator<T>().allocate(n);
        // Huge pages need 2 MB alignment: map a little more and trim both ends.
        size_t len = roundUp(bytes), span = len + kHugePageBytes;
        void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        uintptr_t start = reinterpret_cast<uintptr_t>(raw);
        uintptr_t aligned = (start + kHugePageBytes - 1) & ~(uintptr_t(kHugePageBytes) - 1);
        if (aligned > start) munmap(raw, aligned - start);
        size_t tail = (start + span) - (aligned + len);
        if (tail) munmap(reinterpret_cast<void*>(aligned + len), tail);
        madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(aligned);
    }
    void deallocate(T* p, size_t n) noexcept {
        size_t bytes = n * sizeof(T);
        if (bytes < kBulkMapBytes) return std::allocator<T>().deallocate(p, n);
        munmap(p, roundUp(bytes));
    }

    // Value-less construction default-initialises: no zero fill on resize().
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const BulkAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const BulkAllocator<U>&) const noexcept { return false; }

private:
    static size_t roundUp(size_t bytes) { return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1); }
};

inline bool bulkMemoryIsZero(size_t bytes) { return bytes >= kBulkMapBytes; }

template <class T>
using BulkVector = std::vector<T, BulkAllocator<T>>;

}  // namespace plat
