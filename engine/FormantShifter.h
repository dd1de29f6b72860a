#pragma once

#include "PitchShifter.h"
#include "SignalHistory.h"
#include "SimdLevel.h"

#include <algorithm>
#include <array>

/** The formant-keeping shifter: pitch-synchronous overlap-add on the tracker's periods.

    Marks. While the tracker holds a period T, every period gets one mark at the same point of
    its waveform: the centre of its energy, where the fundamental of the squared signal,
    measured over the period just past, has phase zero. A new mark is looked for one period
    after the last and placed at the phase-zero point nearest there. The phase is an average
    over a whole period, so the marks neither jitter with the waveform's detail nor drift with
    errors in T. Centred on the energy (the excitation and the ringing of the formants after
    it) rather than on the excitation alone, a grain's harmonics differ least in phase, so
    between them its spectrum follows the envelope most closely.

    Grains. The output places one grain per target period, T / ratio apart (both from the same
    analysis, so their quotient is the target period however T ripples): two input periods
    cut around the mark nearest to where the output stands in the input (delay samples back),
    under a Hann window. A grain carries the spectral envelope of the periods it was cut from
    whatever its spacing, so the formants stay where they were: the harmonics of the output
    sample the grain's spectrum exactly. (Dividing by the summed windows would modulate the
    output at its own period and smear that spectrum, so the grains are only scaled, by
    1 / sqrt (ratio), which keeps the level.) A formant factor f reads each grain f times as
    fast (and lays it out 1/f as long), which moves the envelope by f independently of the
    pitch.

    Delay. A grain reads input at least one sample old and is only laid out once its mark has
    passed, so the output stands `delay` samples behind the input: at least one period of the
    lowest voice expected. Unvoiced and silent input passes at exactly that delay, and the
    output crossfades between it and the grains where the marks start and stop. Stereo: both
    channels are read at the same positions.
*/
class FormantShifter
{
public:
    /** Longest period, in engine samples, that grains are made for: a grain may be cut up to
        about two periods behind the output, and reads one period further back, all inside
        the history. Longer periods pass unshifted. */
    static constexpr double longestPeriod = (SignalHistory::ringSize - 16) / 3.0;
    /** Grains laid out at once: up to four overlap at an octave up. */
    static constexpr int maxGrains = 8;
    /** Marks remembered: more than the history holds at the shortest period worth a grain. */
    static constexpr int maxMarks = 64;

    /** Crossfade lengths for the engine rate (Hz). Keeps the signal state. */
    void prepare (double engineRate) noexcept;

    /** Forgets the marks and grains and sets the output back to the plain delayed input. */
    void reset() noexcept;

    /** How far the output stands behind the input, in engine samples (at least 1). A change
        while running crossfades from the old delay. */
    void setDelay (int samples) noexcept;
    int getDelay() const noexcept { return delay; }

    /** The envelope's scale factor, 0.5 .. 2 (1 keeps the formants where they are). Applies
        from the next grain. */
    void setFormantFactor (double factor) noexcept { formantFactor = std::clamp (factor, 0.5, 2.0); }
    double getFormantFactor() const noexcept { return formantFactor; }

    /** Runs once per sample after the newest input is in the history. periodSamples is the
        tracked period (0 while none is tracked), ratio the read rate (above 1 raises the
        pitch). Writes the limited output of channel 0 to y and, when stereo, channel 1 to z. */
    VELOR_ALWAYS_INLINE void process (const SignalHistory& history, double periodSamples, double ratio, bool stereo, double& y,
                                      double& z) noexcept
    {
        clock += 1.0;
        if (clock >= rebaseAt)
            rebase();
        if (periodSamples > 0.0 && periodSamples <= longestPeriod)
        {
            if (clock >= nextCandidate)
                followMarks (history, periodSamples);
        }
        else if (chainRunning)
        {
            chainRunning = false;
            nextCandidate = clock;
        }

        if (streamOn ? clock >= nextSpawn : chainRunning)
            scheduleGrains (periodSamples, ratio);

        const double* a = history.newestA();
        const double* b = history.newestB();
        double directA = a[delay], directB = stereo ? b[delay] : 0.0;
        if (delayFade < 1.0)
        {
            directA = delayFade * directA + (1.0 - delayFade) * a[previousDelay];
            directB = stereo ? delayFade * directB + (1.0 - delayFade) * b[previousDelay] : 0.0;
            delayFade = std::min (1.0, delayFade + fadeStep);
        }

        if (numGrains == 0 && voicedMix == 0.0)
        {
            y = PitchShifter::limit (directA);
            z = PitchShifter::limit (directB);
            return;
        }

        double sumA = 0.0, sumB = 0.0, weights = 0.0;
        for (int g = 0; g < numGrains;)
        {
            Grain& grain = grains[static_cast<size_t> (g)];
            const double w = 0.5 - 0.5 * grain.cosine;
            const int age = std::clamp (grain.age, 1, SignalHistory::ringSize - 2);
            const double weighted = w * grain.gain;
            sumA += weighted * PitchShifter::interpolate (a + age, -grain.ageFraction);
            if (stereo)
                sumB += weighted * PitchShifter::interpolate (b + age, -grain.ageFraction);
            weights += weighted;

            if (--grain.remaining == 0)
            {
                grain = grains[static_cast<size_t> (--numGrains)];
                continue;
            }
            const double c = grain.cosine;
            grain.cosine = c * grain.stepCosine - grain.sine * grain.stepSine;
            grain.sine = grain.sine * grain.stepCosine + c * grain.stepSine;
            grain.age += grain.step.whole;
            grain.ageFraction += grain.step.fraction;
            if (grain.ageFraction >= 0.5)
            {
                grain.ageFraction -= 1.0;
                ++grain.age;
            }
            else if (grain.ageFraction < -0.5)
            {
                grain.ageFraction += 1.0;
                --grain.age;
            }
            ++g;
        }

        // The first grain of a stream rises alone: divided by its own window until the grains
        // reach their full level, it passes the input whole from its first sample.
        double grainA = sumA, grainB = sumB;
        if (rising)
        {
            if (weights < 1.0)
            {
                grainA /= weights;
                grainB /= weights;
            }
            else
            {
                rising = false;
            }
        }
        y = PitchShifter::limit (directA + voicedMix * (grainA - directA));
        z = PitchShifter::limit (stereo ? directB + voicedMix * (grainB - directB) : 0.0);

        if (voicedMix != voicedTarget)
            voicedMix = voicedTarget > voicedMix ? std::min (voicedTarget, voicedMix + fadeStep)
                                                 : std::max (voicedTarget, voicedMix - fadeStep);
    }

