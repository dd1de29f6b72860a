/*
 * Wraps the pitch-correction core in a host-facing engine: prepare picks a rate ratio for the host
 * rate, derives the core's rate, measures latencies and redesigns the filters, and process either
 * runs the core directly or passes each chunk through the rate converter. Each core sample is
 * sanitised, dithered and detection-filtered ahead in short chunks, pushed into the history, then
 * fed either to the coarse search or to the period tracker, whose updates drive note targeting and
 * the shifter's step and period. "Preserve" runs the grain shifter beside the splicing shifter and
 * crossfades by shiftWeight. The setters clamp their inputs and forward them to targeting or the
 * formant shifter.
 */
#include "PitchEngine.h"

#include "Dither.h"
#include "PortableMath.h"

#include <algorithm>
#include <cmath>

PitchEngine::PitchEngine()
{
    // Designs for the default rate; the stored values are bare core delays without the converter's
    // filters, and they stand until a prepare brings a new ratio or rate.
    redesign();
    for (int v = 0; v < static_cast<int> (preserveLatency.size()); ++v)
        preserveLatency[static_cast<size_t> (v)] = preserveDelay (engineRate, ratio, v);
    formantShifter.setDelay (preserveDelay (engineRate, ratio, voiceType));
    formantShifter.reset();
}

void PitchEngine::redesign() noexcept
{
    // The negated comparison also rejects zero and NaN, so the previous design stays in place.
    if (! (engineRate > 0.0))
        return;

    search.design (engineRate, voiceType);
    targeting.setGlideCoef (NoteTargeting::glideCoefFor (engineRate, retuneMs));
    // A fifth of the engine rate, matching the header's note that targeting runs on every fifth
    // tracker sample.
    targeting.setHumanize (humanize, engineRate / 5.0, retuneMs);
    targeting.setExactNote (exactNote, engineRate);
}

void PitchEngine::prepare (double sampleRate, int maxBlockSize)
{
    const auto r = static_cast<float> (sampleRate);
    const auto newRatio = RateConverter::Ratio::forHostRate (r);
    // The rate is rounded to float first, as latencyFor also does, so the two agree. For example,
    // a host rate of 96000 with down 2 and up 1 gives 48000.
    const double newEngineRate = static_cast<double> (r) / newRatio.down * newRatio.up;
    // The delay depends on the ratio alone (at unity it is the shifter's distance, the value it
    // starts with); measuring it runs a click through the filters, so only a new ratio does.
    // "Preserve"'s delays depend on the engine rate too.
    const bool newRatioOrRate = newRatio.down != ratio.down || newRatio.up != ratio.up || newEngineRate != engineRate;
    // Only a new ratio re-measures the "Shift" delay; a rate change at the same ratio leaves it as
    // it is.
    if (newRatio.down != ratio.down || newRatio.up != ratio.up)
        latencySamples = RateConverter::clickDelay (newRatio, PitchShifter::startDistance);
    // The "Preserve" delays are measured with the new ratio and rate before those replace the
    // stored ones.
    if (newRatioOrRate && newEngineRate > 0.0)
        for (int v = 0; v < static_cast<int> (preserveLatency.size()); ++v)
            preserveLatency[static_cast<size_t> (v)] = RateConverter::clickDelay (newRatio, preserveDelay (newEngineRate, newRatio, v));
    ratio = newRatio;
    engineRate = newEngineRate;
    redesign();
    converter.configure (ratio, maxBlockSize);
    if (engineRate > 0.0)
    {
        formantShifter.prepare (engineRate);
        formantShifter.setDelay (preserveDelay (engineRate, ratio, voiceType));
    }
    // Ten milliseconds in core samples, rounded: 48000 gives 480 samples, so a step of 1/480. The
    // max keeps very low rates from dividing by zero.
    methodFadeStep = 1.0 / std::max (1.0, std::floor (engineRate * 0.01 + 0.5));
    resetCore();
    converter.clear();
}

double PitchEngine::lowestPitchHz (int voiceType) noexcept
{
    // Soprano (down to C3), Alto/Tenor (E2), Baritone/Bass (B1), Instrument (A1), and the
    // low band (E1).
    constexpr double lowest[] = { 130.0, 80.0, 60.0, 55.0, 40.0 };
    // The clamp keeps any voice type inside the table.
    return lowest[std::clamp (voiceType, 0, 4)];
}

