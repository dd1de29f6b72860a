#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
struct Result
{
    int exitCode;
    juce::String output;
};

/** Runs velor-render in a folder, as a user would from a shell. */
Result runRender (const juce::File& folder, const juce::String& arguments)
{
    juce::ChildProcess process;
    const auto command = "cd '" + folder.getFullPathName() + "' && exec '" + juce::String (VELOR_RENDER_PATH) + "' " + arguments + " 2>&1";
    if (! process.start (juce::StringArray { "/bin/sh", "-c", command }))
        return { -1, "could not start" };
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

/** Writes a steady harmonic tone, detuned from A3 by some cents, in a format JUCE writes. */
void writeTone (const juce::File& file, juce::AudioFormat& format, double sampleRate, int channels, double seconds,
                double centsFromA3 = 30, int bits = 24)
{
    const double hz = 220.0 * std::pow (2.0, centsFromA3 / 1200.0);
    juce::AudioBuffer<float> buffer (channels, (int) (sampleRate * seconds));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        double v = 0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2 * juce::MathConstants<double>::pi * h * hz * t) / h;
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, (float) (0.25 * v));
    }
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned) channels, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

struct WavInfo
{
    double sampleRate = 0;
    int channels = 0, bits = 0;
    bool isFloat = false;
    juce::int64 length = 0;
};

WavInfo readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    return { reader->sampleRate, (int) reader->numChannels, (int) reader->bitsPerSample, reader->usesFloatingPointData, reader->lengthInSamples };
}

juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

struct RenderTool : testing::Test
{
    RenderTool()
    {
        juce::WavAudioFormat wav;
        writeTone (folder.getFile().getChildFile ("take.wav"), wav, 48000, 2, 1.5);
    }

    juce::File dir() const { return folder.getFile(); }

    juce::TemporaryFile folder;
    bool made = folder.getFile().createDirectory().wasOk();
};
} // namespace

TEST_F (RenderTool, RendersTheDemoWithPlotWhenGivenNoInput)
{
    const auto r = runRender (dir(), "--quiet");
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r.output, "");
    EXPECT_EQ (filesIn (dir()), juce::StringArray ({ "take.wav", "velor-demo-velor.png", "velor-demo-velor.wav", "velor-demo.wav" }));
    const auto before = readWav (dir().getChildFile ("velor-demo.wav"));
    const auto after = readWav (dir().getChildFile ("velor-demo-velor.wav"));
    EXPECT_EQ (after.length, before.length);
    EXPECT_GT (after.length, 44100 * 4);
    auto plot = juce::ImageFileFormat::loadFrom (dir().getChildFile ("velor-demo-velor.png"));
    EXPECT_GT (plot.getWidth(), 800);
}

TEST_F (RenderTool, CorrectsAFileKeepingItsRateAndChannels)
{
    const auto r = runRender (dir(), "take.wav");
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // The summary: how far input and output lie from the nearest allowed note (A in C major).
    EXPECT_TRUE (r.output.contains ("input 30.")) << r.output;
    const auto outputCents = r.output.fromFirstOccurrenceOf ("output ", false, false).getDoubleValue();
    EXPECT_LT (outputCents, 3.0) << r.output;

    const auto info = readWav (dir().getChildFile ("take-velor.wav"));
    EXPECT_EQ (info.sampleRate, 48000);
    EXPECT_EQ (info.channels, 2);
    EXPECT_EQ (info.bits, 32);
    EXPECT_TRUE (info.isFloat);
    EXPECT_EQ (info.length, 72000);
    EXPECT_EQ (filesIn (dir()), juce::StringArray ({ "take-velor.wav", "take.wav" })) << "no temporary file left behind";
}

TEST_F (RenderTool, KeyAndScaleSetTheAllowedNotes)
{
    // The take is A, 30 cents sharp. C# major has no A: the nearest allowed note is A#, 70 cents up.
    const auto r = runRender (dir(), "--key C# --scale major take.wav");
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("input 70.")) << r.output;
    const auto outputCents = r.output.fromFirstOccurrenceOf ("output ", false, false).getDoubleValue();
    EXPECT_LT (outputCents, 3.0) << r.output;
}

TEST_F (RenderTool, ReadsOtherFormatsAndWritesTheRequestedDepth)
{
    juce::FlacAudioFormat flac;
    juce::AiffAudioFormat aiff;
    writeTone (dir().getChildFile ("mono.flac"), flac, 96000, 1, 0.5);
    writeTone (dir().getChildFile ("low.aiff"), aiff, 8000, 1, 0.5, -20, 16);

    const struct { const char* args; const char* output; double rate; int channels, bits; } cases[] = {
        { "mono.flac", "mono-velor.wav", 96000, 1, 32 },
        { "--bits 16 low.aiff", "low-velor.wav", 8000, 1, 16 },
        { "--bits 24 --block 1 --voice instrument --retune 25 --key Bb --scale minor --notes C,D,Eb take.wav out.wav", "out.wav", 48000, 2, 24 },
        { "--notes none --scale chromatic take.wav none.wav", "none.wav", 48000, 2, 32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args);
        const auto r = runRender (dir(), c.args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto info = readWav (dir().getChildFile (c.output));
        EXPECT_EQ (info.sampleRate, c.rate);
        EXPECT_EQ (info.channels, c.channels);
        EXPECT_EQ (info.bits, c.bits);
    }
}

TEST_F (RenderTool, RefusesBadInputWithOneLineAndWritesNothing)
{
    juce::WavAudioFormat wav;
    writeTone (dir().getChildFile ("slow.wav"), wav, 4000, 1, 0.2);
    writeTone (dir().getChildFile ("surround.wav"), wav, 48000, 3, 0.2);
    dir().getChildFile ("notes.wav").replaceWithText ("these are not samples");
    dir().getChildFile ("folder.wav").createDirectory();

    const struct { const char* args; int exitCode; const char* message; } cases[] = {
        { "missing.wav", 1, "no such file" },
        { "notes.wav", 1, "not a WAV, AIFF or FLAC" },
        { "folder.wav", 1, "is a folder" },
        { "slow.wav", 1, "8 to 192 kHz" },
        { "surround.wav", 1, "3 channels" },
        { "take.wav take.wav", 2, "same file as INPUT" },
        { "take.wav ./take.wav", 2, "same file as INPUT" },
        { "take.wav out.flac", 2, "must be a .wav" },
        { "take.wav a.wav b.wav", 2, "too many" },
        { "--loud take.wav", 2, "unknown option --loud" },
        { "--voice tenor take.wav", 2, "invalid value 'tenor' for --voice" },
        { "--retune 101 take.wav", 2, "for --retune" },
        { "--retune fast take.wav", 2, "for --retune" },
        { "--retune", 2, "needs a value" },
        { "--key H take.wav", 2, "for --key" },
        { "--scale dorian take.wav", 2, "for --scale" },
        { "--notes C,X take.wav", 2, "for --notes" },
        { "--block 0 take.wav", 2, "for --block" },
        { "--bits 20 take.wav", 2, "for --bits" },
        { "--plot plot.jpg take.wav", 2, "for --plot" },
    };

    const auto before = filesIn (dir());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args);
        const auto r = runRender (dir(), c.args);
        EXPECT_EQ (r.exitCode, c.exitCode);
        EXPECT_TRUE (r.output.startsWith ("velor-render: ")) << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
        EXPECT_EQ (r.output.trimEnd().indexOfChar ('\n'), -1) << "one line";
        EXPECT_EQ (filesIn (dir()), before);
    }

    const auto help = runRender (dir(), "--help");
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.startsWith ("usage: velor-render"));
}
