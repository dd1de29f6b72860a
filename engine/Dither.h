#pragma once

#include <cmath>
#include <cstdint>

/** The tiny noise floor added to every input sample, which keeps the recursive filters and
    the running sums away from denormals and exact silence. */
namespace Dither
{
/** Advances the xorshift state one step and returns 1e-12 x (s / 2^32 - 0.5). */
inline double next (uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return 1e-12 * (state / 4294967296.0 - 0.5);
}
} // namespace Dither

/** A host sample as the engine takes it. NaN and infinities enter as 0, since a single one
    would stay in the recursive filters and running sums for good. Finite samples are bounded
    at +-1e4 (+80 dBFS): a burst far beyond that (from about 1e8) leaves a rounding residue in
    the running sums that outweighs any voice afterwards, and would overflow the converter's
    float cascades; no real signal comes near the bound. */
inline float sanitise (float x) noexcept
{
    constexpr float inputLimit = 1.0e4f;
    if (std::fabs (x) <= inputLimit) // false for NaN
        return x;
    return std::isfinite (x) ? std::copysign (inputLimit, x) : 0.0f;
}
