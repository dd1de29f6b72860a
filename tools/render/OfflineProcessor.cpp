/*
 * Drives the plug-in's RetunerProcessor offline. The constructor asks for a layout with the same
 * channel count in and out, then sets the rate and block size. It writes every setting and note
 * switch into the processor's own saved state and restores that state. It reads each value back to
 * confirm it, then prepares the processor to play. process then runs each block with the MIDI
 * events for its span of samples. After the first block it checks which notes the engine was
 * actually given.
 */
#include "OfflineProcessor.h"

#include "Parameters.h"
#include "RenderFailure.h"

#include <cmath>

OfflineProcessor::OfflineProcessor (const RenderOptions& options, double sampleRate, int numChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numChannels));
    if (! processor.setBusesLayout (layout))
        throw RenderFailure { "the processor refuses " + std::to_string (numChannels) + " channels", 1 };
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);

    // Bit i of the mask is pitch class i, as the loop below reads it. An explicit mask in the
    // options wins over one derived from key and scale.
    noteMask = options.noteMask ? *options.noteMask : Parameters::scaleNoteBits (options.key, options.scale);
    const std::pair<juce::String, double> values[] = {
        { "voiceType", options.voiceType },
        { "retuneMs", options.retuneMs },
        { "key", options.key },
        { "scale", options.scale },
        { Parameters::referencePitchId, options.referenceHz },
        { Parameters::noteHoldId, options.noteHoldCents },
        { Parameters::correctionAmountId, options.amountPercent },
        { Parameters::humanizeId, options.humanizePercent },
        { Parameters::midiNotesId, options.midiMode },
        { Parameters::formantId, options.formant },
        { Parameters::formantShiftId, options.formantShiftSemitones },
    };
    // Held notes of a MIDI file replace the allowed notes while they sound.
    checkNoteMask = options.midiMode != (int) Parameters::MidiNotes::allowed;

    // Start from the processor's own state, so anything it stores besides these stays as it is.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        throw RenderFailure { "the processor's state cannot be read", 1 };
    // Finds the PARAM child whose id matches, or appends a new one, so a parameter missing from
    // the saved state still gets set.
    const auto setValue = [&] (const juce::String& id, double value) {
        auto* param = xml->getChildByAttribute ("id", id);
        if (param == nullptr)
            param = xml->createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    };
    for (const auto& [id, value] : values)
        setValue (id, value);
    for (int i = 0; i < Parameters::numNotes; ++i)
        setValue (Parameters::noteParameterId (i), (noteMask >> i) & 1);
    state.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    // A processor that quietly kept other settings would render the wrong notes: check.
    bool taken = true;
    // Each value must come back within 0.01, so a setting the processor clamped or ignored is
    // caught here.
    for (const auto& [id, value] : values)
        taken = taken && std::abs (processor.valueTreeState.getRawParameterValue (id)->load() - value) < 0.01;
    for (int i = 0; i < Parameters::numNotes; ++i)
    {
        // Filled from the processor's own switches rather than from noteMask, so getAllowedNotes
        // reports what the processor holds.
        allowedNotes[(size_t) i] = Parameters::switchIsOn (processor.valueTreeState.getRawParameterValue (Parameters::noteParameterId (i))->load());
        taken = taken && allowedNotes[(size_t) i] == (((noteMask >> i) & 1) != 0);
    }
    if (! taken)
        throw RenderFailure { "the processor did not take the settings", 1 };

    processor.prepareToPlay (sampleRate, options.blockSize);
}

OfflineProcessor::~OfflineProcessor() { processor.releaseResources(); }

void OfflineProcessor::process (juce::AudioBuffer<float>& block)
{
    // Asks for the events that start at the running position and span this block's length; the
    // position then advances by the same count.
    midiTargets.eventsFor (position, block.getNumSamples(), midi);
    position += block.getNumSamples();
    processor.processBlock (block, midi);
    // Checked only once, after processBlock, because the mask sent to the engine is known only
    // after the first block has run.
    if (! checkedFirstBlock)
    {
        checkedFirstBlock = true;
        if (checkNoteMask && processor.getNoteMaskSentToEngine() != noteMask)
            throw RenderFailure { "the processor corrects to other notes than the ones asked for", 1 };
    }
}
