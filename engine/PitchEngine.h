#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** The pitch-correction core: follows the pitch of channel 0 and shifts one or two
    channels towards the nearest allowed note. Plain C++, no framework types.

    Threads: prepare, reset and process are never called concurrently; the setters
    run on the audio thread between blocks (and from prepare). Only targetNote is
    read from another thread.
*/
class PitchEngine
{
public:
    PitchEngine();

    /** Chooses the internal rate for sampleRate (Hz) and sizes the converter's scratch
        for maxBlockSize samples. Allocates; never call it on the audio thread. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Clears the signal state; configuration and the note table stay. */
    void reset();

    /** Audio thread. Processes numSamples in place (outputs may alias inputs);
        in1 may be null when the layout has one input, out1 null when it has one output. */
    void process (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept;

    /** 0 Soprano, 1 Alto/Tenor, 2 Baritone/Bass, 3 Instrument, 4 low band; clamped to 0..4. */
    void setVoiceType (int newVoiceType) noexcept;

    /** Retune time in ms: the half-life of the glide towards the target note. */
    void setRetuneMs (double newRetuneMs) noexcept;

    /** Allowed pitch classes, element i = pitch class i (0 = C). */
    void setNoteMask (const std::array<bool, 12>& allowed) noexcept;

    void setChannelLayout (bool hasStereoInput, bool hasStereoOutput) noexcept;

    /** Pitch class 0..11 currently aimed at, or -1. Written by the audio thread. */
    std::atomic<int> targetNote { -1 };

    double getEngineRate() const noexcept { return engineRate; }
    int getRateFactor() const noexcept { return rateFactor; }
    int getVoiceType() const noexcept { return voiceType; }
    double getRetuneMs() const noexcept { return retuneMs; }
    bool hasStereoInput() const noexcept { return inputStereo; }
    bool hasStereoOutput() const noexcept { return outputStereo; }

private:
    double engineRate = 44100.0;
    int rateFactor = 1;
    int voiceType = 1;
    double retuneMs = 0.0;
    bool inputStereo = true;
    bool outputStereo = true;
};
