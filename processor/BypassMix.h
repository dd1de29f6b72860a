#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

/** The plug-in's own bypass: the input, delayed by exactly the latency the plug-in reports, and
    a short crossfade between it and the engine's output whenever the switch changes.

    Delayed by the latency, the bypassed sound stays where the host put the processed one, so
    switching neither jumps in time nor repeats audio; the crossfade keeps it free of clicks.
    The engine keeps running while bypassed (the processor feeds it every block), so it comes
    back following the voice as it is now, with nothing left over from before the bypass.

    Plain C++. prepare allocates; everything else runs on the audio thread without allocating.
*/
class BypassMix
{
public:
    /** How long a switch takes, either way. */
    static constexpr double fadeSeconds = 0.015;

    /** Sizes the delay lines for delays of up to maxDelaySamples and chunks of up to maxChunk
        samples, clears them, sets the delay to delaySamples and starts on the switch's side
        without a fade. Allocates. */
    void prepare (int delaySamples, int maxDelaySamples, int maxChunk, double sampleRate, bool bypassed)
    {
        maxDelay = std::max ({ delaySamples, maxDelaySamples, 0 });
        delay = std::max (delaySamples, 0);
        chunk = std::max (maxChunk, 1);
        for (auto& line : lines)
            line.assign (static_cast<size_t> (maxDelay + chunk), 0.0f);
        step = sampleRate > 0.0 ? static_cast<float> (1.0 / std::max (1.0, std::round (fadeSeconds * sampleRate))) : 1.0f;
        reset (bypassed);
    }

    /** Audio thread. Follows a new latency (limited to what prepare sized the lines for). While
        the dry side is heard the old delay fades into the new one over the switch's fade, so a
        bypassed voice neither clicks nor jumps; while only the engine is heard it moves at once. */
    void setDelay (int delaySamples) noexcept
    {
        const int newDelay = std::clamp (delaySamples, 0, maxDelay);
        if (newDelay == delay)
            return;
        if (! lines[0].empty() && wetGain < 1.0f)
        {
            oldDelay = delay;
            oldTapWeight = 1.0f;
        }
        delay = newDelay;
    }

    /** The delay of the dry side, in samples. */
    int getDelay() const noexcept { return delay; }

    /** Forgets the input heard so far and stands on the switch's side. */
    void reset (bool bypassed) noexcept
    {
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);
        writePosition = 0;
        wetGain = bypassed ? 0.0f : 1.0f;
        oldTapWeight = 0.0f;
    }

    /** The longest chunk that pushInput takes (0 before prepare). */
    int getMaxChunk() const noexcept { return lines[0].empty() ? 0 : chunk; }

    /** Keeps n input samples (n <= getMaxChunk()) of both channels, before the engine works on
        them in place; in1 is in0 again for a mono input, so a mono input reaches both outputs. */
    void pushInput (const float* in0, const float* in1, int n) noexcept
    {
        if (lines[0].empty())
            return;
        chunkStart = writePosition;
        const int size = static_cast<int> (lines[0].size());
        const float* inputs[2] = { in0, in1 };
        for (size_t c = 0; c < 2; ++c)
        {
            float* line = lines[c].data();
            int at = writePosition;
            for (int i = 0; i < n; ++i)
            {
                line[at] = inputs[c][i];
                at = at + 1 == size ? 0 : at + 1;
            }
        }
        writePosition = (writePosition + n) % size;
    }

    /** Crossfades the engine's output of the last pushed chunk in out0 (and out1 when not
        null) with the input of that chunk delayed by the latency, towards the dry side while
        bypassed. Leaves the engine's output untouched while not bypassed and no fade runs. */
    void mix (float* out0, float* out1, int n, bool bypassed) noexcept
    {
        const float target = bypassed ? 0.0f : 1.0f;
        if (lines[0].empty() || (wetGain == 1.0f && target == 1.0f))
        {
            oldTapWeight = 0.0f;
            return;
        }

        const int size = static_cast<int> (lines[0].size());
        const auto tap = [&] (int delaySamples) { return chunkStart - delaySamples < 0 ? chunkStart - delaySamples + size : chunkStart - delaySamples; };
        int at = tap (delay);
        int oldAt = tap (oldDelay);
        float gain = wetGain;
        const float* dry0 = lines[0].data();
        const float* dry1 = lines[1].data();
        for (int i = 0; i < n; ++i)
        {
            gain = target > gain ? std::min (target, gain + step) : std::max (target, gain - step);
            float d0 = dry0[at], d1 = dry1[at];
            if (oldTapWeight > 0.0f)
            {
                // A change of latency while the dry side is heard: the old delay fades out.
                d0 = oldTapWeight * dry0[oldAt] + (1.0f - oldTapWeight) * d0;
                d1 = oldTapWeight * dry1[oldAt] + (1.0f - oldTapWeight) * d1;
                oldTapWeight = std::max (0.0f, oldTapWeight - step);
                oldAt = oldAt + 1 == size ? 0 : oldAt + 1;
            }
            out0[i] = gain * out0[i] + (1.0f - gain) * d0;
            if (out1 != nullptr)
                out1[i] = gain * out1[i] + (1.0f - gain) * d1;
            at = at + 1 == size ? 0 : at + 1;
        }
        wetGain = gain;
    }

private:
    std::array<std::vector<float>, 2> lines;
    int delay = 0, maxDelay = 0, chunk = 1;
    // The delay before a change of latency, and its share of the dry side while it fades out.
    int oldDelay = 0;
    float oldTapWeight = 0.0f;
    int writePosition = 0, chunkStart = 0;
    float wetGain = 1.0f, step = 1.0f;
};
