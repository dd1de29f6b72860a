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

// 8x: at most 0.1 dB ripple up to 0.1125, 90 dB from 0.125.
constexpr std::array<std::array<double, 3>, RateConverter::numSections> eighthBand { {
    { -1.847948184, -1.867930264, 0.9925400264 },
    { -1.838820511, -1.856766064, 0.9743751207 },
    { -1.813059496, -1.843643673, 0.9460229657 },
    { -1.742699514, -1.825280386, 0.9017958026 },
    { -1.495053825, -1.802588937, 0.8453026705 },
    { 0.09921337561, -1.784880112, 0.8007839526 },
} };
constexpr double eighthBandGain = 6.169875133e-05;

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

RateConverter::Ratio RateConverter::Ratio::forHostRate (float hostRate) noexcept
{
    // The core's search and tracker are built for 44.1 and 48 kHz: below 44 kHz the shortest
    // periods of the higher voices fall outside them, so low host rates are up-sampled; high
    // ones are reduced only as far as the band allows, which keeps the usual rates at 44.1 or
    // 48 kHz inside.
    Ratio r;
    for (int d : { 4, 2 })
        if (hostRate / static_cast<float> (d) >= lowestEngineRate)
        {
            r.down = d;
            return r;
        }
    while (r.up < 8 && hostRate * static_cast<float> (r.up) < lowestEngineRate)
        r.up *= 2;
    return r;
}

void RateConverter::configure (Ratio newRatio, int maxBlockSize)
{
    ratio = newRatio;
    factor = std::max (ratio.down, ratio.up);
    if (factor == 8)
    {
        table = &eighthBand;
        gain = eighthBandGain;
    }
    else if (factor == 4)
    {
        table = &quarterBand;
        gain = quarterBandGain;
    }
    else if (factor == 2)
    {
        table = &halfBand;
        gain = halfBandGain;
    }

    scratchSize = std::max (maxBlockSize, 1);
    const auto coreLength = static_cast<size_t> (scratchSize) * static_cast<size_t> (ratio.up);
    workA.assign (2 * coreLength, 0.0f);
    workB.assign (2 * coreLength, 0.0f);
    for (auto* buffers : { &coreIn, &coreOut })
        for (auto& buffer : *buffers)
            buffer.assign (coreLength, 0.0f);
}

void RateConverter::clear() noexcept
{
    inward = {};
    outward = {};
    phase = 0;
}

int RateConverter::toEngine (const float* in0, const float* in1, bool stereoInput, int n) noexcept
{
    return ratio.up > 1 ? upsample (in0, in1, stereoInput, n) : decimate (in0, in1, stereoInput, n);
}

void RateConverter::toHost (float* out0, float* out1, int n) noexcept
{
    if (ratio.up > 1)
        downsample (out0, out1, n);
    else
        interpolate (out0, out1, n);
}

int RateConverter::clickDelay (Ratio ratio, int coreDelay)
{
    if (ratio.isUnity())
        return coreDelay;

    // Long enough for the core's delay and the cascades' ringing at every ratio.
    const int length = 2048 + coreDelay * ratio.down;
    RateConverter converter;
    converter.configure (ratio, length);
    std::vector<float> host (length, 0.0f);
    host[0] = 0.5f;

    const int kept = converter.toEngine (host.data(), nullptr, false, length);
    const float* in = converter.engineInput (0);
    float* out = converter.engineOutput (0);
    // The core's own delay, from one buffer into the other.
    const int delayed = std::min (coreDelay, kept);
    std::fill_n (out, delayed, 0.0f);
    std::copy_n (in, kept - delayed, out + delayed);
    converter.toHost (host.data(), nullptr, length);

    const auto loudest = std::max_element (host.begin(), host.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return static_cast<int> (loudest - host.begin());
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

    filter (inward, stereoInput, n);

    // The host samples at phase 0 are every factor-th one from the first of them.
    const int first = (factor - phase) % factor;
    const float* filtered = workA.data();
    float* down0 = coreIn[0].data();
    float* down1 = coreIn[1].data();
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
    const float* down0 = coreOut[0].data();
    const float* down1 = coreOut[1].data();
    float* work = workA.data();
    std::fill (work, work + 2 * n, 0.0f);
    for (int i = (factor - phase) % factor, next = 0; i < n; i += factor, ++next)
    {
        work[2 * i] = down0[next] * stuffGain;
        work[2 * i + 1] = out1 != nullptr ? down1[next] * stuffGain : 0.0f;
    }

    filter (outward, out1 != nullptr, n);
    writeHostOutput (out0, out1, n, 1);

    phase = (phase + n) % factor;
}

int RateConverter::upsample (const float* in0, const float* in1, bool stereoInput, int n) noexcept
{
    // Zero-stuff to the engine rate, each host sample scaled by the factor to keep the
    // passband gain, then filter there. Channel 0's noise draws come before channel 1's.
    const float* second = in1 != nullptr ? in1 : in0;
    const int up = ratio.up;
    const int m = n * up;
    const auto stuffGain = static_cast<float> (up);
    float* work = workA.data();
    std::fill (work, work + 2 * m, 0.0f);
    for (int i = 0; i < n; ++i)
        work[2 * i * up] = static_cast<float> (sanitise (in0[i]) + Dither::next (ditherState)) * stuffGain;
    if (stereoInput)
        for (int i = 0; i < n; ++i)
            work[2 * i * up + 1] = static_cast<float> (sanitise (second[i]) + Dither::next (ditherState)) * stuffGain;

    filter (inward, stereoInput, m);

    float* core0 = coreIn[0].data();
    float* core1 = coreIn[1].data();
    for (int k = 0; k < m; ++k)
    {
        core0[k] = static_cast<float> (workA[2 * static_cast<size_t> (k)] * gain);
        core1[k] = static_cast<float> (workA[2 * static_cast<size_t> (k) + 1] * gain);
    }
    return m;
}

void RateConverter::downsample (float* out0, float* out1, int n) noexcept
{
    // Filter the core's output at its own rate, then keep the sample on each host sample's
    // grid point: host sample i stands where its input went in, at engine sample i x up.
    const int up = ratio.up;
    const int m = n * up;
    const float* core0 = coreOut[0].data();
    const float* core1 = coreOut[1].data();
    float* work = workA.data();
    for (int k = 0; k < m; ++k)
    {
        work[2 * k] = core0[k];
        work[2 * k + 1] = out1 != nullptr ? core1[k] : 0.0f;
    }

    filter (outward, out1 != nullptr, m);
    writeHostOutput (out0, out1, n, up);
}

void RateConverter::writeHostOutput (float* out0, float* out1, int n, int step) const noexcept
{
    const float* work = workA.data();
    const auto limited = [this] (float v) { return static_cast<float> (std::min (outputLimit, std::max (-outputLimit, v * gain))); };
    for (int i = 0; i < n; ++i)
        out0[i] = limited (work[2 * i * step]);
    if (out1 != nullptr)
        for (int i = 0; i < n; ++i)
            out1[i] = limited (work[2 * i * step + 1]);
}
