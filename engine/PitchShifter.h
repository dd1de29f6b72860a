#pragma once

#include "SignalHistory.h"

#include <algorithm>
#include <cmath>

/** Reads the input history at glideRatio samples per sample and splices by whole periods.

    Reading faster than writing raises the pitch but drifts towards the newest sample;
    whenever the read position comes within 100 samples of it, it jumps back one period.
    Reading slower lowers the pitch and falls behind; past 1.2 periods + 100 samples it
    jumps forward one period. Each jump is covered by a 50-sample crossfade from the
    position it left. Both channels share the positions.
*/
class PitchShifter
{
public:
    static constexpr int startDistance = 110;
    static constexpr double outputLimit = 0.9999;

    /** Back to 110 samples behind the newest input, no crossfade. */
    void reset() noexcept;

    /** Keeps the positions relative to writeIndex when it wraps to 0. */
    void onRingWrap() noexcept
    {
        readA -= SignalHistory::ringSize;
        readB -= SignalHistory::ringSize;
    }

    /** Advances by ratio samples, splicing by periodSamples, and returns the limited output of
        channel 0 in y and of channel 1 in z (when stereo). Inline: runs for every sample. */
    void process (const SignalHistory& history, double ratio, double periodSamples, bool stereo, double& y, double& z) noexcept
    {
        constexpr int minDistance = 100;
        constexpr double fadeStep = 0.02;
        const int writeIndex = history.getWriteIndex();

        if (ratio >= 1.0)
        {
            const int whole = static_cast<int> (ratio);
            const double fraction = ratio - whole;
            readA += whole;
            readB += whole;
            fracA += fraction;
            fracB += fraction;
            if (fracA >= 0.5)
            {
                fracA -= 1.0;
                ++readA;
            }
            if (fracB >= 0.5)
            {
                fracB -= 1.0;
                ++readB;
            }
            if (readB >= writeIndex)
                fadeGain = 1.0;

            if (readA >= writeIndex - minDistance)
                splice ((readA - periodSamples) + fracA);
        }
        else
        {
            const double fraction = ratio - 1.0;
            ++readA;
            ++readB;
            fracA += fraction;
            fracB += fraction;
            if (fracB < -0.5)
            {
                fracB += 1.0;
                --readB;
            }
            // Only a stalled sample grows the distance by a whole sample, so only then can it
            // have reached the forward-splice distance.
            if (fracA < -0.5)
            {
                fracA += 1.0;
                --readA;
                if (writeIndex - 1.2 * periodSamples - minDistance >= readA)
                    splice (readA + periodSamples + fracA);
            }
        }

        const double* a = history.newestA();
        const int ageA = positionAge (history, readA);
        const double yA = interpolate (a + ageA, fracA);
        const double* b = history.newestB();
        const double zA = stereo ? interpolate (b + ageA, fracA) : 0.0;

        if (fadeGain < 1.0)
        {
            const int ageB = positionAge (history, readB);
            y = fadeGain * yA + (1.0 - fadeGain) * interpolate (a + ageB, fracB);
            z = stereo ? fadeGain * zA + (1.0 - fadeGain) * interpolate (b + ageB, fracB) : 0.0;
            fadeGain = std::min (1.0, fadeGain + fadeStep);
        }
        else
        {
            y = yA;
            z = zA;
        }

        y = limit (y);
        z = limit (z);
    }

    /** Three-point read at offset f in [-0.5, 0.5) from the sample at at[0], where at[1] is
        one step older: the value at f of the parabola through the three neighbours. */
    static double interpolate (const double* at, double f) noexcept
    {
        const double before = at[1], centre = at[0], after = at[-1];
        return centre + f * (0.5 * (after - before) + f * (0.5 * (before + after) - centre));
    }

    /** Limits to +-0.9999; also maps NaN to a finite value. */
    static double limit (double v) noexcept { return std::min (outputLimit, std::max (-outputLimit, v)); }

    int getReadA() const noexcept { return readA; }
    double getFracA() const noexcept { return fracA; }
    int getReadB() const noexcept { return readB; }
    double getFracB() const noexcept { return fracB; }
    double getFadeGain() const noexcept { return fadeGain; }

private:
    void splice (double position) noexcept
    {
        readB = readA;
        fracB = fracA;
        fadeGain = 0.0;
        readA = static_cast<int> (std::floor (position + 0.5));
        fracA = position - readA;
    }

    static int positionAge (const SignalHistory& history, int ringIndex) noexcept
    {
        // Positions stay well behind the newest sample; the floor keeps the newer neighbour
        // of a read inside the history regardless.
        return std::max (1, history.ageOf (ringIndex));
    }

    int readA = -startDistance, readB = -startDistance;
    double fracA = 0.0, fracB = 0.0;
    double fadeGain = 1.0;
};
