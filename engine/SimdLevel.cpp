#include "SimdLevel.h"

#include <algorithm>
#include <atomic>

namespace
{
SimdLevel detect() noexcept
{
#if VELOR_X86_KERNELS
    // A 512-bit tracker kernel ran slower than the AVX2 one: the clock penalty of wide
    // vectors outweighs their width.
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2"))
        return SimdLevel::avx2;
#endif
    return SimdLevel::portable;
}

// Set when the library loads, so the audio thread never meets a first-use guard.
const SimdLevel supportedLevel = detect();
std::atomic<int> activeLevel { static_cast<int> (supportedLevel) };
} // namespace

SimdLevel Simd::supported() noexcept
{
    return supportedLevel;
}

SimdLevel Simd::active() noexcept
{
    return static_cast<SimdLevel> (activeLevel.load (std::memory_order_relaxed));
}

void Simd::cap (SimdLevel maximum) noexcept
{
    activeLevel.store (std::min (static_cast<int> (maximum), static_cast<int> (supportedLevel)), std::memory_order_relaxed);
}
