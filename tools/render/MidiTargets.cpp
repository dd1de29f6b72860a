#include "MidiTargets.h"

#include "RenderFailure.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

MidiTargets::MidiTargets (const std::string& path, double sampleRate)
{
    const auto failure = [&path] (const std::string& why) { return RenderFailure { "cannot read MIDI file " + shown (path) + ": " + why, 1 }; };

    // A pipe or a device would be waited on, or read for ever.
    std::error_code error;
    if (! std::filesystem::is_regular_file (std::filesystem::path (path), error))
        throw failure (std::filesystem::exists (std::filesystem::path (path), error) ? "not a regular file" : "no such file");

    juce::FileInputStream stream { juce::File (juce::String::fromUTF8 (path.c_str())) };
    if (! stream.openedOk())
        throw failure ("it cannot be opened");

    juce::MidiFile file;
    int fileType = -1;
    if (! file.readFrom (stream, true, &fileType))
        throw failure ("not a standard MIDI file, or damaged");
    if (fileType != 0 && fileType != 1)
        throw failure ("type " + std::to_string (fileType) + " (independent sequences) is not supported; use type 0 or 1");

    file.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence merged;
    for (int t = 0; t < file.getNumTracks(); ++t)
        merged.addSequence (*file.getTrack (t), 0.0);
    merged.updateMatchedPairs();

    for (const auto* holder : merged)
    {
        const auto& message = holder->message;
        const bool allOff = message.isAllNotesOff() || message.isAllSoundOff();
        if (! message.isNoteOnOrOff() && ! allOff)
            continue;
        const double seconds = std::max (0.0, message.getTimeStamp());
        const auto* raw = message.getRawData();
        events.push_back ({ (int64_t) std::llround (seconds * sampleRate), { raw[0], raw[1], raw[2] } });
        if (message.isNoteOn())
        {
            const double end = holder->noteOffObject != nullptr ? holder->noteOffObject->message.getTimeStamp() : seconds;
            spans.push_back ({ seconds, std::max (seconds, end), message.getNoteNumber() });
        }
    }
    if (spans.empty())
        throw failure ("it holds no notes");

    // In time order; at the same sample an end comes before a start, so a repeated note sounds.
    const auto isStart = [] (const Event& e) { return (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0; };
    std::stable_sort (events.begin(), events.end(), [&] (const Event& a, const Event& b) {
        return a.sample != b.sample ? a.sample < b.sample : ! isStart (a) && isStart (b);
    });
}

void MidiTargets::eventsFor (int64_t firstSample, int numSamples, juce::MidiBuffer& block)
{
    block.clear();
    while (next < events.size() && events[next].sample < firstSample + numSamples)
    {
        const auto& e = events[next++];
        block.addEvent (e.bytes, 3, (int) std::max<int64_t> (0, e.sample - firstSample));
    }
}
