#pragma once

#include "RetunerProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets a parameter as a host would: normalised value, notifying the host side. */
inline void setParameter (RetunerProcessor& processor, const juce::String& id, float plainValue)
{
    auto* param = processor.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline float getParameter (RetunerProcessor& processor, const juce::String& id)
{
    return processor.valueTreeState.getRawParameterValue (id)->load();
}

/** The note switches as a 12-bit mask, bit i = note i. */
inline int switchMask (RetunerProcessor& processor)
{
    int mask = 0;
    for (int i = 0; i < 12; ++i)
        if (getParameter (processor, "note" + juce::String (i)) >= 0.5f)
            mask |= 1 << i;
    return mask;
}

inline void setSwitches (RetunerProcessor& processor, int mask)
{
    for (int i = 0; i < 12; ++i)
        setParameter (processor, "note" + juce::String (i), (mask >> i) & 1 ? 1.0f : 0.0f);
}

/** Prepares a processor with a stereo (or other) layout at a host rate and block size. */
inline void prepare (RetunerProcessor& processor, double sampleRate, int blockSize, int numInputs = 2, int numOutputs = 2)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOutputs));
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** Runs one block of silence through the processor, as the host's audio thread would. */
inline void runSilentBlock (RetunerProcessor& processor, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** Bits for a list of pitch classes. */
inline int notes (std::initializer_list<int> pitchClasses)
{
    int mask = 0;
    for (auto p : pitchClasses)
        mask |= 1 << p;
    return mask;
}
