#pragma once

// A pitch meter for steady tones, written for the tests and independent of the engine: a
// normalised autocorrelation finds the period roughly, then the peak of a Hann-windowed
// discrete Fourier transform around the fundamental gives the frequency to a fraction of a
// cent over a window of a few hundred milliseconds. Plain C++.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace PitchMeter
{
/** Rough period in samples of x[0..n): the shortest lag whose normalised autocorrelation
    peaks within 10 % of the best peak, between sampleRate / maxHz and sampleRate / minHz.
    Returns 0 when nothing correlates. */
inline double roughPeriod (const float* x, size_t n, double sampleRate, double minHz = 50.0, double maxHz = 2000.0)
{
    const auto minLag = static_cast<size_t> (sampleRate / maxHz);
    const auto maxLag = static_cast<size_t> (sampleRate / minHz);
    if (n < 2 * maxLag + 2)
        return 0.0;

    const size_t span = std::min (n - maxLag - 1, 2 * maxLag);
    std::vector<double> r (maxLag + 2, 0.0);
    for (size_t lag = minLag; lag <= maxLag + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = 0; i < span; ++i)
        {
            xy += double (x[i]) * x[i + lag];
            xx += double (x[i]) * x[i];
            yy += double (x[i + lag]) * x[i + lag];
        }
        r[lag] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
    }

    double best = 0.0;
    for (size_t lag = minLag + 1; lag <= maxLag; ++lag)
        best = std::fmax (best, r[lag]);
    if (best < 0.5)
        return 0.0;

    for (size_t lag = minLag + 1; lag <= maxLag; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
        {
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const double denom = a - 2.0 * b + c;
            return static_cast<double> (lag) + (denom != 0.0 ? 0.5 * (a - c) / denom : 0.0);
        }
    return 0.0;
}

/** Magnitude of the Hann-windowed transform of x[0..n) at frequencyHz. */
inline double magnitudeAt (const float* x, size_t n, double sampleRate, double frequencyHz)
{
    const double pi = 3.14159265358979323846;
    const std::complex<double> step = std::polar (1.0, -2.0 * pi * frequencyHz / sampleRate);
    std::complex<double> rotor = 1.0, sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * pi * (static_cast<double> (i) + 0.5) / static_cast<double> (n));
        sum += window * static_cast<double> (x[i]) * rotor;
        rotor *= step;
        if ((i & 1023) == 1023)
            rotor /= std::abs (rotor); // keeps the rotor on the unit circle
    }
    return std::abs (sum);
}

/** Fundamental frequency in Hz of the steady tone in x[0..n), or 0 when there is none. */
inline double frequencyHz (const float* x, size_t n, double sampleRate, double minHz = 50.0, double maxHz = 2000.0)
{
    const double period = roughPeriod (x, n, sampleRate, minHz, maxHz);
    if (period <= 0.0)
        return 0.0;

    // Golden-section search for the spectral peak within 4 % of the rough estimate.
    const double rough = sampleRate / period;
    double lo = rough * 0.96, hi = rough * 1.04;
    const double g = 0.5 * (std::sqrt (5.0) - 1.0);
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = magnitudeAt (x, n, sampleRate, a), fb = magnitudeAt (x, n, sampleRate, b);
    while (hi - lo > rough * 1e-6)
    {
        if (fa > fb)
        {
            hi = b;
            b = a;
            fb = fa;
            a = hi - g * (hi - lo);
            fa = magnitudeAt (x, n, sampleRate, a);
        }
        else
        {
            lo = a;
            a = b;
            fa = fb;
            b = lo + g * (hi - lo);
            fb = magnitudeAt (x, n, sampleRate, b);
        }
    }
    return 0.5 * (lo + hi);
}

inline double frequencyHz (const std::vector<float>& x, size_t from, size_t count, double sampleRate)
{
    return frequencyHz (x.data() + from, count, sampleRate);
}
} // namespace PitchMeter
