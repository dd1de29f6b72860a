#include "PitchTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr double lowestHz = 60.0, highestHz = 1100.0;
constexpr double shortestHopSeconds = 0.01;
constexpr double voicedThreshold = 0.2; // normalised difference below this counts as periodic
constexpr double silenceRms = 0.003;    // about -50 dBFS
// The coarse search runs at 8 to 16 kHz: enough for the period's neighbourhood, which the
// refinement then pins down.
constexpr double coarseRate = 8000.0;
// A parabola through three lags is accurate to a fraction of a cent only when a period spans
// many samples; below this rate the refinement runs on an interpolated copy at least this fast.
constexpr double fineRate = 40000.0;
// Half the length of the interpolation kernel (a Lanczos window), in input samples.
constexpr int kernelHalf = 12;
constexpr double pi = 3.14159265358979323846;

/** Sum of squared differences between x[i] and x[i + lag] over n samples, in eight
    independent lanes so the compiler can vectorise without reordering one long sum. */
float squaredDifference (const float* x, int lag, int n)
{
    float lanes[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
        {
            const float d = x[i + k] - x[i + k + lag];
            lanes[k] += d * d;
        }
    float sum = 0;
    for (; i < n; ++i)
        sum += (x[i] - x[i + lag]) * (x[i] - x[i + lag]);
    for (float lane : lanes)
        sum += lane;
    return sum;
}
} // namespace

PitchTracker::PitchTracker (double rate, int64_t expectedFrames) : sampleRate (rate)
{
    decimation = std::max (1, (int) (sampleRate / coarseRate));
    maxLag = (int) std::ceil (sampleRate / lowestHz);
    minLag = std::max (2, (int) (sampleRate / highestHz));
    window = maxLag;
    upsampling = (int) std::ceil (fineRate / sampleRate);
    margin = upsampling > 1 ? kernelHalf + 1 : 0;
    frameLength = window + maxLag + 2 * decimation + 2 + 2 * margin;
    if (upsampling > 1)
    {
        // One kernel per output phase: output j lies p / upsampling past input j / upsampling.
        kernels.resize ((size_t) (upsampling * 2 * kernelHalf));
        for (int p = 0; p < upsampling; ++p)
            for (int k = -kernelHalf + 1; k <= kernelHalf; ++k)
            {
                const double offset = (double) p / upsampling - k;
                const auto sinc = [] (double v) { return v == 0 ? 1.0 : std::sin (pi * v) / (pi * v); };
                kernels[(size_t) (p * 2 * kernelHalf + k + kernelHalf - 1)] = (float) (sinc (offset) * sinc (offset / kernelHalf));
            }
        upsampled.resize ((size_t) (upsampling * (window + maxLag + 2 * decimation + 4)));
    }

    // The plot is about 1500 pixels wide: a few thousand points show any take.
    const double seconds = expectedFrames > 0 ? (double) expectedFrames / sampleRate : 0.0;
    const double hopSeconds = std::max (shortestHopSeconds, seconds / (double) (maxPoints / 2));
    hopSamples = std::max<int64_t> (1, std::llround (hopSeconds * sampleRate));
    track.hopSeconds = (double) hopSamples / sampleRate;

    frame.resize ((size_t) frameLength);
    decimated.resize ((size_t) (frameLength / decimation));
    difference.resize ((size_t) (maxLag / decimation + 2));
}

void PitchTracker::push (const float* const* channels, int numChannels, int numSamples)
{
    const float gain = 1.0f / (float) numChannels;
    const int64_t blockStart = samplesSeen;
    samplesSeen += numSamples;

    while (frameStart + filled < samplesSeen)
    {
        // The part of this block that belongs to the frame being gathered.
        const int64_t from = std::max (frameStart + filled, blockStart);
        const int64_t to = std::min (frameStart + frameLength, samplesSeen);
        if (from >= to)
            break;
        float* destination = frame.data() + (from - frameStart);
        const int count = (int) (to - from);
        const int offset = (int) (from - blockStart);
        for (int i = 0; i < count; ++i)
            destination[i] = channels[0][offset + i];
        for (int ch = 1; ch < numChannels; ++ch)
            for (int i = 0; i < count; ++i)
                destination[i] += channels[ch][offset + i];
        if (numChannels > 1)
            for (int i = 0; i < count; ++i)
                destination[i] *= gain;
        filled = (int) (to - frameStart);

        if (filled < frameLength)
            break;
        track.midiNotes.push_back (measure());
        const int64_t advance = hopSamples;
        if (track.midiNotes.size() >= maxPoints)
            halveResolution();

        // Frames overlap when the hop is shorter than a frame: keep the shared part.
        frameStart += advance;
        if (advance < frameLength)
        {
            std::copy (frame.begin() + advance, frame.end(), frame.begin());
            filled = frameLength - (int) advance;
        }
        else
            filled = 0;
    }
}

