// velor-render as a user meets it: the demo, real files in and out, the command line, and what
// happens to the user's files when things go wrong.
#include "RenderToolFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

using namespace RenderToolRun;

namespace
{
/** Writes a steady harmonic tone, detuned from A3 by some cents, in a format the framework writes. */
void writeTone (const std::string& path, juce::AudioFormat& format, double sampleRate, int channels, double seconds,
                double centsFromA3 = 30, int bits = 24, float amplitude = 0.25f)
{
    // The frequency moves by centsFromA3 / 1200 octaves from 220 Hz: the default 30 cents gives
    // about 223.8 Hz, and 1940 cents is 19 semitones up to E5 plus 40 cents, about 674.6 Hz.
    const double hz = 220.0 * std::pow (2.0, centsFromA3 / 1200.0);
    juce::AudioBuffer<float> buffer (channels, (int) (sampleRate * seconds));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        double v = 0;
        // Six harmonics at 1/h each; their sum peaks above 1, so amplitude 1.2 yields samples past
        // full scale.
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2 * juce::MathConstants<double>::pi * h * hz * t) / h;
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, (float) (amplitude * v));
    }
    const juce::File file (path);
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    // Once the writer exists it takes the stream over, so the stream is released only after the
    // check; if creation fails, the unique_ptr still deletes the stream and the ASSERT leaves the
    // function. The writer flushes and closes the file when it goes out of scope.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned) channels, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Everything stays zero when the file cannot be opened as WAV, so a failed read shows up as
// mismatched fields rather than a crash.
struct WavInfo
{
    double sampleRate = 0;
    int channels = 0, bits = 0;
    bool isFloat = false;
    juce::int64 length = 0;
    float peak = 0;
};

WavInfo readWav (const std::string& path)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (path).createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    WavInfo info { reader->sampleRate, (int) reader->numChannels, (int) reader->bitsPerSample, reader->usesFloatingPointData, reader->lengthInSamples };
    // The peak is measured only below ten million frames, so the hour-long test output is never
    // loaded whole; for larger files peak stays 0.
    if (reader->lengthInSamples < 10'000'000)
    {
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            info.peak = std::max (info.peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    }
    return info;
}

/** The samples of a WAV file, channel by channel. */
juce::AudioBuffer<float> readSamples (const std::string& path)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (path).createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    // Loads the whole file into memory, so it suits only short outputs; an unreadable file gives
    // an empty buffer.
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

/** Writes buffer as a 32-bit float WAV file. */
void writeWav (const std::string& path, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const juce::File file (path);
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned) buffer.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// rfind starting at position 0 can match only at the very start.
bool startsWith (const std::string& text, const std::string& start) { return text.rfind (start, 0) == 0; }

bool exists (const std::string& path)
{
    // lstat does not follow symbolic links, so a link counts as present even when its target is
    // gone.
    struct stat s;
    return ::lstat (path.c_str(), &s) == 0;
}
} // namespace

struct RenderTool : RenderToolFixture
{
    RenderTool()
    {
        juce::WavAudioFormat wav;
        // Every test starts with take.wav: 1.5 s of 48 kHz stereo at 24 bits, 30 cents above A3,
        // which is 72000 frames.
        writeTone (path ("take.wav"), wav, 48000, 2, 1.5);
    }
};

