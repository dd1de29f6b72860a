/*
 * Counts the heap allocations and mutex locks each thread makes while at least one RealtimeGuard
 * is alive on that thread. The allocator and lock functions are defined here for the whole
 * program: they bump a counter when a guard is active, then forward to glibc's own allocator entry
 * points or to the next lock definition found through dlsym. A guard only snapshots the counters
 * when built and reports the growth since then.
 */
#include "RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
// Thread-local, so another thread's allocations never show in this thread's guards.
thread_local int allocationCount = 0;
thread_local int lockCount = 0;
thread_local int activeGuards = 0;

using MutexFunction = int (*) (pthread_mutex_t*);

// RTLD_NEXT skips this file's definition and finds the one the C library provides.
MutexFunction nextFunction (const char* name)
{
    return reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
}

// Resolved before main so that no lookup happens inside a measured region.
const MutexFunction realLock = nextFunction ("pthread_mutex_lock");
const MutexFunction realTryLock = nextFunction ("pthread_mutex_trylock");
} // namespace

// Every allocation, whether through operator new or the C allocator, ends in one of these,
// so they are what is counted. glibc's own entry points do the work.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    if (activeGuards > 0)
        ++allocationCount;
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    if (activeGuards > 0)
        ++allocationCount;
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    if (activeGuards > 0)
        ++allocationCount;
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    if (activeGuards > 0)
        ++allocationCount;
    return __libc_memalign (alignment, size);
}

// Routed through memalign so each call counts exactly once.
void* aligned_alloc (size_t alignment, size_t size) { return memalign (alignment, size); }

int posix_memalign (void** result, size_t alignment, size_t size)
{
    *result = memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (activeGuards > 0)
        ++lockCount;
    // Falls back to a fresh lookup when a lock runs before this file's statics are initialised.
    return (realLock != nullptr ? realLock : nextFunction ("pthread_mutex_lock")) (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (activeGuards > 0)
        ++lockCount;
    return (realTryLock != nullptr ? realTryLock : nextFunction ("pthread_mutex_trylock")) (mutex);
}

// Nested guards share the counters, so an outer guard also counts what happened under inner ones.
RealtimeGuard::RealtimeGuard() : allocationsAtStart (allocationCount), locksAtStart (lockCount) { ++activeGuards; }
RealtimeGuard::~RealtimeGuard() { --activeGuards; }
int RealtimeGuard::allocations() const noexcept { return allocationCount - allocationsAtStart; }
int RealtimeGuard::locks() const noexcept { return lockCount - locksAtStart; }