int PitchEngine::preserveDelay (double engineRate, RateConverter::Ratio ratio, int voiceType) noexcept
{
    // One period of the lowest pitch, and two samples for the three-point read. A whole number
    // of host samples when the core runs faster than the host, so a click lands on one.
    constexpr int readMargin = 2;
    // The period is capped at what the formant shifter can hold. At 48000 for voice 1 (80 Hz) the
    // period is 600, giving 602 when the cap does not bind.
    const double longest = std::min (engineRate / lowestPitchHz (voiceType), FormantShifter::longestPeriod);
    int samples = static_cast<int> (std::ceil (longest)) + readMargin;
    // Rounds up to a multiple of the up factor: with up 4, 602 becomes 604.
    samples = (samples + ratio.up - 1) / ratio.up * ratio.up;
    return samples;
}

int PitchEngine::latencyFor (FormantMode mode, double hostRate, int voiceType)
{
    // Repeats prepare's float rounding and rate formula so the result matches getLatencySamples
    // after a prepare at this rate.
    const auto r = static_cast<float> (hostRate);
    const auto ratio = RateConverter::Ratio::forHostRate (r);
    const double rate = static_cast<double> (r) / ratio.down * ratio.up;
    const int coreDelay = mode == FormantMode::shift ? PitchShifter::startDistance : preserveDelay (rate, ratio, voiceType);
    return RateConverter::clickDelay (ratio, coreDelay);
}

void PitchEngine::reset()
{
    resetCore();
    converter.clear();
}

void PitchEngine::resetCore() noexcept
{
    history.clear();
    search.clearFilters();
    search.requestClear();
    shifter.reset();
    formantShifter.reset();
    shiftWeight = formantMode == FormantMode::shift ? 1.0 : 0.0;
    targeting.release();
    tracker.lose();
    searchMode = true;
    targetNote.store (-1, std::memory_order_relaxed);
}

void PitchEngine::process (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept
{
    // A zero or negative count leaves the outputs untouched.
    if (numSamples < 1)
        return;

    if (ratio.isUnity())
    {
        // At unity the converter is skipped and the host buffers go straight to the core.
        runCore (in0, in1, out0, out1, numSamples);
        return;
    }

    const int scratchSize = converter.getScratchSize();
    for (int start = 0; start < numSamples; start += scratchSize)
    {
        // Chunks never exceed the converter's scratch, so a block of any size fits.
        const int length = std::min (scratchSize, numSamples - start);
        const float* chunkIn1 = in1 != nullptr ? in1 + start : nullptr;
        float* chunkOut1 = outputStereo && out1 != nullptr ? out1 + start : nullptr;

        // The core runs on as many engine samples as the converter returns for this chunk, which
        // can differ from the host length.
        const int kept = converter.toEngine (in0 + start, chunkIn1, inputStereo, length);
        runCore (converter.engineInput (0), inputStereo ? converter.engineInput (1) : nullptr,
                 converter.engineOutput (0), converter.engineOutput (1), kept);
        converter.toHost (out0 + start, chunkOut1, length);
    }
}

void PitchEngine::prepareInputs (const float* in0, const float* in1, int numSamples) noexcept
{
    // Sanitising, the noise floor and the detection chain depend on nothing but the input,
    // so they run ahead over a short chunk with their state in registers.
    auto chain = search.getChain();
    // The chain and the dither state are copied into locals and written back at the end, so the
    // next chunk continues the same sequences.
    uint32_t dither = ditherState;
    if (outputStereo)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Channel 0 draws its dither before channel 1 on every sample; swapping the two would
            // change both outputs. Only channel 0 feeds the detection chain.
            const double a = sanitise (in0[i]) + Dither::next (dither);
            chunkB[i] = sanitise (in1[i]) + Dither::next (dither);
            chunkA[i] = a;
            chunkD[i] = chain.process (a);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double a = sanitise (in0[i]) + Dither::next (dither);
            chunkA[i] = a;
            chunkD[i] = chain.process (a);
        }
    }
    search.getChain() = chain;
    ditherState = dither;
}