TEST_F (RenderTool, RendersTheDemoWithPlotWhenGivenNoInput)
{
    const auto r = render ({ "--quiet" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r.output, "");
    EXPECT_EQ (namesIn (dir), (std::vector<std::string> { "take.wav", "velor-demo-velor.png", "velor-demo-velor.wav", "velor-demo.wav" }));
    const auto before = readWav (path ("velor-demo.wav"));
    const auto after = readWav (path ("velor-demo-velor.wav"));
    // The render is exactly as long as the demo input, and both are over four seconds at 44.1 kHz.
    EXPECT_EQ (after.length, before.length);
    EXPECT_GT (after.length, 44100 * 4);
    auto plot = juce::ImageFileFormat::loadFrom (juce::File (path ("velor-demo-velor.png")));
    EXPECT_GT (plot.getWidth(), 800);

    // Elsewhere when asked; and from a folder that no longer exists, nowhere at all.
    ::mkdir (path ("demo").c_str(), 0755);
    EXPECT_EQ (render ({ "--quiet", "--demo-folder", "demo" }).exitCode, 0);
    EXPECT_EQ (namesIn (path ("demo")), (std::vector<std::string> { "velor-demo-velor.png", "velor-demo-velor.wav", "velor-demo.wav" }));

    ::mkdir (path ("gone").c_str(), 0755);
    // The render is given a folder descriptor whose folder is removed before the run, so it has a
    // current folder that no longer exists; it must fail with exit code 1 and must not fall back
    // to writing at the filesystem root.
    Options options;
    options.folderFd = ::open (path ("gone").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::rmdir (path ("gone").c_str());
    const auto gone = render ({ "--quiet" }, options);
    ::close (options.folderFd);
    EXPECT_EQ (gone.exitCode, 1);
    EXPECT_TRUE (startsWith (gone.output, "velor-render: cannot write OUTPUT 'velor-demo-velor.wav': the current folder is gone")) << gone.output;
    EXPECT_FALSE (exists ("/velor-demo.wav"));
}

TEST_F (RenderTool, CorrectsAFileKeepingItsRateAndChannels)
{
    // With no OUTPUT, the name is the input's with "-velor" before ".wav".
    const auto r = render ({ "take.wav" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // The summary: how far input and output lie from the nearest allowed note (A in C major).
    EXPECT_NE (r.output.find ("input 30."), std::string::npos) << r.output;
    // Reads the number after "output " in the summary; atof stops at the first character that
    // cannot belong to a number.
    const auto outputCents = std::atof (r.output.substr (r.output.find ("output ") + 7).c_str());
    EXPECT_LT (outputCents, 3.0) << r.output;

    const auto info = readWav (path ("take-velor.wav"));
    EXPECT_EQ (info.sampleRate, 48000);
    EXPECT_EQ (info.channels, 2);
    // The output is 32-bit float even though the input was 24-bit, at the input's rate, channels
    // and 72000 frames.
    EXPECT_EQ (info.bits, 32);
    EXPECT_TRUE (info.isFloat);
    EXPECT_EQ (info.length, 72000);
    EXPECT_EQ (namesIn (dir), (std::vector<std::string> { "take-velor.wav", "take.wav" })) << "no temporary file left behind";

    // The same render twice gives the same bytes.
    ASSERT_EQ (render ({ "--quiet", "take.wav", "again.wav" }).exitCode, 0);
    // Two runs of the same take must give identical bytes, so the render is deterministic.
    EXPECT_TRUE (readBytes (path ("again.wav")) == readBytes (path ("take-velor.wav")));
}

TEST_F (RenderTool, TheCorrectedTakeLinesUpWithItsInputSampleForSample)
{
    // Clicks near the start and on the very last sample, a held tone between: with no note to
    // correct to, the output is the input itself, at the same place and exactly as long.
    for (double rate : { 8000.0, 16000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channels");
            // Half a second plus 7 samples, so the length is not a round number of frames.
            const int length = (int) (rate * 0.5) + 7;
            juce::AudioBuffer<float> take (channels, length);
            take.clear();
            for (int ch = 0; ch < channels; ++ch)
            {
                // The tone fills only the second quarter, so the first and last eighths searched
                // below hold nothing louder than the clicks at sample 3 and on the last sample.
                for (int i = length / 4; i < length / 2; ++i)
                    take.setSample (ch, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
                take.setSample (ch, 3, 0.5f);
                take.setSample (ch, length - 1, -0.5f);
            }
            writeWav (path ("clicks.wav"), take, rate);
            const auto r = render ({ "--quiet", "--notes", "none", "clicks.wav", "out.wav" });
            ASSERT_EQ (r.exitCode, 0) << r.output;

            const auto out = readSamples (path ("out.wav"));
            ASSERT_EQ (out.getNumSamples(), length);
            ASSERT_EQ (out.getNumChannels(), channels);
            for (int ch = 0; ch < channels; ++ch)
            {
                const float* o = out.getReadPointer (ch);
                const auto loudestIn = [o] (int from, int to) {
                    return (int) (std::max_element (o + from, o + to, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - o);
                };
                EXPECT_EQ (loudestIn (0, length / 8), 3);
                EXPECT_EQ (loudestIn (length * 7 / 8, length), length - 1);
                // At 44.1 and 48 kHz every sample must match to 1e-6; at the other rates only the
                // click positions are checked.
                if (rate == 44100.0 || rate == 48000.0)
                    for (int i = 0; i < length; ++i)
                        ASSERT_NEAR (o[i], take.getSample (ch, i), 1.0e-6f) << i << ": the core's own rate passes the input unchanged";
            }
        }
}

TEST_F (RenderTool, CorrectsTheHighestNotesAtLowRates)
{
    // Soprano E5, 40 cents sharp, at 16 kHz: the shortest periods of the high voices.
    juce::WavAudioFormat wav;
    writeTone (path ("high.wav"), wav, 16000, 1, 1.5, 1940);
    const auto r = render ({ "--voice", "soprano", "high.wav" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // The summary reports the file's own rate, here "at 16.0 kHz", and the input's 40 cents.
    EXPECT_NE (r.output.find ("at 16.0 kHz"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("input 40."), std::string::npos) << r.output;
    const auto outputCents = std::atof (r.output.substr (r.output.find ("output ") + 7).c_str());
    EXPECT_LT (outputCents, 3.0) << r.output;
}

TEST_F (RenderTool, KeyAndScaleSetTheAllowedNotes)
{
    // The take is A, 30 cents sharp. C# major has no A: the nearest allowed note is A#, 70 cents up.
    const auto r = render ({ "--key", "C#", "--scale", "major", "take.wav" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_NE (r.output.find ("input 70."), std::string::npos) << r.output;
    const auto outputCents = std::atof (r.output.substr (r.output.find ("output ") + 7).c_str());
    EXPECT_LT (outputCents, 3.0) << r.output;
}

TEST_F (RenderTool, ReadsOtherFormatsAndWritesTheRequestedDepth)
{
    juce::FlacAudioFormat flac;
    juce::AiffAudioFormat aiff;
    writeTone (path ("mono.flac"), flac, 96000, 1, 0.5);
    writeTone (path ("low.aiff"), aiff, 8000, 1, 0.5, -20, 16);

    const struct
    {
        std::vector<std::string> args;
        const char* output;
        double rate;
        int channels, bits;
    } cases[] = {
        { { "mono.flac" }, "mono-velor.wav", 96000, 1, 32 },
        { { "--bits", "16", "low.aiff" }, "low-velor.wav", 8000, 1, 16 },
        { { "--bits=24", "--block", "1", "--voice", "instrument", "--retune", "25", "--key", "Bb", "--scale", "minor", "--notes", "C,D,Eb",
            "take.wav", "out.wav" },
          "out.wav", 48000, 2, 24 },
        { { "--notes", "none", "--scale", "chromatic", "take.wav", "none.wav" }, "none.wav", 48000, 2, 32 },
        { { "--retune", "12.5", "-q", "--", "take.wav", "-dash.wav" }, "-dash.wav", 48000, 2, 32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        // FLAC and AIFF inputs are read, and each output keeps its input's rate and channels; the
        // depth defaults to 32 and otherwise follows --bits.
        const auto r = render (c.args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto info = readWav (path (c.output));
        EXPECT_EQ (info.sampleRate, c.rate);
        EXPECT_EQ (info.channels, c.channels);
        EXPECT_EQ (info.bits, c.bits);
    }
}

TEST_F (RenderTool, RefusesCommandLinesItCannotFollowWithOneLine)
{
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        { { "take.wav", "out.flac" }, "OUTPUT must be a .wav file" },
        { { "take.wav", "a.wav", "b.wav" }, "too many file names" },
        { { "--loud", "take.wav" }, "The following argument was not expected: --loud" },
        { { "--voice", "tenor", "take.wav" }, "invalid value 'tenor' for --voice" },
        { { "--retune", "101", "take.wav" }, "invalid value '101' for --retune" },
        { { "--retune", "fast", "take.wav" }, "invalid value 'fast' for --retune" },
        { { "--retune", ".", "take.wav" }, "invalid value '.' for --retune" },
        { { "--retune", "1.2.3", "take.wav" }, "invalid value '1.2.3' for --retune" },
        { { "--retune", "12.34", "take.wav" }, "invalid value '12.34' for --retune" },
        { { "--retune", "-5", "take.wav" }, "invalid value '-5' for --retune" },
        { { "--retune", "1e1", "take.wav" }, "invalid value '1e1' for --retune" },
        { { "--retune", "nan", "take.wav" }, "invalid value 'nan' for --retune" },
        { { "--retune", "5", "--retune", "6", "take.wav" }, "--retune: At Most 1 required" },
        { { "--retune" }, "--retune: 1 required" },
        { { "--key", "H", "take.wav" }, "invalid value 'H' for --key" },
        { { "--scale", "dorian", "take.wav" }, "invalid value 'dorian' for --scale" },
        { { "--notes", "C,X", "take.wav" }, "invalid value 'C,X' for --notes" },
        { { "--notes", "", "take.wav" }, "invalid value '' for --notes" },
        { { "--notes", "C,,D", "take.wav" }, "invalid value 'C,,D' for --notes" },
        { { "--block", "0", "take.wav" }, "invalid value '0' for --block" },
        { { "--block", "4294967808", "take.wav" }, "invalid value '4294967808' for --block" },
        { { "--block", "512x", "take.wav" }, "invalid value '512x' for --block" },
        { { "--block", "+512", "take.wav" }, "invalid value '+512' for --block" },
        { { "--block", " 512", "take.wav" }, "invalid value ' 512' for --block" },
        { { "--block", "0x200", "take.wav" }, "invalid value '0x200' for --block" },
        { { "--bits", "20", "take.wav" }, "invalid value '20' for --bits" },
        { { "--bits", "16.0", "take.wav" }, "invalid value '16.0' for --bits" },
        { { "--plot", "plot.jpg", "take.wav" }, "invalid value 'plot.jpg' for --plot" },
        { { "--voice", "x\x1b[2J\xff", "take.wav" }, "invalid value 'x\\x1B[2J\\xFF' for --voice" },
        { { "--a4", "399.9", "take.wav" }, "invalid value '399.9' for --a4" },
        { { "--a4", "480.1", "take.wav" }, "invalid value '480.1' for --a4" },
        { { "--a4", "442.25", "take.wav" }, "invalid value '442.25' for --a4" },
        { { "--a4", "A", "take.wav" }, "invalid value 'A' for --a4" },
        { { "--hold", "50.1", "take.wav" }, "invalid value '50.1' for --hold" },
        { { "--hold", "-1", "take.wav" }, "invalid value '-1' for --hold" },
        { { "--amount", "100.1", "take.wav" }, "invalid value '100.1' for --amount" },
        { { "--amount", "50%", "take.wav" }, "invalid value '50%' for --amount" },
        { { "--humanize", "1000", "take.wav" }, "invalid value '1000' for --humanize" },
        { { "--humanize", "", "take.wav" }, "invalid value '' for --humanize" },
        { { "--midi", "", "take.wav" }, "invalid value '' for --midi" },
        { { "--midi", "tune.mid", "--midi-mode", "loose", "take.wav" }, "invalid value 'loose' for --midi-mode" },
        { { "--midi-mode", "exact", "take.wav" }, "--midi-mode needs --midi FILE.mid" },
        { { "--formant", "keep", "take.wav" }, "invalid value 'keep' for --formant" },
        { { "--formant-shift", "12.1", "take.wav" }, "invalid value '12.1' for --formant-shift" },
        { { "--formant-shift=-13", "take.wav" }, "invalid value '-13' for --formant-shift" },
        { { "--formant-shift", "1.25", "take.wav" }, "invalid value '1.25' for --formant-shift" },
        { { "--formant-shift", "+-1", "take.wav" }, "invalid value '+-1' for --formant-shift" },
        { { "--formant-shift", "-", "take.wav" }, "invalid value '-' for --formant-shift" },
    };

    // Every refusal must leave the folder listing as it was; values such as '12.34', '442.25' and
    // '1.25' are refused while "--retune 12.5" and "--formant-shift -3.5" are accepted in other
    // tests.
    const auto before = namesIn (dir);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto r = render (c.args);
        // Command-line refusals exit with code 2, and the message must fill exactly one line after
        // the "velor-render: " prefix.
        EXPECT_EQ (r.exitCode, 2);
        EXPECT_TRUE (startsWith (r.output, std::string ("velor-render: ") + c.message)) << r.output;
        // Counting newlines ensures that the control bytes in the --voice case are escaped rather
        // than printed.
        EXPECT_EQ (std::count (r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
        EXPECT_EQ (namesIn (dir), before);
    }

    const auto help = render ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (startsWith (help.output, "usage: velor-render"));
}

TEST_F (RenderTool, NeverWritesOverItsInputHoweverTheOutputReachesIt)
{
    ::mkdir (path ("out").c_str(), 0755);
    ::symlink ("..", path ("out/back").c_str());
    ::symlink ("take.wav", path ("link2.wav").c_str());
    ::symlink ("link2.wav", path ("link1.wav").c_str());
    ::link (path ("take.wav").c_str(), path ("hard.wav").c_str());
    ::symlink ("take.wav", path ("take.png").c_str());
    // The input's bytes are kept so each case can prove take.wav was never touched.
    const auto input = readBytes (path ("take.wav"));

    // The output reaches the input by the same name, through "./", through a symlinked folder
    // leading back up, through a chain of two symlinks, through a hard link, and, in the last
    // case, the plot path is a symlink to the input.
    const std::vector<std::string> cases[] = {
        { "take.wav", "take.wav" },
        { "take.wav", "./take.wav" },
        { "take.wav", "out/back/take.wav" },
        { "out/back/take.wav", "take.wav" },
        { "take.wav", "link1.wav" },
        { "link1.wav", "hard.wav" },
        { "--plot", "take.png", "take.wav", "out/new.wav" },
    };
    const auto before = namesIn (dir);
    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.back());
        const auto r = render (args);
        EXPECT_EQ (r.exitCode, 2);
        EXPECT_NE (r.output.find ("is the same file as INPUT; VELOR never overwrites its input"), std::string::npos) << r.output;
        EXPECT_TRUE (readBytes (path ("take.wav")) == input);
        EXPECT_EQ (namesIn (dir), before);
        // Nothing may be created inside out either; only the "back" link stays.
        EXPECT_EQ (namesIn (path ("out")), std::vector<std::string> { "back" });
    }
}

TEST_F (RenderTool, WritesEverythingOrNothing)
{
    ::mkdir (path ("plot.png").c_str(), 0755);
    writeBytes (path ("kept.wav"), "an earlier render");
    writeBytes (path ("locked.wav"), "a render the user protected");
    ::chmod (path ("locked.wav").c_str(), 0444);
    writeBytes (path ("damaged.wav"), "RIFF....WAVEfmt ");

    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        { { "--plot", "missing/plot.png", "take.wav", "new.wav" }, "cannot write the plot 'missing/plot.png': the folder 'missing' does not exist" },
        { { "--plot", "plot.png", "take.wav", "new.wav" }, "cannot write the plot 'plot.png': it is a folder" },
        { { "take.wav", "locked.wav" }, "cannot write OUTPUT 'locked.wav': it is write-protected" },
        { { "take.wav", "missing/new.wav" }, "cannot write OUTPUT 'missing/new.wav': the folder 'missing' does not exist" },
        { { "take.wav", "new.wav/" }, "OUTPUT must be a .wav file" },
        { { "damaged.wav", "kept.wav" }, "'damaged.wav' is damaged" },
    };
    const auto before = namesIn (dir);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto r = render (c.args);
        // Only a nonzero exit is required here, since these failures do not all share one code.
        EXPECT_NE (r.exitCode, 0);
        EXPECT_TRUE (startsWith (r.output, std::string ("velor-render: ") + c.message)) << r.output;
        EXPECT_EQ (namesIn (dir), before);
        EXPECT_EQ (readBytes (path ("kept.wav")), "an earlier render");
        EXPECT_EQ (readBytes (path ("locked.wav")), "a render the user protected");
        EXPECT_TRUE (namesIn (path ("plot.png")).empty());
    }

    // On success an existing output is replaced, keeping its permissions.
    ::chmod (path ("kept.wav").c_str(), 0640);
    ASSERT_EQ (render ({ "--quiet", "take.wav", "kept.wav" }).exitCode, 0);
    // A successful render replaces kept.wav with the 72000-frame take, and the 0640 mode set just
    // before survives the replacement.
    EXPECT_EQ (readWav (path ("kept.wav")).length, 72000);
    struct stat kept;
    ::stat (path ("kept.wav").c_str(), &kept);
    EXPECT_EQ (kept.st_mode & 0777, 0640u);
}

TEST_F (RenderTool, AFullDiskFailsTheRunAndLeavesNothing)
{
    ::mkdir (path ("out").c_str(), 0755);
    juce::WavAudioFormat wav;
    writeTone (path ("short.wav"), wav, 48000, 1, 0.1);
    const std::vector<std::string> args { "--quiet", "--plot", "out/short.png", "short.wav", "out/short.wav" };
    ASSERT_EQ (render (args).exitCode, 0);
    // A successful run first measures both files; the WAV is 0.1 s of mono 48 kHz 32-bit, 4800
    // frames at 4 bytes, about 19 KB.
    const auto wavSize = (long) readBytes (path ("out/short.wav")).size();
    const auto pngSize = (long) readBytes (path ("out/short.png")).size();
    ASSERT_LT (wavSize, 32 * 1024) << "small enough to fit in one buffer";
    ::unlink (path ("out/short.wav").c_str());
    ::unlink (path ("out/short.png").c_str());

    // Room for neither, for the smaller of the two only, for all but the last byte of the WAV.
    for (const long limit : { std::min (wavSize, pngSize) / 2, (wavSize + pngSize) / 2, wavSize - 1 })
    {
        SCOPED_TRACE (limit);
        Options options;
        options.fileSizeLimit = limit;
        // Each run uses a size limit from the three cases above and must fail with exit code 1,
        // leaving out empty: no partial WAV, plot or temporary file.
        const auto r = render (args, options);
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (startsWith (r.output, "velor-render: cannot write ")) << r.output;
        EXPECT_EQ (namesIn (path ("out")), std::vector<std::string> {});
    }
}

TEST_F (RenderTool, AnInterruptedRenderLeavesNothingBehind)
{
    juce::WavAudioFormat wav;
    // A 30 s tone, rendered with 16-frame blocks, gives the run time to be caught in the middle.
    writeTone (path ("long.wav"), wav, 48000, 1, 30.0);
    ::mkdir (path ("out").c_str(), 0755);
    writeBytes (path ("out/earlier.wav"), "an earlier render");

    for (const int signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signal);
        Options options;
        bool sawTemporaryFile = false;
        // The callback gets the render's process id and polls out every 10 ms, up to 3000 times,
        // for a ".velor-" file over 100000 bytes; it then sends the signal whether or not the file
        // showed up.
        options.whileRunning = [&] (pid_t pid) {
            // Wait until the render is under way, with its temporary file growing.
            for (int i = 0; i < 3000 && ! sawTemporaryFile; ++i)
            {
                for (const auto& name : namesIn (path ("out")))
                    if (startsWith (name, ".velor-") && readBytes (path ("out/" + name)).size() > 100000)
                        sawTemporaryFile = true;
                ::usleep (10000);
            }
            ::kill (pid, signal);
        };
        // Small blocks make the render long enough to be caught in the middle.
        const auto r = render ({ "--block", "16", "long.wav", "out/earlier.wav" }, options);
        EXPECT_TRUE (sawTemporaryFile);
        // The run must end by the very signal it was sent, after reporting that nothing was
        // written or replaced.
        EXPECT_EQ (r.signal, signal) << r.output;
        EXPECT_NE (r.output.find ("interrupted; no file was written or replaced"), std::string::npos) << r.output;
        // The temporary file is gone, and the earlier render is still the same file with the same
        // bytes.
        EXPECT_EQ (namesIn (path ("out")), std::vector<std::string> { "earlier.wav" });
        EXPECT_EQ (readBytes (path ("out/earlier.wav")), "an earlier render");
    }
}

TEST_F (RenderTool, SaysHowManySamplesWereLimitedAtFullScale)
{
    juce::WavAudioFormat wav;
    // At amplitude 1.2 the 32-bit float input really does peak above 1.3, so the render has
    // samples to limit.
    writeTone (path ("loud.wav"), wav, 48000, 1, 1.0, 30, 32, 1.2f);
    ASSERT_GT (readWav (path ("loud.wav")).peak, 1.3f);

    for (const auto* bits : { "32", "16" })
    {
        SCOPED_TRACE (bits);
        const auto r = render ({ "--quiet", "--bits", bits, "loud.wav", "out.wav" });
        EXPECT_EQ (r.exitCode, 0);
        EXPECT_TRUE (startsWith (r.output, "velor-render: warning: ")) << r.output;
        // Reads the count just after the warning prefix; the min keeps substr in range if the
        // output is shorter than the prefix.
        const long count = std::atol (r.output.substr (std::min (r.output.size(), std::string ("velor-render: warning: ").size())).c_str());
        EXPECT_GT (count, 1000) << r.output;
        EXPECT_NE (r.output.find ("samples of 'out.wav' reached full scale and were limited (the input peaks at +"), std::string::npos);
        // At either depth the written peak stays at or below full scale.
        EXPECT_LE (readWav (path ("out.wav")).peak, 1.0f);
    }
    EXPECT_EQ (render ({ "--quiet", "take.wav", "quiet.wav" }).output, "") << "nothing limited, nothing said";
}

TEST_F (RenderTool, FileNamesPassThroughByteForByteAndShowEscaped)
{
    // A name with bytes that are not valid UTF-8 and a control byte must be passed through
    // unchanged, and shown with \xFF-style escapes.
    const std::string odd = "t\xff\xfe\x01.wav";
    ::rename (path ("take.wav").c_str(), path (odd).c_str());
    const auto r = render ({ odd });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (exists (path ("t\xff\xfe\x01-velor.wav")));
    EXPECT_NE (r.output.find ("-> 't\\xFF\\xFE\\x01-velor.wav'"), std::string::npos) << r.output;

    const auto missing = render ({ "\xc3\xa9t\xc3\xa9\xff.wav" });
    // The valid UTF-8 é is printed as is, and only the stray 0xFF byte is escaped.
    EXPECT_TRUE (startsWith (missing.output, "velor-render: cannot read '\xc3\xa9t\xc3\xa9\\xFF.wav': no such file")) << missing.output;

    // As long a name as the folder takes: the temporary file must not make it longer.
    const std::string longest = std::string (251, 'n') + ".wav";
    const auto longRun = render ({ "--quiet", odd, longest });
    EXPECT_EQ (longRun.exitCode, 0) << longRun.output;
    EXPECT_TRUE (exists (path (longest)));
    const auto tooLong = render ({ "--quiet", odd, "n" + longest });
    EXPECT_EQ (tooLong.exitCode, 1);
    EXPECT_TRUE (startsWith (tooLong.output, "velor-render: cannot write OUTPUT")) << tooLong.output;
}

TEST_F (RenderTool, StreamsAnHourOfStereo96kHzInFlatMemory)
{
    // 16-bit stereo at 96 kHz: 1.38 GB each way, written here and removed at the end.
    constexpr uint32_t rate = 96000;
    // 96000 * 3600 = 345,600,000 frames of 16-bit stereo at 4 bytes each, 1,382,400,000 bytes of
    // audio.
    constexpr uint64_t frames = (uint64_t) rate * 3600;
    const uint64_t dataBytes = frames * 4;
    {
        const int fd = ::open (path ("hour.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE (fd, 0);
        std::string header = riff (chunk ("fmt ", wavFormat (2, rate, 16)) + chunk ("data", "", false, (int64_t) dataBytes));
        // The data is written after the header, so the RIFF size field at byte 4 is rewritten to
        // cover the header past its first 8 bytes plus all of dataBytes.
        header.replace (4, 4, le32 ((uint32_t) (header.size() - 8 + dataBytes)));
        // A sung-like tone 30 cents off, one period of 300 frames repeated.
        std::string period;
        for (int i = 0; i < 300; ++i)
        {
            // A 300-frame period at 96 kHz gives 320 Hz at amplitude 8000; casting through int16
            // and uint16 keeps the two's-complement bits for le16. Each frame writes the same
            // sample to both channels, 4 bytes, matching dataBytes.
            const auto s = (uint32_t) (uint16_t) (int16_t) std::lround (8000 * std::sin (2 * juce::MathConstants<double>::pi * i / 300.0));
            period += le16 (s) + le16 (s);
        }
        std::string buffer;
        // The buffer is whole periods of 1200 bytes, 874 of them or 1,048,800 bytes, so
        // back-to-back writes continue the waveform without a break.
        while (buffer.size() < (1u << 20))
            buffer += period;
        ASSERT_EQ (::write (fd, header.data(), header.size()), (ssize_t) header.size());
        for (uint64_t written = 0; written < dataBytes;)
        {
            // The last write is cut to the bytes still owed, so the file is exactly header plus
            // dataBytes.
            const auto n = (size_t) std::min<uint64_t> (buffer.size(), dataBytes - written);
            ASSERT_EQ (::write (fd, buffer.data(), n), (ssize_t) n);
            written += n;
        }
        ASSERT_EQ (::close (fd), 0);
    }

    const auto r = render ({ "--bits", "16", "hour.wav", "hour-out.wav" });
    ::unlink (path ("hour.wav").c_str());
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (startsWith (r.output, "VELOR: 3600.0 s at 96.0 kHz")) << r.output;
    // Peak resident memory must stay under 100 MiB while 1.38 GB passes through each way.
    EXPECT_LT (r.maxResidentKb, 100 * 1024) << "peak resident memory in KiB";
    const auto info = readWav (path ("hour-out.wav"));
    // Every one of the 345.6 million frames must come out.
    EXPECT_EQ (info.length, (juce::int64) frames);
    EXPECT_EQ (info.channels, 2);
    ::unlink (path ("hour-out.wav").c_str());
    std::cout << "[ measured ] an hour of stereo 96 kHz: peak resident memory " << r.maxResidentKb / 1024 << " MiB; " << r.output;
}
