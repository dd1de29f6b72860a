#include "PitchEngine.h"

#include "Dither.h"

#include <algorithm>
#include <cmath>

PitchEngine::PitchEngine()
{
    redesign();
}

void PitchEngine::redesign() noexcept
{
    if (! (engineRate > 0.0))
        return;

    search.design (engineRate, voiceType);
    targeting.setGlideCoef (NoteTargeting::glideCoefFor (engineRate, retuneMs));
    targeting.setHumanize (humanize, engineRate / 5.0, retuneMs);
    targeting.setExactNote (exactNote, engineRate);
}

void PitchEngine::prepare (double sampleRate, int maxBlockSize)
{
    const auto r = static_cast<float> (sampleRate);
    const auto newRatio = RateConverter::Ratio::forHostRate (r);
    // The delay depends on the ratio alone (at unity it is the shifter's distance, the value it
    // starts with); measuring it runs a click through the filters, so only a new ratio does.
    if (newRatio.down != ratio.down || newRatio.up != ratio.up)
        latencySamples = RateConverter::clickDelay (newRatio, PitchShifter::startDistance);
    ratio = newRatio;
    engineRate = static_cast<double> (r) / ratio.down * ratio.up;
    redesign();
    converter.configure (ratio, maxBlockSize);
    resetCore();
    converter.clear();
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
    targeting.release();
    tracker.lose();
    searchMode = true;
    targetNote.store (-1, std::memory_order_relaxed);
}

void PitchEngine::process (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    if (ratio.isUnity())
    {
        runCore (in0, in1, out0, out1, numSamples);
        return;
    }

    const int scratchSize = converter.getScratchSize();
    for (int start = 0; start < numSamples; start += scratchSize)
    {
        const int length = std::min (scratchSize, numSamples - start);
        const float* chunkIn1 = in1 != nullptr ? in1 + start : nullptr;
        float* chunkOut1 = outputStereo && out1 != nullptr ? out1 + start : nullptr;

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
    uint32_t dither = ditherState;
    if (outputStereo)
    {
        for (int i = 0; i < numSamples; ++i)
        {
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
    const float* second = inputStereo && in1 != nullptr ? in1 : in0;
    const bool stereo = outputStereo;
    const bool writeSecond = stereo && out1 != nullptr;
    constexpr int searchEvery = PitchSearch::decimation;

    auto shift = shifter;
    auto step = PitchShifter::stepFor (targeting.getGlideRatio());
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
                    step = PitchShifter::stepFor (targeting.getGlideRatio());
                    period = tracker.getCurrentPeriod();
                }
            }
            else if (history.getWriteIndex() % searchEvery == 0)
            {
                const int baseLag = search.step (chunkD[i], voiceType);
                if (baseLag != 0 && tracker.start (history, baseLag))
                    searchMode = false;
            }

            double y, z;
            shift.process (history, step, period, stereo, y, z);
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
    if (period == 0.0 || ! targeting.target (period))
    {
        losePitch();
        return;
    }
    targetNote.store (targeting.getTargetNote(), std::memory_order_relaxed);
}

void PitchEngine::losePitch() noexcept
{
    targeting.release();
    tracker.lose();
    searchMode = true;
    search.requestClear();
    targetNote.store (-1, std::memory_order_relaxed);
}

void PitchEngine::setVoiceType (int newVoiceType) noexcept
{
    voiceType = std::clamp (newVoiceType, 0, 4);
    redesign();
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
    return std::isnan (value) ? fallback : std::clamp (value, lowest, highest);
}
} // namespace

void PitchEngine::setReferencePitch (double hz) noexcept
{
    referenceHz = std::isfinite (hz) ? std::clamp (hz, 400.0, 480.0) : 440.0;
    targeting.setReferencePitch (referenceHz, engineRate);
}

void PitchEngine::setNoteHold (double cents) noexcept
{
    targeting.setNoteHold (limitedOr (cents, 0.0, 50.0, 0.0));
}

void PitchEngine::setCorrectionAmount (double fraction) noexcept
{
    targeting.setCorrectionAmount (limitedOr (fraction, 0.0, 1.0, 1.0));
}

void PitchEngine::setHumanize (double fraction) noexcept
{
    humanize = limitedOr (fraction, 0.0, 1.0, 0.0);
    targeting.setHumanize (humanize, engineRate / 5.0, retuneMs);
}

void PitchEngine::setExactNote (int midiNote) noexcept
{
    exactNote = midiNote >= 0 && midiNote <= 127 ? midiNote : -1;
    targeting.setExactNote (exactNote, engineRate);
}

void PitchEngine::setNoteMask (const std::array<bool, 12>& allowed) noexcept
{
    targeting.setNoteMask (allowed, engineRate);
}

void PitchEngine::setChannelLayout (bool hasStereoInput, bool hasStereoOutput) noexcept
{
    inputStereo = hasStereoInput;
    outputStereo = hasStereoOutput;
}
