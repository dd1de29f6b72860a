#pragma once

/** A second-order IIR section in direct form I, normalised so that a0 = 1. */
struct Biquad
{
    double sampleRate = 44100.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    /** Low-pass at cutoffHz with Q 0.707; replaces the coefficients, keeps the history. */
    void designLowPass (double newSampleRate, double cutoffHz) noexcept;

    /** The 30 Hz high-pass that removes rumble before the pitch search. */
    void designHighPass (double newSampleRate) noexcept;

    /** Zeroes x1, x2, y1, y2; the coefficients stay. */
    void clearHistory() noexcept;

    /** Filters one sample (inline: runs for every sample). */
    double process (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};
