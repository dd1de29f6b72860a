#pragma once

#include "FormantShifter.h"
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

    Two shifting methods: "Shift" (the default) reads the input faster or slower and splices
    by whole periods, which moves the formants with the pitch; "Preserve" lays out grains of
    the input's periods at the new period, which keeps them, and needs about one period of the
    lowest expected pitch as look-ahead. A change of method crossfades.

    Threads: prepare, reset and process are never called concurrently; the setters
    run on the audio thread between blocks (and from prepare). Only targetNote is
    read from another thread.
*/
class PitchEngine
{
public:
    /** How the pitch is moved: 0 "Shift", 1 "Preserve" (the formants). */
    enum class FormantMode
    {
        shift = 0,
        preserve = 1
    };

    PitchEngine();

    /** Chooses the internal rate for sampleRate (Hz) and sizes the converter's scratch
        for maxBlockSize samples. Allocates; never call it on the audio thread. */
    void prepare (double sampleRate, int maxBlockSize);

    /** The fixed delay from input to output, in samples at the rate given to the last prepare,
        for the formant mode and voice type as last set: the shifter's distance behind the input
        at the core's rate, plus the rate converter's filters. A click comes out exactly this
        late while no pitch is corrected; shifting adds a part that varies by up to about a
        period. In "Shift" it depends on the rate alone; in "Preserve" on the voice type too. */
    int getLatencySamples() const noexcept
    {
        return formantMode == FormantMode::shift ? latencySamples : preserveLatency[static_cast<size_t> (voiceType)];
    }

    /** The same delay for any mode, host rate (Hz) and voice type (0..4, clamped), in host
        samples: what getLatencySamples gives after prepare (hostRate) with those settings.
        Allocates; not for the audio thread. */
    static int latencyFor (FormantMode mode, double hostRate, int voiceType);

    /** The lowest pitch each voice type expects, Hz: "Preserve" looks one period of it ahead. */
    static double lowestPitchHz (int voiceType) noexcept;

    /** "Shift" or "Preserve". A change crossfades over 10 ms; getLatencySamples follows at once. */
    void setFormantMode (FormantMode mode) noexcept;
    FormantMode getFormantMode() const noexcept { return formantMode; }

    /** Formant shift in semitones, -12 to +12 (0 by default): in "Preserve", moves the
        formants by this much whatever the pitch does. Limited to the range; NaN counts as 0. */
    void setFormantShift (double semitones) noexcept;
    double getFormantShift() const noexcept { return formantShift; }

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
    const FormantShifter& getFormantShifter() const noexcept { return formantShifter; }

private:
    void runCore (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept;
    void runCorePreserving (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept;
    static int preserveDelay (double engineRate, RateConverter::Ratio ratio, int voiceType) noexcept;
    void prepareInputs (const float* in0, const float* in1, int numSamples) noexcept;
    void analyse() noexcept;
    void losePitch() noexcept;
    void resetCore() noexcept;
    void redesign() noexcept;

    double engineRate = 44100.0;
    RateConverter::Ratio ratio;
    int latencySamples = PitchShifter::startDistance;
    std::array<int, 5> preserveLatency {};
    FormantMode formantMode = FormantMode::shift;
    double formantShift = 0.0;
    // The weight of "Shift"'s output against "Preserve"'s: 1 while only "Shift" runs.
    double shiftWeight = 1.0;
    double methodFadeStep = 1.0 / 441.0;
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
    FormantShifter formantShifter;
    RateConverter converter;
};
