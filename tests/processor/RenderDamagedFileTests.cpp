// Damaged and hostile input files, built byte by byte: each must end in a one-line error and a
// non-zero exit, or in exactly the render of the intact file, and never leave anything behind
// or touch the input.
#include "RenderToolFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace RenderToolRun;

namespace
{
// Every case below is built at 48 kHz.
constexpr uint32_t rate = 48000;
// Half a second of little-endian mono 16-bit tone, shared by the intact files and most damaged
// ones.
const std::string samples = toneSamples16 (rate, 0.5);
const std::string format16 = chunk ("fmt ", wavFormat (1, rate, 16));
const std::string intactWav = riff (format16 + chunk ("data", samples));

// Swaps each byte pair to turn the little-endian samples into AIFF's big-endian order; an odd
// trailing byte would stay in place.
std::string bigEndian16 (const std::string& little)
{
    std::string big = little;
    for (size_t i = 0; i + 1 < big.size(); i += 2)
        std::swap (big[i], big[i + 1]);
    return big;
}

/** The same 16-bit samples as FLAC, written by the framework's encoder. */
std::string flacOf (const std::string& little)
{
    // Each pair of bytes is read as a signed 16-bit sample and multiplied by 65536, which moves it
    // into the high half of an int for the writer. For example, bytes 0x34 0x12 give 0x1234 and
    // then 0x12340000, while 0xff 0xff gives -1 and then -65536.
    std::vector<int> left;
    for (size_t i = 0; i + 1 < little.size(); i += 2)
        left.push_back ((int) (int16_t) ((uint8_t) little[i] | (uint8_t) little[i + 1] << 8) * 65536);
    juce::MemoryBlock block;
    {
        // The writer takes the stream. The inner scope destroys the writer so the encoder finishes
        // before block is read below.
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (stream, rate, 1, 16, {}, 0));
        const int* channels[] = { left.data(), nullptr };
        writer->write (channels, (int) left.size());
    }
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** FLAC with the 36-bit total-samples field of its stream information replaced. */
std::string withTotalSamples (std::string flac, uint64_t total)
{
    // "fLaC", the block header, then 10 bytes before rate, channels, depth and total.
    uint64_t packed = 0;
    // Offset 18 is the four bytes of "fLaC", four of the block header, then ten more. The eight
    // bytes from there hold rate, channels and depth in their top 28 bits and the total in the low
    // 36. They are packed big-endian, the low 36 bits are swapped for total, and the result is
    // written back from byte 25 down. FLAC takes a total of 0 to mean the length is not stated.
    for (int i = 18; i < 26; ++i)
        packed = packed << 8 | (uint8_t) flac[(size_t) i];
    packed = (packed & ~0xfffffffffull) | (total & 0xfffffffffull);
    for (int i = 25; i >= 18; --i, packed >>= 8)
        flac[(size_t) i] = (char) (packed & 0xff);
    return flac;
}

// Repeats the list and writes each float's bits as four little-endian bytes. For example, ({ 0.1f,
// NAN, -0.2f }, 1000) gives 3000 samples with the first NaN at sample 1, which at 48 kHz reports
// as 0.000 s.
std::string floatSamples (std::initializer_list<float> values, size_t repeat)
{
    std::string bytes;
    for (size_t r = 0; r < repeat; ++r)
        for (float v : values)
        {
            uint32_t bits;
            std::memcpy (&bits, &v, 4);
            bytes += le32 (bits);
        }
    return bytes;
}

/** The samples of a rendered file. */
std::vector<float> decoded (const std::string& path)
{
    // Returns only the first channel, and an empty vector for an unreadable file, so renders are
    // compared by sample values rather than by bytes.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (juce::File (path).createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
}

struct Case
{
    const char* what;
    std::string name;
    std::string bytes;
    // 0 means the file must render; any other value is the exit code the refusal must give.
    int exitCode;
    /** The message after "velor-render: " and the file's name, or for a render, the intact
        file whose render the result must equal ("wav" or "flac"). */
    std::string expected;
};

std::vector<Case> damagedFiles()
{
    const auto flac = flacOf (samples);
    const auto aiffCommon16 = chunk ("COMM", aiffCommon (1, (uint32_t) (samples.size() / 2), 16, rate), true);
    const auto bigSamples = bigEndian16 (samples);
    // An RF64 size chunk holding a RIFF size of 0, the given data size, a sample count of half
    // that (mono 16-bit) and an empty table.
    const auto ds64 = [&] (uint64_t dataSize) { return chunk ("ds64", le64 (0) + le64 (dataSize) + le64 (dataSize / 2) + le32 (0)); };
    // A LIST chunk with an odd five-byte body, one with its pad byte and one without, for the
    // sound and damaged odd-chunk cases.
    const auto odd = chunk ("LIST", "INFOx", false, -1, true);
    const auto oddUnpadded = chunk ("LIST", "INFOx", false, -1, false);
    // A format chunk with tag 2, which the tool must name as compressed format 0x0002.
    const std::string adpcmFormat = le16 (2) + le16 (1) + le32 (rate) + le32 (rate) + le16 (256) + le16 (4) + le16 (0);
    // An extensible format chunk (tag 0xfffe, 22 extra bytes) for mono 16-bit at 48 kHz; it must
    // render exactly like the plain PCM file.
    const std::string extensible = le16 (0xfffe) + le16 (1) + le32 (rate) + le32 (rate * 2) + le16 (2) + le16 (16) + le16 (22)
                                   + le16 (16) + le32 (4) + le16 (1)
                                   + std::string ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    // Sixteen bytes at the middle of the FLAC are XORed with 0x5a, which damages frame data while
    // leaving the header intact.
    std::string corruptFlac = flac;
    for (size_t i = corruptFlac.size() / 2; i < corruptFlac.size() / 2 + 16; ++i)
        corruptFlac[i] = (char) (corruptFlac[i] ^ 0x5a);

    // Each expected text is checked as a prefix right after the quoted name, so a shorter text
    // such as " is damaged" accepts any longer reason.
    return {
        // Lying lengths.
        { "data size 0xFFFFFFFF", "a.wav", riff (format16 + chunk ("data", samples, false, 0xffffffff)), 1, " is truncated or damaged" },
        { "RF64 data size from ds64 past the end", "a.wav", riff (ds64 (0xffffffffffull) + format16 + chunk ("data", samples, false, 0xffffffff), "RF64"), 1,
          " is truncated or damaged" },
        { "RF64 without ds64", "a.wav", riff (format16 + chunk ("data", samples, false, 0xffffffff), "RF64"), 1, " is damaged: its first chunk is not a valid ds64" },
        { "AIFF frame count 0x80000000", "a.aiff", form (chunk ("COMM", aiffCommon (1, 0x80000000u, 16, rate), true) + soundData (bigSamples)), 1,
          " is truncated or damaged" },
        { "AIFF frame count 0xFFFFFFFF", "a.aiff", form (chunk ("COMM", aiffCommon (1, 0xffffffffu, 16, rate), true) + soundData (bigSamples)), 1,
          " is truncated or damaged" },
        { "FLAC total samples far beyond the stream", "a.flac", withTotalSamples (flac, 0xfffffffffull), 1, " is truncated or damaged" },
        // Sample formats that cannot be decoded exactly.
        { "AIFF with 0-bit samples and no sound chunk", "a.aiff", form (chunk ("COMM", aiffCommon (1, 100, 0, rate), true)), 1,
          " is damaged: it declares 0-bit samples" },
        { "AIFF with 4-bit samples and no sound chunk", "a.aiff", form (chunk ("COMM", aiffCommon (1, 100, 4, rate), true)), 1,
          " stores 4-bit samples, which VELOR cannot read exactly" },
        { "AIFF with 12-bit samples", "a.aiff", form (chunk ("COMM", aiffCommon (1, (uint32_t) (samples.size() / 2), 12, rate), true) + soundData (bigSamples)), 1,
          " stores 12-bit samples" },
        { "WAV with 7-bit samples", "a.wav", riff (chunk ("fmt ", wavFormat (1, rate, 7)) + chunk ("data", samples)), 1, " stores 7-bit samples" },
        { "WAV with 12-bit samples", "a.wav", riff (chunk ("fmt ", wavFormat (1, rate, 12)) + chunk ("data", samples)), 1, " stores 12-bit samples" },
        { "compressed WAV", "a.wav", riff (chunk ("fmt ", adpcmFormat) + chunk ("data", samples)), 1, " stores compressed audio (WAV format 0x0002)" },
        { "compressed AIFF-C", "a.aiff", form (chunk ("COMM", aiffCommon (1, 100, 16, rate) + "ima4" + std::string (2, '\0'), true) + soundData (bigSamples), "AIFC"), 1,
          " stores compressed audio (AIFF-C 'ima4')" },
        { "block alignment that does not fit the samples", "a.wav", riff (chunk ("fmt ", wavFormat (1, rate, 16, 1, 4)) + chunk ("data", samples)), 1,
          " is damaged: its block alignment" },
        { "float WAV holding a NaN", "a.wav", riff (chunk ("fmt ", wavFormat (1, rate, 32, 3)) + chunk ("data", floatSamples ({ 0.1f, NAN, -0.2f }, 1000))), 1,
          " is damaged: it holds a sample that is not a number at 0.000 s" },
        { "three channels", "a.wav", riff (chunk ("fmt ", wavFormat (3, rate, 16)) + chunk ("data", samples.substr (0, 6000))), 1, " has 3 channels" },
        { "4 kHz", "a.wav", riff (chunk ("fmt ", wavFormat (1, 4000, 16)) + chunk ("data", samples)), 1, " is at 4000 Hz" },
        // Broken structure.
        { "no data chunk", "a.wav", riff (format16 + chunk ("LIST", "INFO")), 1, " is damaged: it has no audio data chunk" },
        { "data chunk before the format chunk", "a.wav", riff (chunk ("data", samples) + format16), 1, " is damaged: its audio data comes before its format chunk" },
        { "odd chunk without its pad byte", "a.wav", riff (format16 + oddUnpadded + chunk ("data", samples)), 1,
          " is damaged: chunk 'LIST' has an odd length and no pad byte" },
        { "chunk size past the end of the file", "a.wav", riff (format16 + chunk ("LIST", "INFO", false, 0x7fffffff) + chunk ("data", samples)), 1,
          " is damaged: chunk 'LIST' runs past the end of the file" },
        { "audio ending inside a frame", "a.wav", riff (chunk ("fmt ", wavFormat (2, rate, 16)) + chunk ("data", samples.substr (0, 1002))), 1,
          " is damaged: its audio data ends in the middle of a sample frame" },
        { "truncated WAV", "a.wav", intactWav.substr (0, intactWav.size() / 2), 1, " is truncated or damaged" },
        { "truncated FLAC", "a.flac", flac.substr (0, flac.size() * 2 / 3), 1, " is damaged: the decoder stopped" },
        { "FLAC with damaged frames", "a.flac", corruptFlac, 1, " is damaged" },
        { "AIFF without a sound chunk", "a.aiff", form (aiffCommon16), 1, " is damaged: it has no sound data chunk" },
        { "header cut short", "a.wav", intactWav.substr (0, 30), 1, " is damaged" },
        { "no audio at all", "a.wav", riff (format16 + chunk ("data", "")), 1, " holds no audio" },
        { "empty file", "a.wav", "", 1, " is empty" },
        { "text", "a.wav", "these are not samples, just words", 1, " is not a WAV, RF64, AIFF or FLAC file" },
        // Unusual but sound: rendered exactly like the intact file.
        { "odd chunk with its pad byte", "a.wav", riff (format16 + odd + chunk ("data", samples)), 0, "wav" },
        { "RF64", "a.wav", riff (ds64 (samples.size()) + format16 + chunk ("data", samples, false, 0xffffffff), "RF64"), 0, "wav" },
        { "extensible WAV", "a.wav", riff (chunk ("fmt ", extensible) + chunk ("data", samples)), 0, "wav" },
        { "AIFF", "a.aiff", form (aiffCommon16 + soundData (bigSamples)), 0, "wav" },
        { "AIFF with the sound before the common chunk", "a.aiff", form (soundData (bigSamples) + aiffCommon16), 0, "wav" },
        { "AIFF-C little-endian", "a.aifc",
          form (chunk ("COMM", aiffCommon (1, (uint32_t) (samples.size() / 2), 16, rate) + "sowt" + std::string (2, '\0'), true) + soundData (samples), "AIFC"), 0,
          "wav" },
        { "WAV named without extension", "take", intactWav, 0, "wav" },
        { "FLAC named .wav", "a.wav", flac, 0, "flac" },
        { "FLAC that does not state its length", "a.flac", withTotalSamples (flac, 0), 0, "flac" },
    };
}
} // namespace

