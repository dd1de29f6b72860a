#pragma once

#include "NoteTargeting.h"
#include "PeriodTracker.h"
#include "PitchSearch.h"
#include "PitchShifter.h"
#include "RateConverter.h"
#include "SignalHistory.h"

#include <array>
#include <atomic>
#include <cstdint>

/** The pitch-correction core: follows the pitch of channel 0 and shifts one or two
    channels towards the nearest allowed note. Plain C++, no framework types.

    Every sample passes, in order: the noise floor, the input histories, the detection
    filters, the pitch search (while no pitch is held) or the period tracker (whose every
    fifth sample runs note targeting and the glide), and the pitch shifter. The core runs
    between 44 and 88 kHz: at half or a quarter of a host rate of 88 kHz and more, at two,
    four or eight times one below 44 kHz, inside the rate converter.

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

    /** The fixed delay from input to output, in samples at the rate given to the last prepare:
        the shifter's distance behind the input at the core's rate, plus the rate converter's
        filters. A click comes out exactly this late while no pitch is corrected; shifting adds
        a part that varies by up to about a period. It depends on the rate alone, never on the
        voice type or any other setting. */
    int getLatencySamples() const noexcept { return latencySamples; }

    /** Clears the signal state; configuration and the note table stay. */
    void reset();

    /** Audio thread. Processes numSamples in place (outputs may alias inputs);
        in1 may be null when the layout has one input, out1 null when it has one output. */
    void process (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept;

    /** 0 Soprano, 1 Alto/Tenor, 2 Baritone/Bass, 3 Instrument, 4 low band; clamped to 0..4. */
    void setVoiceType (int newVoiceType) noexcept;

    /** Retune time in ms: the half-life of the glide towards the target note. Negative and
        non-finite values count as 0. */
    void setRetuneMs (double newRetuneMs) noexcept;

    /** Allowed pitch classes, element i = pitch class i (0 = C). */
    void setNoteMask (const std::array<bool, 12>& allowed) noexcept;

    /** The frequency of A4 the note grid is tuned to, Hz: 400 to 480 (440 by default); values
        outside are limited, one that is not finite counts as 440. */
    void setReferencePitch (double hz) noexcept;

    /** Note hold, 0 to 50 cents (0 by default): once a note is targeted, the decision points
        towards its neighbours move this much further away from it. */
    void setNoteHold (double cents) noexcept;

    /** Correction amount, 0 to 1 (1 by default): how much of the way, in cents, from the sung
        pitch to the note the voice is moved. */
    void setCorrectionAmount (double fraction) noexcept;

    /** Humanize, 0 to 1 (0 by default): while the same note stays targeted, the retune time
        grows towards a much longer one, so sustained notes keep their vibrato and drift. */
    void setHumanize (double fraction) noexcept;

    /** A note to correct to itself, in its octave, as a MIDI note number 0..127 (69 = A4),
        instead of the nearest allowed note; -1 (the default) for the allowed notes. */
    void setExactNote (int midiNote) noexcept;

    /** Whether a second input channel is present and a second output channel is produced. */
    void setChannelLayout (bool hasStereoInput, bool hasStereoOutput) noexcept;

    /** Pitch class 0..11 currently aimed at, or -1. Written by the audio thread. */
    std::atomic<int> targetNote { -1 };

    /** The rate the core runs at, Hz: the host rate divided by the rate factor, or times the
        up-sampling factor. */
    double getEngineRate() const noexcept { return engineRate; }
    /** 1, 2 or 4: host rate over engine rate when the core runs slower than the host. */
    int getRateFactor() const noexcept { return ratio.down; }
    /** 1, 2, 4 or 8: engine rate over host rate when the core runs faster than the host. */
    int getUpFactor() const noexcept { return ratio.up; }
    /** The voice type as last set, 0..4. */
    int getVoiceType() const noexcept { return voiceType; }
    /** The retune time as last set, ms. */
    double getRetuneMs() const noexcept { return retuneMs; }
    /** Whether a second input channel is taken. */
    bool hasStereoInput() const noexcept { return inputStereo; }
    /** Whether a second output channel is produced. */
    bool hasStereoOutput() const noexcept { return outputStereo; }

    /** True while no pitch is tracked and the coarse search runs. */
    bool isSearching() const noexcept { return searchMode; }

    /** Read-only views of the parts, for inspection. */
    const PitchSearch& getSearch() const noexcept { return search; }
    const PeriodTracker& getTracker() const noexcept { return tracker; }
    const NoteTargeting& getTargeting() const noexcept { return targeting; }
    const PitchShifter& getShifter() const noexcept { return shifter; }
    const SignalHistory& getHistory() const noexcept { return history; }
    const RateConverter& getConverter() const noexcept { return converter; }

private:
    void runCore (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept;
    void prepareInputs (const float* in0, const float* in1, int numSamples) noexcept;
    void analyse() noexcept;
    void losePitch() noexcept;
    void resetCore() noexcept;
    void redesign() noexcept;

    double engineRate = 44100.0;
    RateConverter::Ratio ratio;
    int latencySamples = PitchShifter::startDistance;
    int voiceType = 1;
    double retuneMs = 0.0;
    double referenceHz = 440.0;
    double humanize = 0.0;
    int exactNote = -1;
    bool inputStereo = true;
    bool outputStereo = true;
    bool searchMode = true;
    uint32_t ditherState = 625341585u;

    // One short chunk of sanitised, noise-floored input and its detection-filtered copy.
    static constexpr int chunkSize = 64;
    double chunkA[chunkSize] {}, chunkB[chunkSize] {}, chunkD[chunkSize] {};

    SignalHistory history;
    PitchSearch search;
    PeriodTracker tracker;
    NoteTargeting targeting;
    PitchShifter shifter;
    RateConverter converter;
};
