#include "SimdLevel.h"

#include <algorithm>
#include <atomic>

namespace
{
SimdLevel detect() noexcept
{
#if VELOR_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f"))
        return SimdLevel::avx512;
    if (__builtin_cpu_supports ("avx2"))
        return SimdLevel::avx2;
#endif
    return SimdLevel::portable;
}

std::atomic<int>& activeLevel() noexcept
{
    static std::atomic<int> level { static_cast<int> (detect()) };
    return level;
}
} // namespace

SimdLevel Simd::supported() noexcept
{
    static const SimdLevel level = detect();
    return level;
}

SimdLevel Simd::active() noexcept
{
    return static_cast<SimdLevel> (activeLevel().load (std::memory_order_relaxed));
}

void Simd::cap (SimdLevel maximum) noexcept
{
    activeLevel().store (std::min (static_cast<int> (maximum), static_cast<int> (supported())), std::memory_order_relaxed);
}