struct RenderDamagedFiles : RenderToolFixture
{
};

// The two intact files are rendered first as references. Each case then goes into in/ and is
// rendered to out/rendered.wav. Both the output and the input are removed before the next case, so
// every case starts with an empty out folder.
TEST_F (RenderDamagedFiles, EndInAClearErrorOrAnExactRenderAndLeaveNothingBehind)
{
    ::mkdir (path ("in").c_str(), 0755);
    ::mkdir (path ("out").c_str(), 0755);
    ASSERT_TRUE (writeBytes (path ("in/intact.wav"), intactWav));
    ASSERT_TRUE (writeBytes (path ("in/intact.flac"), flacOf (samples)));
    ASSERT_EQ (render ({ "--quiet", "in/intact.wav", "intact-wav.wav" }).exitCode, 0);
    ASSERT_EQ (render ({ "--quiet", "in/intact.flac", "intact-flac.wav" }).exitCode, 0);
    const auto intactRender = decoded (path ("intact-wav.wav"));
    const auto intactFlacRender = decoded (path ("intact-flac.wav"));
    // The render keeps the length: one output sample per 16-bit input sample.
    ASSERT_EQ (intactRender.size(), samples.size() / 2);

    for (const auto& c : damagedFiles())
    {
        SCOPED_TRACE (c.what);
        const auto input = "in/" + c.name;
        ASSERT_TRUE (writeBytes (path (input), c.bytes));

        const auto r = render ({ "--quiet", input, "out/rendered.wav" });
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_EQ (readBytes (path (input)), c.bytes) << "the input is never touched";
        if (c.exitCode == 0)
        {
            EXPECT_EQ (namesIn (path ("out")), std::vector<std::string> { "rendered.wav" });
            // Each sound case is compared with the intact render of its own family, WAV or FLAC.
            EXPECT_TRUE (decoded (path ("out/rendered.wav")) == (c.expected == "wav" ? intactRender : intactFlacRender))
                << "the render equals that of the intact " << c.expected;
            EXPECT_EQ (r.output, "");
        }
        else
        {
            EXPECT_EQ (namesIn (path ("out")), std::vector<std::string> {}) << "nothing left behind";
            // rfind from position 0 is a prefix test on "velor-render: 'in/a.wav'" followed by the
            // expected text, for example " is empty".
            EXPECT_EQ (r.output.rfind ("velor-render: '" + input + "'" + c.expected, 0), 0u) << r.output;
            EXPECT_EQ (std::count (r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
        }
        ::unlink (path ("out/rendered.wav").c_str());
        ::unlink (path (input).c_str());
    }
}

// A FIFO with no writer would block an open or read, and /dev/zero never ends. The 20-second
// timeout with timedOut false shows that each input is refused without waiting on it.
TEST_F (RenderDamagedFiles, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    ::mkfifo (path ("pipe.wav").c_str(), 0644);
    ::mkdir (path ("folder.wav").c_str(), 0755);
    const struct
    {
        const char* input;
        const char* message;
    } cases[] = {
        { "pipe.wav", "velor-render: cannot read 'pipe.wav': it is not a regular file" },
        { "folder.wav", "velor-render: cannot read 'folder.wav': it is a folder" },
        { "/dev/zero", "velor-render: cannot read '/dev/zero': it is not a regular file" },
        { "missing.wav", "velor-render: cannot read 'missing.wav': no such file" },
        { "-", "velor-render: VELOR reads files, not standard input" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        RenderToolRun::Options options;
        options.timeoutSeconds = 20;
        const auto r = render ({ c.input, "out.wav" }, options);
        EXPECT_FALSE (r.timedOut);
        EXPECT_NE (r.exitCode, 0);
        EXPECT_EQ (r.output.rfind (c.message, 0), 0u) << r.output;
        // Only the two entries made here may exist; no out.wav or temporary file is left.
        EXPECT_EQ (namesIn (dir), (std::vector<std::string> { "folder.wav", "pipe.wav" }));
    }
}