void PitchEngine::runCore (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept
{
    // The preserving path also runs while a fade back to "Shift" is unfinished.
    if (formantMode != FormantMode::shift || shiftWeight < 1.0)
    {
        runCorePreserving (in0, in1, out0, out1, numSamples);
        return;
    }

    // With one input, channel 0 is used for the second channel as well.
    const float* second = inputStereo && in1 != nullptr ? in1 : in0;
    const bool stereo = outputStereo;
    const bool writeSecond = stereo && out1 != nullptr;
    constexpr int searchEvery = PitchSearch::decimation;

    // Works on a local copy that must be stored back at the end.
    auto shift = shifter;
    auto step = PitchShifter::stepFor (targeting.getGlideRatio());
    double period = tracker.getCurrentPeriod();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int length = std::min (chunkSize, numSamples - start);
        prepareInputs (in0 + start, second + start, length);

        for (int i = 0; i < length; ++i)
        {
            // A true return means the history ring wrapped, and the shifter is told so it can
            // follow the wrap.
            if (history.push (chunkA[i], stereo ? chunkB[i] : 0.0))
                shift.onRingWrap();

            if (! searchMode)
            {
                // Step and period are refreshed only when the tracker reports an update; between
                // updates the cached values are used.
                if (tracker.update())
                {
                    analyse();
                    step = PitchShifter::stepFor (targeting.getGlideRatio());
                    period = tracker.getCurrentPeriod();
                }
            }
            else if (history.getWriteIndex() % searchEvery == 0)
            {
                // The search is only fed on every decimation-th write index. A non-zero lag that
                // the tracker accepts ends the search.
                const int baseLag = search.step (chunkD[i], voiceType);
                if (baseLag != 0 && tracker.start (history, baseLag))
                    searchMode = false;
            }

            double y, z;
            shift.process (history, step, period, stereo, y, z);
            out0[start + i] = static_cast<float> (y);
            // The second output is written only for a stereo layout with a buffer present.
            if (writeSecond)
                out1[start + i] = static_cast<float> (z);
        }
    }

    shifter = shift;
}

void PitchEngine::runCorePreserving (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept
{
    // The same core as runCore, with the grains beside the splicing shifter. The shifter keeps
    // running, so a return to "Shift" continues exactly where it would have been.
    const float* second = inputStereo && in1 != nullptr ? in1 : in0;
    const bool stereo = outputStereo;
    const bool writeSecond = stereo && out1 != nullptr;
    constexpr int searchEvery = PitchSearch::decimation;
    // Preserve fades shiftWeight to 0 and Shift fades it back to 1; once it reaches 1 in "Shift",
    // runCore takes over from the next block.
    const double weightTarget = formantMode == FormantMode::shift ? 1.0 : 0.0;

    auto shift = shifter;
    double glideRatio = targeting.getGlideRatio();
    auto step = PitchShifter::stepFor (glideRatio);
    double period = tracker.getCurrentPeriod();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int length = std::min (chunkSize, numSamples - start);
        prepareInputs (in0 + start, second + start, length);

        for (int i = 0; i < length; ++i)
        {
            if (history.push (chunkA[i], stereo ? chunkB[i] : 0.0))
                shift.onRingWrap();

            if (! searchMode)
            {
                if (tracker.update())
                {
                    analyse();
                    glideRatio = targeting.getGlideRatio();
                    step = PitchShifter::stepFor (glideRatio);
                    period = tracker.getCurrentPeriod();
                }
            }
            else if (history.getWriteIndex() % searchEvery == 0)
            {
                const int baseLag = search.step (chunkD[i], voiceType);
                if (baseLag != 0 && tracker.start (history, baseLag))
                    searchMode = false;
            }

            double y, z, grainY, grainZ;
            shift.process (history, step, period, stereo, y, z);
            // The grains receive the glide ratio itself rather than the splicing step.
            formantShifter.process (history, period, glideRatio, stereo, grainY, grainZ);
            // The weight moves one step per sample and stays within 0 to 1: at 48000, 480 samples
            // cover the full fade.
            if (shiftWeight != weightTarget)
                shiftWeight = weightTarget > shiftWeight ? std::min (1.0, shiftWeight + methodFadeStep)
                                                         : std::max (0.0, shiftWeight - methodFadeStep);
            // Linear crossfade between the two shifters.
            y = shiftWeight * y + (1.0 - shiftWeight) * grainY;
            z = shiftWeight * z + (1.0 - shiftWeight) * grainZ;
            out0[start + i] = static_cast<float> (y);
            if (writeSecond)
                out1[start + i] = static_cast<float> (z);
        }
    }

    shifter = shift;
}

