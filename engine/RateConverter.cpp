#include "RateConverter.h"

#include "Dither.h"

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
    for (auto* buffers : { &workA, &workB, &downIn, &downOut })
        for (auto& buffer : *buffers)
            buffer.assign (static_cast<size_t> (scratchSize), 0.0f);
}

void RateConverter::clear() noexcept
{
    decimator = {};
    interpolator = {};
    phase = 0;
}

void RateConverter::filter (Cascade& state, int channel, int n) noexcept
{
    // Alternate between the two work buffers so the result of the sixth section lands in A.
    float* buffers[2] = { workA[channel].data(), workB[channel].data() };
    for (int s = 0; s < numSections; ++s)
    {
        const float* in = buffers[s & 1];
        float* out = buffers[(s + 1) & 1];
        const double c0 = (*table)[s][0], c1 = (*table)[s][1], c2 = (*table)[s][2];
        Section h = state[s];
        for (int i = 0; i < n; ++i)
        {
            const double x = in[i];
            const double y = x + c0 * h.x1 + h.x2 - c1 * h.y1 - c2 * h.y2;
            h.x2 = h.x1;
            h.x1 = x;
            h.y2 = h.y1;
            h.y1 = y;
            out[i] = static_cast<float> (y);
        }
        state[s] = h;
    }
}

int RateConverter::decimate (const float* in0, const float* in1, bool stereoInput, int n) noexcept
{
    const int numChannels = stereoInput ? 2 : 1;
    const float* inputs[2] = { in0, in1 != nullptr ? in1 : in0 };
    int kept = 0;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* in = inputs[channel];
        float* work = workA[channel].data();
        for (int i = 0; i < n; ++i)
            work[i] = static_cast<float> (sanitise (in[i]) + Dither::next (ditherState));

        filter (decimator[channel], channel, n);

        float* down = downIn[channel].data();
        kept = 0;
        for (int i = 0, p = phase; i < n; ++i)
        {
            if (p == 0)
                down[kept++] = static_cast<float> (work[i] * gain);
            if (++p == factor)
                p = 0;
        }
    }
    return kept;
}

void RateConverter::interpolate (float* out0, float* out1, int n) noexcept
{
    float* outputs[2] = { out0, out1 };
    const auto stuffGain = static_cast<float> (factor);
    int endPhase = phase;

    for (int channel = 0; channel < 2 && outputs[channel] != nullptr; ++channel)
    {
        const float* down = downOut[channel].data();
        float* work = workA[channel].data();
        int p = phase;
        for (int i = 0, next = 0; i < n; ++i)
        {
            // Scaling the zero-stuffed signal by the factor restores the passband gain.
            work[i] = p == 0 ? down[next++] * stuffGain : 0.0f;
            if (++p == factor)
                p = 0;
        }
        endPhase = p;

        filter (interpolator[channel], channel, n);

        float* out = outputs[channel];
        for (int i = 0; i < n; ++i)
        {
            const double y = work[i] * gain;
            out[i] = static_cast<float> (std::min (outputLimit, std::max (-outputLimit, y)));
        }
    }

    phase = endPhase;
}
