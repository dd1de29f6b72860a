#include "RateConverter.h"

#include "Dither.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>

namespace
{
// Sections y = x + c0 x1 + x2 - c1 y1 - c2 y2 (zeros on the unit circle), in row order.
// 2x: at most 0.012 dB ripple up to 0.453 of the host Nyquist frequency, 90.8 dB from 0.5.
constexpr std::array<std::array<double, 3>, RateConverter::numSections> halfBand { {
    { 0.00822668406, -0.251343453, 0.9660374715 },
    { 0.079700426, -0.2883883958, 0.8875409393 },
    { 0.2550741758, -0.3777721558, 0.7731012213 },
    { 0.6057944156, -0.5287450823, 0.6033529891 },
    { 1.209601614, -0.7234794681, 0.3924426748 },
    { 1.877885814, -0.8773823336, 0.2276199937 },
} };
constexpr double halfBandGain = 0.003149371217;

// 4x: at most 0.1 dB ripple up to 0.226, 90.7 dB from 0.25.
constexpr std::array<std::array<double, 3>, RateConverter::numSections> quarterBand { {
    { -1.410804747, -1.49736541, 0.9856205258 },
    { -1.379147097, -1.492263232, 0.9509358736 },
    { -1.292268992, -1.499809951, 0.897414746 },
    { -1.07144329, -1.519001234, 0.814859921 },
    { -0.442924856, -1.545983295, 0.7105914205 },
    { 1.320099097, -1.567670635, 0.6291846373 },
} };
constexpr double quarterBandGain = 0.0002122827195;

constexpr double outputLimit = 0.9999;
} // namespace

namespace
{
using Lanes = RateConverter::Lanes;
using FloatLanes = float __attribute__ ((vector_size (8), may_alias, aligned (4)));

/** Runs one section over n interleaved sample pairs: y = x + c0 x1 + x2 - c1 y1 - c2 y2 in
    double, each result stored as float. Two samples per turn, so the history rotates by
    renaming rather than by copying. */
VELOR_VECTOR_CLONES
void runSection (RateConverter::Section& h, const std::array<double, 3>& c, const float* inFloats, float* outFloats, int n) noexcept
{
    const auto* in = reinterpret_cast<const FloatLanes*> (inFloats);
    auto* out = reinterpret_cast<FloatLanes*> (outFloats);
    const Lanes c0 = { c[0], c[0] }, c1 = { c[1], c[1] }, c2 = { c[2], c[2] };
    Lanes x1 = h.x1, x2 = h.x2, y1 = h.y1, y2 = h.y2;

    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        const Lanes xa = __builtin_convertvector (in[i], Lanes);
        const Lanes ya = xa + c0 * x1 + x2 - c1 * y1 - c2 * y2;
        out[i] = __builtin_convertvector (ya, FloatLanes);
        const Lanes xb = __builtin_convertvector (in[i + 1], Lanes);
        const Lanes yb = xb + c0 * xa + x1 - c1 * ya - c2 * y1;
        out[i + 1] = __builtin_convertvector (yb, FloatLanes);
        x2 = xa;
        x1 = xb;
        y2 = ya;
        y1 = yb;
    }
    if (i < n)
    {
        const Lanes x = __builtin_convertvector (in[i], Lanes);
        const Lanes y = x + c0 * x1 + x2 - c1 * y1 - c2 * y2;
        out[i] = __builtin_convertvector (y, FloatLanes);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    h.x1 = x1;
    h.x2 = x2;
    h.y1 = y1;
    h.y2 = y2;
}
} // namespace

void RateConverter::configure (int rateFactor, int maxBlockSize)
{
    factor = rateFactor;
    if (rateFactor == 4)
    {
        table = &quarterBand;
        gain = quarterBandGain;
    }
    else if (rateFactor == 2)
    {
        table = &halfBand;
        gain = halfBandGain;
    }

    scratchSize = std::max (maxBlockSize, 1);
    workA.assign (2 * static_cast<size_t> (scratchSize), 0.0f);
    workB.assign (2 * static_cast<size_t> (scratchSize), 0.0f);
    for (auto* buffers : { &downIn, &downOut })
        for (auto& buffer : *buffers)
            buffer.assign (static_cast<size_t> (scratchSize), 0.0f);
}

void RateConverter::clear() noexcept
{
    decimator = {};
    interpolator = {};
    phase = 0;
}

void RateConverter::filter (Cascade& state, bool keepSecondLane, int n) noexcept
{
    // Channel 1 may be absent; its lane is filtered anyway (it is free) but its history is
    // put back as it was.
    const Cascade before = state;

    // Alternate between the two work buffers so the result of the sixth section lands in A.
    float* buffers[2] = { workA.data(), workB.data() };
    for (int s = 0; s < numSections; ++s)
        runSection (state[static_cast<size_t> (s)], (*table)[static_cast<size_t> (s)], buffers[s & 1], buffers[(s + 1) & 1], n);

    if (! keepSecondLane)
        for (size_t s = 0; s < numSections; ++s)
        {
            state[s].x1[1] = before[s].x1[1];
            state[s].x2[1] = before[s].x2[1];
            state[s].y1[1] = before[s].y1[1];
            state[s].y2[1] = before[s].y2[1];
        }
}

int RateConverter::decimate (const float* in0, const float* in1, bool stereoInput, int n) noexcept
{
    const float* second = in1 != nullptr ? in1 : in0;
    float* work = workA.data();

    // All of channel 0's noise draws come before channel 1's.
    for (int i = 0; i < n; ++i)
        work[2 * i] = static_cast<float> (sanitise (in0[i]) + Dither::next (ditherState));
    for (int i = 0; i < n; ++i)
        work[2 * i + 1] = stereoInput ? static_cast<float> (sanitise (second[i]) + Dither::next (ditherState)) : 0.0f;

    filter (decimator, stereoInput, n);

    int kept = 0;
    float* down0 = downIn[0].data();
    float* down1 = downIn[1].data();
    for (int i = 0, p = phase; i < n; ++i)
    {
        if (p == 0)
        {
            down0[kept] = static_cast<float> (work[2 * i] * gain);
            down1[kept] = static_cast<float> (work[2 * i + 1] * gain);
            ++kept;
        }
        if (++p == factor)
            p = 0;
    }
    return kept;
}

void RateConverter::interpolate (float* out0, float* out1, int n) noexcept
{
    // Scaling the zero-stuffed signal by the factor restores the passband gain.
    const auto stuffGain = static_cast<float> (factor);
    const float* down0 = downOut[0].data();
    const float* down1 = downOut[1].data();
    float* work = workA.data();

    int p = phase;
    for (int i = 0, next = 0; i < n; ++i)
    {
        const bool kept = p == 0;
        work[2 * i] = kept ? down0[next] * stuffGain : 0.0f;
        work[2 * i + 1] = kept && out1 != nullptr ? down1[next] * stuffGain : 0.0f;
        next += kept ? 1 : 0;
        if (++p == factor)
            p = 0;
    }

    filter (interpolator, out1 != nullptr, n);

    for (int i = 0; i < n; ++i)
        out0[i] = static_cast<float> (std::min (outputLimit, std::max (-outputLimit, work[2 * i] * gain)));
    if (out1 != nullptr)
        for (int i = 0; i < n; ++i)
            out1[i] = static_cast<float> (std::min (outputLimit, std::max (-outputLimit, work[2 * i + 1] * gain)));

    phase = p;
}
