#pragma once

#include <cstddef>

/** Counts calls of the global operator new in this test program (replaced in
    AllocationCounter.cpp). */
namespace AllocationCounter
{
size_t count() noexcept;
}
