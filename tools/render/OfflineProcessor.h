#pragma once

#include "MidiTargets.h"
#include "RenderOptions.h"
#include "RetunerProcessor.h"

#include <array>

/** The plug-in's own processor driven offline as a host drives it: bus layout, rate and block
    size negotiated first, the settings handed over the way a host restores a saved preset
    (so key, scale and note switches arrive together and need no message loop), then every
    block through processBlock. */
class OfflineProcessor
{
public:
    /** Throws RenderFailure if the processor refuses the layout or the settings. */
    OfflineProcessor (const RenderOptions& options, double sampleRate, int numChannels);
    ~OfflineProcessor();

    /** Corrects one block in place; at most the block size given in the options. With MIDI
        targets, their events that fall in the block go with it. */
    void process (juce::AudioBuffer<float>& block);

    /** The notes of a MIDI file, from the first sample on. */
    void setMidiTargets (MidiTargets targets) { midiTargets = std::move (targets); }

    /** How many samples the processor's output lags its input (what it reports to a host), for
        the shifting method and voice type of the options. */
    int getLatencySamples() const { return processor.getLatencySamples(); }

    /** The notes the processor corrects to, element i = pitch class i. */
    const std::array<bool, 12>& getAllowedNotes() const { return allowedNotes; }

private:
    RetunerProcessor processor;
    juce::MidiBuffer midi;
    MidiTargets midiTargets;
    int64_t position = 0;
    bool checkNoteMask = true;
    std::array<bool, 12> allowedNotes {};
    int noteMask = 0;
    bool checkedFirstBlock = false;
};
