/*
 * Loads a standard MIDI file into two lists. events holds the raw note-on, note-off and all-off
 * messages of every track, placed on sample positions and sorted; spans holds each note's start
 * and end in seconds. The constructor reads the whole file through the native file layer, parses
 * it with JUCE's MidiFile, merges the tracks and pairs note-ons with note-offs. eventsFor then
 * hands the events out block by block, advancing next, so blocks are expected in increasing order.
 */
#include "MidiTargets.h"

#include "NativeFiles.h"
#include "RenderFailure.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

MidiTargets::MidiTargets (const std::string& path, double sampleRate)
{
    const auto name = "MIDI file " + shown (path);
    const auto failure = [&name] (const std::string& why) { return RenderFailure { "cannot read " + name + ": " + why, 1 }; };

    // Through the renderer's own file layer: UTF-8 names on every system, and a pipe or a
    // device in the file's place is refused rather than waited on.
    const auto input = openInputFile (path, name);
    // The framework's reader takes no more either; MIDI files are small.
    constexpr int64_t largestFile = 200 * 1024 * 1024;
    // A file over 200 MiB is refused before a buffer of its size is allocated.
    if (input.size > largestFile)
    {
        closeFile (input.fd);
        throw failure ("larger than any MIDI file");
    }
    juce::MemoryBlock bytes ((size_t) input.size);
    int64_t got = 0;
    int readError = 0;
    // readAt may return fewer bytes than asked, so reading continues at the next offset until the
    // size seen at open is filled. It stops on an error or at end of file.
    while (got < input.size)
    {
        const auto n = readAt (input.fd, got, static_cast<char*> (bytes.getData()) + got, (size_t) (input.size - got));
        if (n < 0)
            readError = errno;
        if (n <= 0)
            break;
        got += n;
    }
    closeFile (input.fd);
    // A short total means either a read error, with its errno, or a file that shrank after it was
    // opened.
    if (got < input.size)
        throw failure (readError != 0 ? systemReason (readError) : "it became shorter while it was read");
    // The false argument makes the stream read the block in place, without copying it.
    juce::MemoryInputStream stream (bytes, false);

    juce::MidiFile file;
    int fileType = -1;
    // fileType receives the header's format; type 2 holds independent sequences that would not
    // line up once merged.
    if (! file.readFrom (stream, true, &fileType))
        throw failure ("not a standard MIDI file, or damaged");
    if (fileType != 0 && fileType != 1)
        throw failure ("type " + std::to_string (fileType) + " (independent sequences) is not supported; use type 0 or 1");

    // Timestamps become seconds, following the file's tempo changes, before merging, so all tracks
    // share one time base.
    file.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence merged;
    for (int t = 0; t < file.getNumTracks(); ++t)
        merged.addSequence (*file.getTrack (t), 0.0);
    // Links each note-on to its note-off, which fills noteOffObject below.
    merged.updateMatchedPairs();

    for (const auto* holder : merged)
    {
        const auto& message = holder->message;
        const bool allOff = message.isAllNotesOff() || message.isAllSoundOff();
        if (! message.isNoteOnOrOff() && ! allOff)
            continue;
        // A negative time is clamped to 0, and the sample is rounded: 1.5 s at 48000 Hz is sample
        // 72000.
        const double seconds = std::max (0.0, message.getTimeStamp());
        const auto* raw = message.getRawData();
        events.push_back ({ (int64_t) std::llround (seconds * sampleRate), { raw[0], raw[1], raw[2] } });
        if (message.isNoteOn())
        {
            // A note-on without a matching note-off gets a zero-length span, and an end earlier
            // than its start is raised to the start.
            const double end = holder->noteOffObject != nullptr ? holder->noteOffObject->message.getTimeStamp() : seconds;
            spans.push_back ({ seconds, std::max (seconds, end), message.getNoteNumber() });
        }
    }
    if (spans.empty())
        throw failure ("it holds no notes");

    // In time order; at the same sample an end comes before a start, so a repeated note sounds.
    const auto isStart = [] (const Event& e) { return (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0; };
    // A note-on with velocity 0 counts as an end. For example, a note-off and a note-on of note 60
    // at sample 1000 stay in that order. stable_sort keeps the file's order among events of the
    // same kind at one sample.
    std::stable_sort (events.begin(), events.end(), [&] (const Event& a, const Event& b) {
        return a.sample != b.sample ? a.sample < b.sample : ! isStart (a) && isStart (b);
    });
}

void MidiTargets::eventsFor (int64_t firstSample, int numSamples, juce::MidiBuffer& block)
{
    block.clear();
    // An event earlier than firstSample still pending lands at offset 0. next keeps its place
    // between calls, so each event is handed out once.
    while (next < events.size() && events[next].sample < firstSample + numSamples)
    {
        const auto& e = events[next++];
        block.addEvent (e.bytes, 3, (int) std::max<int64_t> (0, e.sample - firstSample));
    }
}