void PitchTracker::halveResolution()
{
    // Keep every other point and double the hop: the track stays bounded however long the
    // stream turns out to be.
    auto& notes = track.midiNotes;
    for (size_t i = 0; 2 * i < notes.size(); ++i)
        notes[i] = notes[2 * i];
    notes.resize ((notes.size() + 1) / 2);
    // The frame after the last one taken is the next one due on the doubled grid, as
    // maxPoints is even; from there on the hop is twice as long.
    hopSamples *= 2;
    track.hopSeconds *= 2;
}

double PitchTracker::measure()
{
    const float* x = frame.data() + margin;

    double energy = 0;
    for (int i = 0; i < window; ++i)
        energy += (double) x[i] * x[i];
    if (std::sqrt (energy / window) < silenceRms)
        return -1;

    // Coarse: the normalised difference on a box-filtered, decimated copy.
    const int d = decimation;
    const int coarseLength = (int) decimated.size() - (2 * margin + d - 1) / d;
    for (int j = 0; j < coarseLength; ++j)
    {
        float sum = 0;
        for (int k = 0; k < d; ++k)
            sum += x[j * d + k];
        decimated[(size_t) j] = sum / (float) d;
    }
    const int coarseMaxLag = maxLag / d;
    const int coarseMinLag = std::max (1, minLag / d);
    const int coarseWindow = window / d;

    double runningSum = 0;
    int coarseLag = -1;
    difference[0] = 1;
    for (int lag = 1; lag <= coarseMaxLag; ++lag)
    {
        const double diff = squaredDifference (decimated.data(), lag, coarseWindow);
        runningSum += diff;
        difference[(size_t) lag] = runningSum > 0 ? diff * lag / runningSum : 1;
    }
    for (int lag = coarseMinLag; lag < coarseMaxLag; ++lag)
    {
        if (difference[(size_t) lag] < voicedThreshold)
        {
            while (lag + 1 < coarseMaxLag && difference[(size_t) lag + 1] < difference[(size_t) lag])
                ++lag;
            coarseLag = lag;
            break;
        }
    }
    if (coarseLag < 0)
        return -1;

    // Fine: the plain difference around the coarse lag at the full (or interpolated) rate,
    // then a parabola through the smallest value and its neighbours.
    const int u = upsampling;
    const int from = std::max (minLag, coarseLag * d - d - 1) * u;
    const int to = std::min (maxLag, coarseLag * d + d + 1) * u;
    const float* fine = x;
    if (u > 1)
    {
        const int length = std::min ((int) upsampled.size(), (window + to / u + 2) * u);
        for (int j = 0; j < length; ++j)
        {
            const float* taps = x + j / u - kernelHalf + 1;
            const float* kernel = kernels.data() + (j % u) * 2 * kernelHalf;
            float sum = 0;
            for (int k = 0; k < 2 * kernelHalf; ++k)
                sum += taps[k] * kernel[k];
            upsampled[(size_t) j] = sum;
        }
        fine = upsampled.data();
    }

    int best = -1;
    float bestValue = 0;
    for (int lag = from; lag <= to; ++lag)
    {
        const float value = squaredDifference (fine, lag, window * u);
        if (best < 0 || value < bestValue)
        {
            best = lag;
            bestValue = value;
        }
    }
    double lag = best;
    if (best > 1 && best < to + 1)
    {
        const double a = squaredDifference (fine, best - 1, window * u), c = squaredDifference (fine, best + 1, window * u);
        const double curvature = a - 2 * bestValue + c;
        if (curvature > 0)
            lag += std::clamp (0.5 * (a - c) / curvature, -1.0, 1.0);
    }
    return 69.0 + 12.0 * std::log2 (sampleRate * u / lag / 440.0);
}

double centsFromNearestAllowed (double midiNote, const std::array<bool, 12>& allowed)
{
    double nearest = -1;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        if (! allowed[(size_t) pitchClass])
            continue;
        // Distance in semitones to the nearest note of this pitch class, in any octave.
        const double offset = std::remainder (midiNote - pitchClass, 12.0);
        const double cents = std::abs (offset) * 100.0;
        if (nearest < 0 || cents < nearest)
            nearest = cents;
    }
    return nearest;
}

double semitonesFromA440 (double referenceHz) { return 12.0 * std::log2 (referenceHz / 440.0); }

double medianAbsoluteCents (const PitchTrack& track, const std::array<bool, 12>& allowed, double referenceHz)
{
    const double shift = semitonesFromA440 (referenceHz);
    std::vector<double> cents;
    for (double note : track.midiNotes)
        if (note > 0)
            if (const double c = centsFromNearestAllowed (note - shift, allowed); c >= 0)
                cents.push_back (c);

    if (cents.empty())
        return -1;

    const auto middle = cents.begin() + (std::ptrdiff_t) (cents.size() / 2);
    std::nth_element (cents.begin(), middle, cents.end());
    return *middle;
}

std::string centsText (double cents)
{
    if (cents < 0)
        return "n/a";
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f cents", cents);
    return text;
}
