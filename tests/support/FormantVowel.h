#pragma once

// A synthetic vowel with a known spectral envelope, and the measure of how well a processed
// copy keeps it: a band-limited pulse train through three formant resonators (700, 1220 and
// 2600 Hz), and the error in dB RMS of the harmonic amplitudes from 100 Hz to 5 kHz against
// the envelope, gain-normalised. Plain C++; the magnitudes come from the tests' pitch meter.

#include "PitchMeter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace FormantVowel
{
constexpr double pi = 3.14159265358979323846;
constexpr double formantsHz[3] = { 700.0, 1220.0, 2600.0 };
constexpr double bandwidthsHz[3] = { 130.0, 70.0, 160.0 };

/** The resonators' response at hz for a sample rate: three two-pole sections in cascade,
    each with unity gain at 0 Hz. */
inline std::complex<double> response (double hz, double sampleRate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    std::complex<double> h = 1.0;
    for (int i = 0; i < 3; ++i)
    {
        const double radius = std::exp (-pi * bandwidthsHz[i] / sampleRate);
        const double a1 = 2.0 * radius * std::cos (2.0 * pi * formantsHz[i] / sampleRate), a2 = -radius * radius;
        h *= (1.0 - a1 - a2) / (1.0 - a1 * z1 - a2 * z1 * z1);
    }
    return h;
}

/** The pulse train at f0 through the resonators, in its steady state (every harmonic below
    0.45 of the rate at the resonators' gain and phase), peak about `peak`. */
inline std::vector<float> make (double f0, double seconds, double sampleRate, double peak = 0.5)
{
    const auto n = static_cast<size_t> (seconds * sampleRate);
    std::vector<double> sum (n, 0.0);
    for (int k = 1; k * f0 < 0.45 * sampleRate; ++k)
    {
        const auto h = response (k * f0, sampleRate);
        const double amplitude = std::abs (h), phase = std::arg (h);
        const double w = 2.0 * pi * k * f0 / sampleRate;
        for (size_t i = 0; i < n; ++i)
            sum[i] += amplitude * std::cos (w * static_cast<double> (i) + phase);
    }
    double largest = 0.0;
    for (double v : sum)
        largest = std::max (largest, std::abs (v));
    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<float> (peak * sum[i] / largest);
    return out;
}

/** dB RMS error of x's harmonics of f0 from 100 Hz to 5 kHz against the envelope stretched in
    frequency by envelopeScale (1: where the vowel has it), after removing the mean error. */
inline double envelopeErrorDb (const float* x, size_t n, double sampleRate, double f0, double envelopeScale = 1.0)
{
    std::vector<double> errors;
    for (int k = 1; k * f0 <= 5000.0; ++k)
    {
        const double hz = k * f0;
        if (hz < 100.0)
            continue;
        const double measured = PitchMeter::magnitudeAt (x, n, sampleRate, hz);
        const double expected = std::abs (response (hz / envelopeScale, sampleRate));
        errors.push_back (20.0 * std::log10 (std::max (measured, 1e-30) / expected));
    }
    double mean = 0.0;
    for (double e : errors)
        mean += e;
    mean /= static_cast<double> (errors.size());
    double square = 0.0;
    for (double e : errors)
        square += (e - mean) * (e - mean);
    return std::sqrt (square / static_cast<double> (errors.size()));
}
} // namespace FormantVowel
