#pragma once

#include "SignalHistory.h"
#include "SimdLevel.h"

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
    /** How far the main read position starts behind the newest sample. */
    static constexpr int startDistance = 110;
    /** Output samples are limited to +-outputLimit. */
    static constexpr double outputLimit = 0.9999;

    /** Back to 110 samples behind the newest input, no crossfade. */
    void reset() noexcept;

    /** Keeps the positions relative to writeIndex when it wraps to 0. */
    void onRingWrap() noexcept
    {
        readA -= SignalHistory::ringSize;
        readB -= SignalHistory::ringSize;
    }

    /** The per-sample advance for a read rate: whole samples and a fraction, which is
        negative when the rate is below 1 (then whole is 1). */
    struct Step
    {
        int whole = 1;
        double fraction = 0.0;
    };

    /** The advance for ratio samples per sample. */
    static Step stepFor (double ratio) noexcept
    {
        Step step;
        step.whole = ratio >= 1.0 ? static_cast<int> (ratio) : 1;
        step.fraction = ratio - step.whole;
        return step;
    }

    /** Advances by step, splicing by periodSamples, and returns the limited output of channel
        0 in y and of channel 1 in z (when stereo). Inline: runs for every sample. */
    VELOR_ALWAYS_INLINE void process (const SignalHistory& history, Step step, double periodSamples, bool stereo, double& y,
                                      double& z) noexcept
    {
        constexpr int minDistance = 100;
        constexpr double fadeStep = 0.02;
        const int writeIndex = history.getWriteIndex();

        readA += step.whole;
        readB += step.whole;
        fracA += step.fraction;
        fracB += step.fraction;

        if (step.fraction >= 0.0)
        {
            // Reading at least as fast as writing.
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

        const int ageA = positionAge (writeIndex, readA);
        const double yA = interpolate (history.newestA() + ageA, fracA);
        const double zA = stereo ? interpolate (history.newestB() + ageA, fracA) : 0.0;

        if (fadeGain < 1.0)
        {
            const int ageB = positionAge (writeIndex, readB);
            y = fadeGain * yA + (1.0 - fadeGain) * interpolate (history.newestA() + ageB, fracB);
            z = stereo ? fadeGain * zA + (1.0 - fadeGain) * interpolate (history.newestB() + ageB, fracB) : 0.0;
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

    /** Main read position: ring index of the current pass, and fraction in [-0.5, 0.5). */
    int getReadA() const noexcept { return readA; }
    double getFracA() const noexcept { return fracA; }
    /** The position the last splice left, read during its crossfade. */
    int getReadB() const noexcept { return readB; }
    double getFracB() const noexcept { return fracB; }
    /** Weight of the main position, 1 outside a crossfade. */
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

    static int positionAge (int writeIndex, int ringIndex) noexcept
    {
        // Positions stay between about 75 and 2760 samples behind the newest sample (the
        // splice distances), so no wrap is needed; the bounds keep every read inside the
        // history regardless.
        return std::clamp (writeIndex - ringIndex, 1, SignalHistory::ringSize - 2);
    }

    int readA = -startDistance, readB = -startDistance;
    double fracA = 0.0, fracB = 0.0;
    double fadeGain = 1.0;
};
