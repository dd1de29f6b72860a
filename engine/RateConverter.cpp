#include "RateConverter.h"

#include "Dither.h"
#include "SimdLevel.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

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

/** Runs one section over n interleaved sample pairs: y = x + c0 x1 + x2 - c1 y1 - c2 y2 in
    double, each result stored as float. Two samples per turn, so the history rotates by
    renaming rather than by copying. */
#if defined(__SSE2__)
VELOR_VECTOR_CLONES
void runSection (RateConverter::Section& h, const std::array<double, 3>& c, const float* in, float* out, int n) noexcept
{
    const __m128d c0 = _mm_set1_pd (c[0]), c1 = _mm_set1_pd (c[1]), c2 = _mm_set1_pd (c[2]);
    __m128d x1 = _mm_load_pd (reinterpret_cast<const double*> (&h.x1)), x2 = _mm_load_pd (reinterpret_cast<const double*> (&h.x2));
    __m128d y1 = _mm_load_pd (reinterpret_cast<const double*> (&h.y1)), y2 = _mm_load_pd (reinterpret_cast<const double*> (&h.y2));

    const auto load = [] (const float* pair) { return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pair)))); };
    const auto store = [] (float* pair, __m128d v) { _mm_store_sd (reinterpret_cast<double*> (pair), _mm_castps_pd (_mm_cvtpd_ps (v))); };
    const auto section = [&] (__m128d x, __m128d xm1, __m128d xm2, __m128d ym1, __m128d ym2)
    {
        return _mm_sub_pd (_mm_sub_pd (_mm_add_pd (_mm_add_pd (x, _mm_mul_pd (c0, xm1)), xm2), _mm_mul_pd (c1, ym1)), _mm_mul_pd (c2, ym2));
    };

    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        const __m128d xa = load (in + 2 * i);
        const __m128d ya = section (xa, x1, x2, y1, y2);
        store (out + 2 * i, ya);
        const __m128d xb = load (in + 2 * i + 2);
        const __m128d yb = section (xb, xa, x1, ya, y1);
        store (out + 2 * i + 2, yb);
        x2 = xa;
        x1 = xb;
        y2 = ya;
        y1 = yb;
    }
    if (i < n)
    {
        const __m128d x = load (in + 2 * i);
        const __m128d y = section (x, x1, x2, y1, y2);
        store (out + 2 * i, y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    _mm_store_pd (reinterpret_cast<double*> (&h.x1), x1);
    _mm_store_pd (reinterpret_cast<double*> (&h.x2), x2);
    _mm_store_pd (reinterpret_cast<double*> (&h.y1), y1);
    _mm_store_pd (reinterpret_cast<double*> (&h.y2), y2);
}
#else
void runSection (RateConverter::Section& h, const std::array<double, 3>& c, const float* inFloats, float* outFloats, int n) noexcept
{
    using FloatLanes = float __attribute__ ((vector_size (8), may_alias, aligned (4)));
    const auto* in = reinterpret_cast<const FloatLanes*> (inFloats);
    auto* out = reinterpret_cast<FloatLanes*> (outFloats);
    const Lanes c0 = { c[0], c[0] }, c1 = { c[1], c[1] }, c2 = { c[2], c[2] };
    for (int i = 0; i < n; ++i)
    {
        const Lanes x = __builtin_convertvector (in[i], Lanes);
        const Lanes y = x + c0 * h.x1 + h.x2 - c1 * h.y1 - c2 * h.y2;
        out[i] = __builtin_convertvector (y, FloatLanes);
        h.x2 = h.x1;
        h.x1 = x;
        h.y2 = h.y1;
        h.y1 = y;
    }
}
#endif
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

    // The host samples at phase 0 are every factor-th one from the first of them.
    const int first = (factor - phase) % factor;
    const float* filtered = workA.data();
    float* down0 = downIn[0].data();
    float* down1 = downIn[1].data();
    int kept = 0;
    for (int i = first; i < n; i += factor, ++kept)
    {
        down0[kept] = static_cast<float> (filtered[2 * i] * gain);
        down1[kept] = static_cast<float> (filtered[2 * i + 1] * gain);
    }
    return kept;
}

void RateConverter::interpolate (float* out0, float* out1, int n) noexcept
{
    // Zero-stuff: the core's samples at phase 0, scaled by the factor to restore the passband
    // gain, zeros between.
    const auto stuffGain = static_cast<float> (factor);
    const float* down0 = downOut[0].data();
    const float* down1 = downOut[1].data();
    float* work = workA.data();
    std::fill (work, work + 2 * n, 0.0f);
    for (int i = (factor - phase) % factor, next = 0; i < n; i += factor, ++next)
    {
        work[2 * i] = down0[next] * stuffGain;
        work[2 * i + 1] = out1 != nullptr ? down1[next] * stuffGain : 0.0f;
    }

    filter (interpolator, out1 != nullptr, n);

    auto limited = [this] (float v) { return static_cast<float> (std::min (outputLimit, std::max (-outputLimit, v * gain))); };
    for (int i = 0; i < n; ++i)
        out0[i] = limited (work[2 * i]);
    if (out1 != nullptr)
        for (int i = 0; i < n; ++i)
            out1[i] = limited (work[2 * i + 1]);

    phase = (phase + n) % factor;
}
