#include "PitchEngine.h"

#include <algorithm>

PitchEngine::PitchEngine() = default;

void PitchEngine::prepare (double sampleRate, int)
{
    const auto r = static_cast<float> (sampleRate);
    rateFactor = r > 100000.0f ? 4 : (r > 50000.0f ? 2 : 1);
    engineRate = static_cast<double> (r) / rateFactor;
    reset();
}

void PitchEngine::reset()
{
    targetNote.store (-1, std::memory_order_relaxed);
}

void PitchEngine::process (const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    // Pass-through until the correction core lands.
    if (out0 != in0)
        std::copy (in0, in0 + numSamples, out0);

    if (outputStereo && out1 != nullptr)
    {
        const float* src = inputStereo && in1 != nullptr ? in1 : in0;
        if (out1 != src)
            std::copy (src, src + numSamples, out1);
    }
}

void PitchEngine::setVoiceType (int newVoiceType) noexcept { voiceType = std::clamp (newVoiceType, 0, 4); }
void PitchEngine::setRetuneMs (double newRetuneMs) noexcept { retuneMs = newRetuneMs; }
void PitchEngine::setNoteMask (const std::array<bool, 12>&) noexcept {}

void PitchEngine::setChannelLayout (bool hasStereoInput, bool hasStereoOutput) noexcept
{
    inputStereo = hasStereoInput;
    outputStereo = hasStereoOutput;
}
