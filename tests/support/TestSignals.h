#pragma once

// Signal makers shared by the tests. Plain C++: no test framework, no audio framework.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace TestSignals
{
constexpr double pi = 3.14159265358979323846;

/** Frequency of pitch class 0..11 in octave (4 = the octave of middle C), A4 = 440 Hz. */
inline double noteHz (int pitchClass, int octave)
{
    return 440.0 * std::pow (2.0, (pitchClass - 9 + 12 * (octave - 4)) / 12.0);
}

/** frequencyHz moved by cents. */
inline double detune (double frequencyHz, double cents)
{
    return frequencyHz * std::pow (2.0, cents / 1200.0);
}

/** Signed distance from referenceHz to frequencyHz in cents. */
inline double centsBetween (double frequencyHz, double referenceHz)
{
    return 1200.0 * std::log2 (frequencyHz / referenceHz);
}

/** A tone whose frequency follows hzAt(seconds), with harmonics 1..numHarmonics at
    amplitudes 1/k (normalised so the sum of amplitudes is amplitude). numHarmonics 1 is a sine. */
inline std::vector<float> tone (double sampleRate, double seconds, const std::function<double (double)>& hzAt,
                                double amplitude = 0.5, int numHarmonics = 1)
{
    const auto n = static_cast<size_t> (seconds * sampleRate);
    std::vector<float> out (n);
    double norm = 0.0;
    for (int k = 1; k <= numHarmonics; ++k)
        norm += 1.0 / k;

    double phase = 0.0; // in cycles
    for (size_t i = 0; i < n; ++i)
    {
        const double hz = hzAt (static_cast<double> (i) / sampleRate);
        double v = 0.0;
        for (int k = 1; k <= numHarmonics; ++k)
            if (k * hz < 0.45 * sampleRate)
                v += std::sin (2.0 * pi * k * phase) / k;
        out[i] = static_cast<float> (amplitude * v / norm);
        phase += hz / sampleRate;
        phase -= std::floor (phase);
    }
    return out;
}

/** A steady sine. */
inline std::vector<float> sine (double sampleRate, double frequencyHz, double seconds, double amplitude = 0.5)
{
    return tone (sampleRate, seconds, [frequencyHz] (double) { return frequencyHz; }, amplitude, 1);
}

/** A steady harmonic tone with eight harmonics, like a held vowel. */
inline std::vector<float> voice (double sampleRate, double frequencyHz, double seconds, double amplitude = 0.4)
{
    return tone (sampleRate, seconds, [frequencyHz] (double) { return frequencyHz; }, amplitude, 8);
}

/** A harmonic tone gliding exponentially from startHz to endHz. */
inline std::vector<float> glide (double sampleRate, double startHz, double endHz, double seconds, double amplitude = 0.4)
{
    return tone (
        sampleRate, seconds, [=] (double t) { return startHz * std::pow (endHz / startHz, t / seconds); }, amplitude, 8);
}

/** A harmonic tone with sinusoidal vibrato of depthCents at rateHz around centreHz. */
inline std::vector<float> vibrato (double sampleRate, double centreHz, double depthCents, double rateHz, double seconds,
                                   double amplitude = 0.4)
{
    return tone (
        sampleRate, seconds, [=] (double t) { return detune (centreHz, depthCents * std::sin (2.0 * pi * rateHz * t)); },
        amplitude, 8);
}

/** Uniform white noise in [-amplitude, amplitude), the same for the same seed. */
inline std::vector<float> noise (size_t numSamples, uint32_t seed, double amplitude = 0.5)
{
    std::vector<float> out (numSamples);
    uint64_t state = seed * 6364136223846793005ull + 1442695040888963407ull;
    for (auto& v : out)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = static_cast<double> (state >> 11) / 9007199254740992.0; // [0, 1)
        v = static_cast<float> (amplitude * (2.0 * unit - 1.0));
    }
    return out;
}

/** a followed by b. */
inline std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** Number of NaN and infinite samples. */
inline size_t countNonFinite (const float* x, size_t n)
{
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        count += std::isfinite (x[i]) ? 0u : 1u;
    return count;
}

inline size_t countNonFinite (const std::vector<float>& x) { return countNonFinite (x.data(), x.size()); }

/** Number of subnormal samples. */
inline size_t countDenormal (const std::vector<float>& x)
{
    size_t count = 0;
    for (float v : x)
        count += std::fpclassify (v) == FP_SUBNORMAL ? 1u : 0u;
    return count;
}

/** Largest absolute sample value. */
inline float peak (const std::vector<float>& x, size_t from = 0)
{
    float m = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        m = std::fmax (m, std::fabs (x[i]));
    return m;
}
} // namespace TestSignals
