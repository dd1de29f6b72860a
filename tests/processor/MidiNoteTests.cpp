// Held MIDI notes as the host hands them over with the audio: as the allowed notes, as the note
// itself, and exactly at the sample where they fall in the block.
#include "PitchMeter.h"
#include "ProcessorHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
constexpr double rate = 48000;
constexpr int blockSize = 480;

/** MIDI events keyed by the input sample they fall on: a note number, on (true) or off. */
using Events = std::multimap<size_t, std::pair<int, bool>>;

/** Runs mono audio through a stereo processor in host blocks, each with the events that fall in
    it at their offsets, or with all of a block's events moved to its start. */
std::vector<float> run (RetunerProcessor& processor, const std::vector<float>& input, const Events& events,
                        bool eventsAtBlockStart = false)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, n);
        midi.clear();
        for (auto e = events.lower_bound (start); e != events.end() && e->first < start + (size_t) n; ++e)
        {
            const auto message = e->second.second ? juce::MidiMessage::noteOn (1, e->second.first, (juce::uint8) 100)
                                                   : juce::MidiMessage::noteOff (1, e->second.first);
            midi.addEvent (message, eventsAtBlockStart ? 0 : (int) (e->first - start));
        }
        processor.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, output.begin() + (std::ptrdiff_t) start);
    }
    return output;
}

double centsAt (const std::vector<float>& x, double fromSeconds, double seconds, double referenceHz)
{
    const auto from = (size_t) (fromSeconds * rate);
    const double hz = PitchMeter::frequencyHz (x.data() + from, (size_t) (seconds * rate), rate, referenceHz / 2, referenceHz * 2);
    return hz > 0 ? TestSignals::centsBetween (hz, referenceHz) : 1e9;
}

size_t at (double seconds) { return (size_t) (seconds * rate); }
} // namespace

TEST (MidiNotes, ExactCorrectsToTheMostRecentHeldNoteItselfInEitherMethod)
{
    using TestSignals::noteHz;
    // 240 Hz is nearest B3 in C major. Held: G3, then C4 over it, then C4 let go (G3 again),
    // then nothing (the switches again), then G4 alone, over eight semitones up: the large moves
    // that "Preserve" is for.
    const Events events { { at (0.0), { 55, true } },  { at (0.8), { 60, true } },  { at (1.6), { 60, false } },
                          { at (2.4), { 55, false } }, { at (3.2), { 67, true } } };
    std::vector<float> shifted;
    for (float formant : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (formant == 0.0f ? "Shift" : "Preserve");
        RetunerProcessor processor;
        setParameter (processor, "formant", formant);
        prepare (processor, rate, blockSize);
        setParameter (processor, "midiNotes", 2.0f);
        const auto out = run (processor, TestSignals::voice (rate, 240.0, 4.0), events);

        EXPECT_NEAR (centsAt (out, 0.4, 0.35, noteHz (7, 3)), 0.0, 2.0);
        EXPECT_NEAR (centsAt (out, 1.2, 0.35, noteHz (0, 4)), 0.0, 2.0);
        EXPECT_NEAR (centsAt (out, 2.0, 0.35, noteHz (7, 3)), 0.0, 2.0);
        EXPECT_NEAR (centsAt (out, 2.8, 0.35, noteHz (11, 3)), 0.0, 2.0);
        EXPECT_NEAR (centsAt (out, 3.6, 0.35, noteHz (7, 4)), 0.0, 2.0);
        if (formant == 0.0f)
            shifted = out;
        else
            EXPECT_FALSE (out == shifted) << "the other method's sound";
    }
}

TEST (MidiNotes, AllowedReplacesTheSwitchesWhileNotesAreHeld)
{
    using TestSignals::noteHz;
    // E4 30 cents sharp: in C major it goes to E; with D and F# held (in any octave), to F#.
    const double sung = TestSignals::detune (noteHz (4, 4), 30.0);
    RetunerProcessor processor;
    prepare (processor, rate, blockSize);
    setParameter (processor, "midiNotes", 1.0f);
    const Events events { { at (0.8), { 50, true } }, { at (0.8), { 78, true } }, { at (1.6), { 50, false } }, { at (1.6), { 78, false } } };
    const auto out = run (processor, TestSignals::voice (rate, sung, 2.4), events);

    EXPECT_NEAR (centsAt (out, 0.4, 0.35, noteHz (4, 4)), 0.0, 2.0);
    EXPECT_NEAR (centsAt (out, 1.2, 0.35, noteHz (6, 4)), 0.0, 2.0);
    EXPECT_NEAR (centsAt (out, 2.0, 0.35, noteHz (4, 4)), 0.0, 2.0);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), notes ({ 0, 2, 4, 5, 7, 9, 11 }));
}

