// velor-render's expression options end to end: reference pitch, note hold, amount, humanize and
// a MIDI file's notes as targets, judged on the written file by the tests' own pitch meter; MIDI
// files that cannot be followed; and the shifting method with its formant shift.
#include "PitchMeter.h"
#include "RenderToolFixture.h"
#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

using namespace RenderToolRun;
using TestSignals::detune;
using TestSignals::noteHz;

namespace
{
constexpr double rate = 44100;

void writeMono (const std::string& path, const std::vector<float>& samples)
{
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
    const juce::File file (path);
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 1, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

std::vector<float> readMono (const std::string& path)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (path).createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

double centsAt (const std::vector<float>& x, double fromSeconds, double seconds, double referenceHz)
{
    const auto from = (size_t) (fromSeconds * rate);
    if (x.size() < from + (size_t) (seconds * rate))
        return 1e9;
    const double hz = PitchMeter::frequencyHz (x.data() + from, (size_t) (seconds * rate), rate, referenceHz / 2, referenceHz * 2);
    return hz > 0 ? TestSignals::centsBetween (hz, referenceHz) : 1e9;
}

/** The pitch in cents from referenceHz in 30 ms windows every 10 ms over [from, to) seconds. */
std::vector<double> pitchTrack (const std::vector<float>& x, double from, double to, double referenceHz)
{
    std::vector<double> cents;
    for (double t = from; t + 0.03 < to; t += 0.01)
        cents.push_back (centsAt (x, t, 0.03, referenceHz));
    return cents;
}

/** A MIDI file of the given type: notes (number, start and end in beats at 120 beats a minute,
    so a beat is half a second) on one track, after a tempo track for type 1. */
std::string midiFileBytes (int type, const std::vector<std::tuple<int, double, double>>& notes)
{
    constexpr int ticksPerBeat = 480;
    juce::MidiMessageSequence tempo, track;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    for (const auto& [note, start, end] : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), start * ticksPerBeat);
        track.addEvent (juce::MidiMessage::noteOff (1, note), end * ticksPerBeat);
    }
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);
    if (type == 0)
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    else
        file.addTrack (tempo);
    file.addTrack (track);
    juce::MemoryOutputStream out;
    file.writeTo (out, type);
    return std::string ((const char*) out.getData(), out.getDataSize());
}
} // namespace

struct RenderExpression : RenderToolFixture
{
};

TEST_F (RenderExpression, EachControlDoesWhatItSays)
{
    // --a4: a tone at 445 Hz comes out at 442 Hz and the summary measures from the moved grid.
    writeMono (path ("a445.wav"), TestSignals::voice (rate, 445.0, 1.5));
    const auto a4 = render ({ "--a4", "442", "a445.wav", "a4.wav" });
    ASSERT_EQ (a4.exitCode, 0) << a4.output;
    EXPECT_NEAR (centsAt (readMono (path ("a4.wav")), 1.0, 0.4, 442.0), 0.0, 1.5);
    EXPECT_NE (a4.output.find ("input 11."), std::string::npos) << "445 Hz is 11.7 cents above A4 = 442 Hz: " << a4.output;

    // --amount: a steady tone 40 cents sharp of E4 comes out 20 cents sharp.
    writeMono (path ("sharp.wav"), TestSignals::voice (rate, detune (noteHz (4, 4), 40.0), 1.5));
    ASSERT_EQ (render ({ "--quiet", "--amount", "50", "sharp.wav", "half.wav" }).exitCode, 0);
    EXPECT_NEAR (centsAt (readMono (path ("half.wav")), 1.0, 0.4, noteHz (4, 4)), 20.0, 1.5);

    // --hold: +-35 cents of vibrato around the point between C4 and C#4. Without the hold the
    // output flips between the two notes with the vibrato; with 40 cents it stays on one.
    writeMono (path ("midpoint.wav"), TestSignals::vibrato (rate, detune (noteHz (0, 4), 50.0), 35.0, 5.5, 4.0));
    const auto notesHeard = [&] (const std::string& output) {
        int nearC = 0, nearCSharp = 0;
        for (double c : pitchTrack (readMono (path (output)), 0.5, 3.9, noteHz (0, 4)))
        {
            nearC += std::abs (c) < 15.0;
            nearCSharp += std::abs (c - 100.0) < 15.0;
        }
        return std::make_pair (nearC, nearCSharp);
    };
    ASSERT_EQ (render ({ "--quiet", "--scale", "chromatic", "midpoint.wav", "nohold.wav" }).exitCode, 0);
    ASSERT_EQ (render ({ "--quiet", "--scale", "chromatic", "--hold", "40", "midpoint.wav", "hold.wav" }).exitCode, 0);
    const auto [freeC, freeCSharp] = notesHeard ("nohold.wav");
    const auto [heldC, heldCSharp] = notesHeard ("hold.wav");
    EXPECT_GT (std::min (freeC, freeCSharp), 60) << "both notes sound without the hold";
    EXPECT_EQ (std::min (heldC, heldCSharp), 0) << "one note with it: " << heldC << " " << heldCSharp;
    EXPECT_GT (std::max (heldC, heldCSharp), 300);

    // --humanize: a held note's vibrato passes.
    writeMono (path ("vibrato.wav"), TestSignals::vibrato (rate, detune (noteHz (9, 3), -20.0), 30.0, 5.5, 2.0));
    const auto depth = [&] (const std::string& output) {
        auto track = pitchTrack (readMono (path (output)), 0.6, 1.9, noteHz (9, 3));
        std::sort (track.begin(), track.end());
        return 0.5 * (track[track.size() * 95 / 100] - track[track.size() * 5 / 100]);
    };
    ASSERT_EQ (render ({ "--quiet", "vibrato.wav", "flat.wav" }).exitCode, 0);
    ASSERT_EQ (render ({ "--quiet", "--humanize", "100", "vibrato.wav", "human.wav" }).exitCode, 0);
    EXPECT_LT (depth ("flat.wav"), 6.0);
    EXPECT_GT (depth ("human.wav"), 22.0);
}