    /** One mark: its position (on the shifter's own sample clock) and the period there. */
    struct Mark
    {
        double position = 0.0, periodSamples = 0.0;
        bool extrapolated = false;
    };

    /** Marks currently remembered, oldest first (for inspection). */
    int getNumMarks() const noexcept { return numMarks; }
    Mark getMark (int i) const noexcept { return marks[static_cast<size_t> ((firstMark + i) % maxMarks)]; }
    /** The shifter's sample clock: the position of the newest input sample. */
    double getClock() const noexcept { return clock; }
    /** Weight of the grains against the plain delayed input, 0 .. 1. */
    double getVoicedMix() const noexcept { return voicedMix; }
    /** Grains being laid out at this moment. */
    int getNumGrains() const noexcept { return numGrains; }

    /** Crossfades (voiced and unvoiced, a change of delay) last this long. */
    static constexpr double fadeSeconds = 0.005;
    /** Grains are made only while the input repeats after the tracked period over at least
        this long, with a normalised correlation of startThreshold to begin and holdThreshold
        to go on: a formant's ringing can hold the tracker for a moment at a fraction of the
        true period, and grains of it would break the voice, where splicing by it barely shows. */
    static constexpr double repeatSeconds = 0.01, startThreshold = 0.7, holdThreshold = 0.5;
    /** How far each mark moves from one period after the last towards the measured centre of
        the energy: a small step follows the waveform without drifting, and averages out the
        measurement's scatter where the energy pulses weakly. */
    static constexpr double markPull = 0.1;

private:
    struct Grain
    {
        int age = 1, remaining = 0;
        double ageFraction = 0.0;
        // The read age changes by 1 - formant factor a sample.
        PitchShifter::Step step { 0, 0.0 };
        double cosine = 1.0, sine = 0.0, stepCosine = 1.0, stepSine = 0.0;
        double gain = 1.0;
    };

    void followMarks (const SignalHistory& history, double periodSamples) noexcept;
    void startChain (const SignalHistory& history, double periodSamples) noexcept;
    double phaseZeroNear (const SignalHistory& history, double periodSamples, double position) const noexcept;
    bool repeatsAt (const SignalHistory& history, double periodSamples, double threshold) const noexcept;
    void addMark (double position, double periodSamples, bool extrapolated) noexcept;
    void scheduleGrains (double periodSamples, double ratio) noexcept;
    bool startStream() noexcept;
    void spawnGrain (double periodSamples, double ratio) noexcept;
    void stopStream() noexcept;
    void rebase() noexcept;
    double outputHalfLength (double periodSamples) const noexcept { return periodSamples / std::max (1.0, formantFactor); }

    int delay = PitchShifter::startDistance, previousDelay = PitchShifter::startDistance;
    double delayFade = 1.0;
    double fadeStep = 1.0 / 220.0;
    int repeatWindow = 441;
    double formantFactor = 1.0;

    // Positions are kept on a clock of samples; it is wound back now and then so they keep
    // their fractions exactly.
    static constexpr double rebaseAt = 1073741824.0;
    double clock = 0.0;
    bool chainRunning = false;
    int missedRepeats = 0;
    double nextCandidate = 0.0;
    std::array<Mark, maxMarks> marks {};
    int firstMark = 0, numMarks = 0;

    bool streamOn = false;
    double nextCentre = 0.0, nextSpawn = 0.0;
    bool rising = false;
    double voicedMix = 0.0, voicedTarget = 0.0;
    std::array<Grain, maxGrains> grains {};
    int numGrains = 0;
};
