#include "PitchTrack.h"

#include <algorithm>
#include <cmath>

PitchTrack trackPitch (const std::vector<float>& mono, double sampleRate)
{
    constexpr int frameSamples = 2048;
    constexpr double hopSeconds = 0.01;
    constexpr double lowestHz = 60.0, highestHz = 1100.0;
    constexpr double voicedThreshold = 0.2;  // normalised difference below this counts as periodic
    constexpr double silenceRms = 0.003;     // about -50 dBFS

    PitchTrack track;
    track.hopSeconds = hopSeconds;

    const int hop = std::max (1, (int) std::lround (sampleRate * hopSeconds));
    const int maxLag = std::min (frameSamples / 2, (int) (sampleRate / lowestHz));
    const int minLag = std::max (2, (int) (sampleRate / highestHz));
    std::vector<double> difference ((size_t) maxLag + 2);

    for (size_t start = 0; start + frameSamples <= mono.size(); start += (size_t) hop)
    {
        const float* x = mono.data() + start;
        const int window = frameSamples - maxLag;

        double energy = 0;
        for (int i = 0; i < window; ++i)
            energy += (double) x[i] * x[i];
        if (std::sqrt (energy / window) < silenceRms)
        {
            track.midiNotes.push_back (-1);
            continue;
        }

        // Cumulative-mean-normalised difference: 0 where the frame repeats after the lag.
        double runningSum = 0;
        difference[0] = 1;
        for (int lag = 1; lag <= maxLag; ++lag)
        {
            double d = 0;
            for (int i = 0; i < window; ++i)
            {
                const double delta = (double) x[i] - x[i + lag];
                d += delta * delta;
            }
            runningSum += d;
            difference[(size_t) lag] = runningSum > 0 ? d * lag / runningSum : 1;
        }

        int best = -1;
        for (int lag = minLag; lag < maxLag; ++lag)
        {
            if (difference[(size_t) lag] < voicedThreshold)
            {
                while (lag + 1 < maxLag && difference[(size_t) lag + 1] < difference[(size_t) lag])
                    ++lag;
                best = lag;
                break;
            }
        }

        if (best < 0)
        {
            track.midiNotes.push_back (-1);
            continue;
        }

        const double a = difference[(size_t) best - 1], b = difference[(size_t) best], c = difference[(size_t) best + 1];
        const double curvature = a - 2 * b + c;
        const double lag = best + (curvature > 0 ? 0.5 * (a - c) / curvature : 0.0);
        const double hz = sampleRate / lag;
        track.midiNotes.push_back (69.0 + 12.0 * std::log2 (hz / 440.0));
    }

    return track;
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

double medianAbsoluteCents (const PitchTrack& track, const std::array<bool, 12>& allowed)
{
    std::vector<double> cents;
    for (double note : track.midiNotes)
        if (note > 0)
            if (const double c = centsFromNearestAllowed (note, allowed); c >= 0)
                cents.push_back (c);

    if (cents.empty())
        return -1;

    const auto middle = cents.begin() + (std::ptrdiff_t) (cents.size() / 2);
    std::nth_element (cents.begin(), middle, cents.end());
    return *middle;
}