TEST_F (RenderExpression, AMidiFilesNotesAreTheTargetsOverTime)
{
    // 240 Hz held for 3 s is nearest B3 in C major. The file names C4 for the first 1.5 s and
    // G3 for the rest; in Allowed mode, D and F# for the first 1.5 s then nothing.
    writeMono (path ("held.wav"), TestSignals::voice (rate, 240.0, 3.0));
    for (int type : { 0, 1 })
    {
        SCOPED_TRACE (type);
        ASSERT_TRUE (writeBytes (path ("tune.mid"), midiFileBytes (type, { { 60, 0, 3 }, { 55, 3, 6 } })));
        const auto r = render ({ "--quiet", "--midi", "tune.mid", "--plot", "tune.png", "held.wav", "exact.wav" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto exact = readMono (path ("exact.wav"));
        EXPECT_NEAR (centsAt (exact, 0.8, 0.5, noteHz (0, 4)), 0.0, 2.0);
        EXPECT_NEAR (centsAt (exact, 2.2, 0.5, noteHz (7, 3)), 0.0, 2.0);
    }

    // The plot shows the file's notes: its legend swatch, and bars in the note colour behind the pitch.
    auto plot = juce::ImageFileFormat::loadFrom (juce::File (path ("tune.png")));
    ASSERT_TRUE (plot.isValid());
    EXPECT_EQ (plot.getPixelAt (plot.getWidth() - 400, 28).getARGB(), 0xff7be08cu);
    int barPixels = 0;
    for (int y = 60; y < plot.getHeight() - 60; ++y)
        for (int x = 100; x < plot.getWidth() - 50; x += 4)
        {
            const auto c = plot.getPixelAt (x, y);
            barPixels += c.getGreen() > c.getRed() + 20 && c.getGreen() > c.getBlue() + 10;
        }
    EXPECT_GT (barPixels, 2000);
    ASSERT_EQ (render ({ "--quiet", "--plot", "plain.png", "held.wav", "plain.wav" }).exitCode, 0);
    auto plain = juce::ImageFileFormat::loadFrom (juce::File (path ("plain.png")));
    EXPECT_NE (plain.getPixelAt (plain.getWidth() - 400, 28).getARGB(), 0xff7be08cu);

    ASSERT_TRUE (writeBytes (path ("chord.mid"), midiFileBytes (1, { { 50, 0, 3 }, { 78, 0, 3 } })));
    writeMono (path ("e4.wav"), TestSignals::voice (rate, detune (noteHz (4, 4), 30.0), 3.0));
    ASSERT_EQ (render ({ "--quiet", "--midi", "chord.mid", "--midi-mode", "allowed", "e4.wav", "allowed.wav" }).exitCode, 0);
    const auto allowed = readMono (path ("allowed.wav"));
    EXPECT_NEAR (centsAt (allowed, 0.8, 0.5, noteHz (6, 4)), 0.0, 2.0) << "F# is the nearest held pitch class";
    EXPECT_NEAR (centsAt (allowed, 2.2, 0.5, noteHz (4, 4)), 0.0, 2.0) << "with none held, the scale's E";
}

TEST_F (RenderExpression, MidiFilesItCannotFollowGetOneLineAndLeaveNothing)
{
    writeMono (path ("held.wav"), TestSignals::voice (rate, 240.0, 0.5));
    const auto good = midiFileBytes (1, { { 60, 0, 1 } });
    std::string type2 = good;
    type2[9] = 2;
    std::string trailing = good + "junk";
    std::string shortTrack = good.substr (0, good.size() - 3);
    std::string bigLength = good;
    bigLength[18] = '\x7f'; // the first track's length far beyond the file
    const struct
    {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        { "empty.mid", "", "not a standard MIDI file, or damaged" },
        { "text.mid", "C4 D4 E4\n", "not a standard MIDI file, or damaged" },
        { "header.mid", good.substr (0, 10), "not a standard MIDI file, or damaged" },
        { "trailing.mid", trailing, "not a standard MIDI file, or damaged" },
        { "short.mid", shortTrack, "not a standard MIDI file, or damaged" },
        { "length.mid", bigLength, "not a standard MIDI file, or damaged" },
        { "type2.mid", type2, "type 2 (independent sequences) is not supported; use type 0 or 1" },
        { "silent.mid", midiFileBytes (1, {}), "it holds no notes" },
    };
    for (const auto& c : cases)
        ASSERT_TRUE (writeBytes (path (c.name), c.bytes));
    ::mkdir (path ("folder.mid").c_str(), 0755);

    const auto before = namesIn (dir);
    const auto refused = [&] (const std::string& name, const std::string& why) {
        SCOPED_TRACE (name);
        const auto r = render ({ "--midi", name, "held.wav", "out.wav" });
        EXPECT_EQ (r.exitCode, 1);
        EXPECT_EQ (r.output, "velor-render: cannot read MIDI file '" + name + "': " + why + "\n");
        EXPECT_EQ (namesIn (dir), before);
    };
    for (const auto& c : cases)
        refused (c.name, c.why);
    refused ("folder.mid", "it is a folder");
    refused ("missing.mid", "no such file");

    // And a good one works, in either mode.
    ASSERT_TRUE (writeBytes (path ("good.mid"), good));
    EXPECT_EQ (render ({ "--quiet", "--midi", "good.mid", "--midi-mode", "allowed", "held.wav", "out.wav" }).exitCode, 0);
}

TEST_F (RenderExpression, TheFormantMethodKeepsTheTimingAndThePitchAndItsShiftActsOnlyInPreserve)
{
    // Each method's latency is removed: a click lands on its own sample in the output, whatever
    // the method and the voice type (in "Preserve" the latency depends on both).
    std::vector<float> click ((size_t) rate, 0.0f);
    constexpr size_t clickAt = 20000;
    click[clickAt] = 0.5f;
    writeMono (path ("click.wav"), click);
    const std::vector<std::string> methods[] = {
        { "--formant", "shift" },
        { "--formant", "preserve" },
        { "--formant", "preserve", "--voice", "soprano" },
        { "--formant", "PRESERVE", "--voice", "instrument", "--formant-shift", "-3.5" },
    };
    for (const auto& method : methods)
    {
        auto arguments = method;
        SCOPED_TRACE (testing::PrintToString (arguments));
        arguments.insert (arguments.end(), { "--quiet", "click.wav", "click-out.wav" });
        const auto r = render (arguments);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto out = readMono (path ("click-out.wav"));
        ASSERT_EQ (out.size(), click.size());
        const auto loudest = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ ((size_t) (loudest - out.begin()), clickAt);
        EXPECT_GT (std::abs (*loudest), 0.25f);
    }

    // 240 Hz with only G allowed goes down three and a half semitones to G3 in either method,
    // and the formant shift leaves the pitch where it is.
    writeMono (path ("held.wav"), TestSignals::voice (rate, 240.0, 2.0));
    const auto corrected = [&] (std::vector<std::string> arguments, const std::string& output) {
        arguments.insert (arguments.end(), { "--quiet", "--notes", "G", "held.wav", output });
        const auto r = render (arguments);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        const auto out = readMono (path (output));
        EXPECT_NEAR (centsAt (out, 1.0, 0.5, noteHz (7, 3)), 0.0, 2.0) << output;
        return out;
    };
    const auto shifted = corrected ({}, "shift.wav");
    const auto preserved = corrected ({ "--formant", "preserve" }, "preserve.wav");
    const auto brighter = corrected ({ "--formant", "preserve", "--formant-shift", "5" }, "brighter.wav");
    EXPECT_FALSE (preserved == shifted);
    EXPECT_FALSE (brighter == preserved) << "the formant shift moves the formants in \"Preserve\"";
    EXPECT_TRUE (corrected ({ "--formant-shift", "-12" }, "shift-moved.wav") == shifted) << "and nothing in \"Shift\"";
}
