#include "Biquad.h"

#include <cmath>

namespace
{
// The designs use this rounded value of 2 pi; the tuning of the detection band depends on it.
constexpr double twoPi = 6.28318530852;
}

void Biquad::designLowPass (double newSampleRate, double cutoffHz) noexcept
{
    constexpr double q = 0.707;
    sampleRate = newSampleRate;
    // Normalised angular frequency, e.g. 1000 Hz at 44100 Hz gives about 0.1425 radians per
    // sample.
    const double omega = cutoffHz * twoPi / sampleRate;
    const double alpha = std::sin (omega) / (2.0 * q);
    const double cosOmega = std::cos (omega);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 - cosOmega) * 0.5 / a0;
    b1 = (1.0 - cosOmega) / a0;
    b2 = b0;
    a1 = -2.0 * cosOmega / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::designHighPass (double newSampleRate) noexcept
{
    constexpr double cutoffRadiansPerSecond = 188.4955592556; // 30 Hz x 6.28318530852
    sampleRate = newSampleRate;
    const double omega = cutoffRadiansPerSecond / sampleRate;
    // Dividing by 1.414 is the same as dividing by 2 x 0.707, so the high-pass has the same Q as
    // the low-pass.
    const double alpha = std::sin (omega) / 1.414;
    const double cosOmega = std::cos (omega);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 + cosOmega) * 0.5 / a0;
    b1 = -(1.0 + cosOmega) / a0;
    b2 = b0;
    a1 = -2.0 * cosOmega / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::clearHistory() noexcept
{
    x1 = x2 = y1 = y2 = 0.0;
}
