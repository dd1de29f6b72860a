/*
 * Replaces the program's global operator new and delete so that each call of the plain, array,
 * nothrow or aligned new adds one to a shared atomic counter, which count() reads. Blocks come
 * from malloc or the platform's aligned allocator and go back through free or its aligned partner.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Relaxed increments still keep the total exact across threads; nothing else is ordered by it.
std::atomic<size_t> allocations { 0 };

void* allocate (size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for failure and throw; one byte avoids that.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

size_t AllocationCounter::count() noexcept { return allocations.load (std::memory_order_relaxed); }

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
// Counted like the throwing forms, but a failed malloc returns null instead.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
// Windows' C library has no aligned_alloc, and its aligned blocks need their own free.
#if defined(_WIN32)
static void* allocateAligned (size_t alignment, size_t size) { return _aligned_malloc (size, alignment); }
static void freeAligned (void* p) { _aligned_free (p); }
#else
static void* allocateAligned (size_t alignment, size_t size) { return std::aligned_alloc (alignment, size); }
static void freeAligned (void* p) { std::free (p); }
#endif

void* operator new (size_t size, std::align_val_t alignment)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    const auto a = static_cast<size_t> (alignment);
    // aligned_alloc needs a size that is a multiple of the alignment: 100 bytes at 64 becomes 128.
    if (void* p = allocateAligned (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { freeAligned (p); }
