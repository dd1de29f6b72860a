#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <vector>

/** The notes of a standard MIDI file (type 0 or 1) as targets over time: the note events of
    every track, merged, placed on the audio's samples, and handed to the processor block by
    block exactly where they fall. */
class MidiTargets
{
public:
    MidiTargets() = default;

    /** Reads path. Throws RenderFailure (exit code 1) for a file that cannot be read, is no
        standard MIDI file, is damaged, is of type 2 or holds no notes. */
    MidiTargets (const std::string& path, double sampleRate);

    /** Puts the events that fall in [firstSample, firstSample + numSamples) into block, at
        their offsets from firstSample; block is cleared first. */
    void eventsFor (int64_t firstSample, int numSamples, juce::MidiBuffer& block);

    /** One note as the plot shows it: from its start to its end, in seconds. */
    struct Span
    {
        double start, end;
        int note;
    };
    const std::vector<Span>& getSpans() const { return spans; }

private:
    struct Event
    {
        int64_t sample;
        uint8_t bytes[3];
    };
    std::vector<Event> events;
    std::vector<Span> spans;
    size_t next = 0;
};