TEST (MidiNotes, NotesTakeEffectAtTheirSampleAndOffIgnoresThem)
{
    // A note that falls inside a block acts from its own sample: the same as splitting the
    // block there. Moved to the block's start, it sounds different; with the choice Off, the
    // notes change nothing at all.
    const auto input = TestSignals::vibrato (rate, 235.0, 40.0, 5.0, 1.5);
    const Events inside { { 24000 + 137, { 60, true } }, { 48000 + 301, { 60, false } }, { 48000 + 301, { 62, true } } };

    const auto render = [&] (float choice, const Events& events, bool atBlockStart, int hostBlock) {
        RetunerProcessor processor;
        prepare (processor, rate, hostBlock);
        setParameter (processor, "midiNotes", choice);
        return run (processor, input, events, atBlockStart);
    };

    const auto exact = render (2.0f, inside, false, blockSize);
    // The same events in blocks that end right where each event falls.
    RetunerProcessor splitProcessor;
    prepare (splitProcessor, rate, blockSize);
    setParameter (splitProcessor, "midiNotes", 2.0f);
    std::vector<float> pieces (input.size());
    juce::MidiBuffer midi;
    size_t start = 0;
    for (size_t cut : { (size_t) 24000 + 137, (size_t) 48000 + 301, input.size() })
    {
        while (start < cut)
        {
            const int n = (int) std::min ((size_t) blockSize, cut - start);
            juce::AudioBuffer<float> buffer (2, n);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input.data() + start, n);
            midi.clear();
            for (auto e = inside.lower_bound (start); e != inside.end() && e->first == start; ++e)
                midi.addEvent (e->second.second ? juce::MidiMessage::noteOn (1, e->second.first, (juce::uint8) 90)
                                                : juce::MidiMessage::noteOff (1, e->second.first),
                               0);
            splitProcessor.processBlock (buffer, midi);
            std::copy_n (buffer.getReadPointer (0), n, pieces.begin() + (std::ptrdiff_t) start);
            start += (size_t) n;
        }
    }
    EXPECT_TRUE (exact == pieces) << "the note acts from its own sample";
    EXPECT_FALSE (exact == render (2.0f, inside, true, blockSize)) << "the test tells the sample from the block";

    const auto none = render (0.0f, {}, false, blockSize);
    EXPECT_TRUE (render (0.0f, inside, false, blockSize) == none);
    EXPECT_FALSE (exact == none);
}

TEST (MidiNotes, ReleasedByAllNotesOffAndByANewStream)
{
    using TestSignals::noteHz;
    RetunerProcessor processor;
    prepare (processor, rate, blockSize);
    setParameter (processor, "midiNotes", 2.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto voiceBlocks = [&] (int count) {
        const auto tone = TestSignals::voice (rate, 240.0, count * blockSize / rate);
        std::vector<float> out;
        for (int b = 0; b < count; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, tone.data() + b * blockSize, blockSize);
            processor.processBlock (buffer, midi);
            midi.clear();
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    };

    midi.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 10);
    EXPECT_NEAR (centsAt (voiceBlocks (60), 0.4, 0.2, noteHz (0, 4)), 0.0, 2.0);
    midi.addEvent (juce::MidiMessage::allNotesOff (3), 0);
    EXPECT_NEAR (centsAt (voiceBlocks (60), 0.4, 0.2, noteHz (11, 3)), 0.0, 2.0);

    midi.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100), 0);
    EXPECT_NEAR (centsAt (voiceBlocks (60), 0.4, 0.2, noteHz (7, 3)), 0.0, 2.0);
    prepare (processor, rate, blockSize);
    EXPECT_NEAR (centsAt (voiceBlocks (60), 0.4, 0.2, noteHz (11, 3)), 0.0, 2.0) << "a note held over a new stream is let go";
}

TEST (MidiNotes, ResetLetsGoOfHeldNotes)
{
    using TestSignals::noteHz;
    // A host stops or seeks and calls reset(); the releases of the notes held then may never
    // come. Afterwards the processor sounds exactly as one that never had a note held: 240 Hz
    // goes to B3 in C major, not to the C#4 that G3 and C#4 held would name (the last pressed
    // in Exact, the nearer of G and C# in Allowed).
    const auto tone = TestSignals::voice (rate, 240.0, 0.8);
    const Events held { { 0, { 55, true } }, { at (0.2), { 61, true } } };
    for (const float choice : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (choice == 1.0f ? "Allowed" : "Exact");
        const auto render = [&] (const Events& events) {
            RetunerProcessor processor;
            prepare (processor, rate, blockSize);
            setParameter (processor, "midiNotes", choice);
            run (processor, tone, events);
            processor.reset();
            auto out = run (processor, tone, {});
            EXPECT_EQ (processor.getNoteMaskSentToEngine(), notes ({ 0, 2, 4, 5, 7, 9, 11 }));
            return out;
        };
        const auto afterHeld = render (held);
        EXPECT_TRUE (afterHeld == render ({}));
        EXPECT_NEAR (centsAt (afterHeld, 0.4, 0.35, noteHz (11, 3)), 0.0, 2.0);
    }
}