void PitchEngine::analyse() noexcept
{
    const double period = tracker.analyse (history);
    // A zero period, or a period targeting refuses, drops the pitch and returns to the search.
    if (period == 0.0 || ! targeting.target (period))
    {
        losePitch();
        return;
    }
    // Relaxed ordering is enough, since the value is only published for reading on another thread.
    targetNote.store (targeting.getTargetNote(), std::memory_order_relaxed);
}

// Unlike resetCore, this keeps the history, the shifters and the filters running, so the output
// continues without a jump.
void PitchEngine::losePitch() noexcept
{
    targeting.release();
    tracker.lose();
    searchMode = true;
    // The search's sums are cleared lazily, at its next step.
    search.requestClear();
    targetNote.store (-1, std::memory_order_relaxed);
}

// Redesigning changes the search filters' cutoffs. getLatencySamples in "Preserve" now reads this
// voice's entry.
void PitchEngine::setVoiceType (int newVoiceType) noexcept
{
    voiceType = std::clamp (newVoiceType, 0, 4);
    redesign();
    if (engineRate > 0.0)
        formantShifter.setDelay (preserveDelay (engineRate, ratio, voiceType));
}

void PitchEngine::setFormantMode (FormantMode mode) noexcept
{
    if (mode == formantMode)
        return;
    // Grains start afresh from the tracked period; while a fade back is still running they
    // simply carry on.
    if (mode == FormantMode::preserve && shiftWeight == 1.0)
        formantShifter.reset();
    formantMode = mode;
}

void PitchEngine::setFormantShift (double semitones) noexcept
{
    formantShift = std::isnan (semitones) ? 0.0 : std::clamp (semitones, -12.0, 12.0);
    // The factor is 2 to the power semitones / 12: +12 gives 2 and -12 gives 0.5.
    formantShifter.setFormantFactor (PortableMath::exp2 (formantShift / 12.0));
}

void PitchEngine::setRetuneMs (double newRetuneMs) noexcept
{
    // A negative time would make the glide diverge and NaN would stay in it for good.
    retuneMs = std::isfinite (newRetuneMs) && newRetuneMs > 0.0 ? newRetuneMs : 0.0;
    targeting.setGlideCoef (NoteTargeting::glideCoefFor (engineRate, retuneMs));
    targeting.setHumanize (humanize, engineRate / 5.0, retuneMs);
}

namespace
{
/** value limited to lowest..highest; one that is not a number gives fallback. */
double limitedOr (double value, double lowest, double highest, double fallback) noexcept
{
    // Infinities are clamped to the limits; only NaN takes the fallback.
    return std::isnan (value) ? fallback : std::clamp (value, lowest, highest);
}
} // namespace

void PitchEngine::setReferencePitch (double hz) noexcept
{
    // Infinities and NaN both give 440; finite values are clamped to 400..480.
    referenceHz = std::isfinite (hz) ? std::clamp (hz, 400.0, 480.0) : 440.0;
    targeting.setReferencePitch (referenceHz, engineRate);
}

void PitchEngine::setNoteHold (double cents) noexcept
{
    // NaN means no hold.
    targeting.setNoteHold (limitedOr (cents, 0.0, 50.0, 0.0));
}

void PitchEngine::setCorrectionAmount (double fraction) noexcept
{
    // NaN means full correction.
    targeting.setCorrectionAmount (limitedOr (fraction, 0.0, 1.0, 1.0));
}

void PitchEngine::setHumanize (double fraction) noexcept
{
    humanize = limitedOr (fraction, 0.0, 1.0, 0.0);
    targeting.setHumanize (humanize, engineRate / 5.0, retuneMs);
}

void PitchEngine::setExactNote (int midiNote) noexcept
{
    // Any number outside 0..127 switches back to the allowed notes.
    exactNote = midiNote >= 0 && midiNote <= 127 ? midiNote : -1;
    targeting.setExactNote (exactNote, engineRate);
}

void PitchEngine::setNoteMask (const std::array<bool, 12>& allowed) noexcept
{
    targeting.setNoteMask (allowed, engineRate);
}

void PitchEngine::setChannelLayout (bool hasStereoInput, bool hasStereoOutput) noexcept
{
    // Read on each process call; in1 and out1 are used only when these flags allow it.
    inputStereo = hasStereoInput;
    outputStereo = hasStereoOutput;
}
