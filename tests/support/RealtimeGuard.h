#pragma once

/** Counts heap allocations and mutex locks made by the current thread while a
    RealtimeGuard is alive. RealtimeGuard.cpp interposes the C allocator (which operator
    new and the framework's heap blocks both end in) and the mutex calls for the whole
    test program. */
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    int allocations() const noexcept;
    int locks() const noexcept;

private:
    int allocationsAtStart, locksAtStart;
};
