// The renderer's output with every setting it was given before any expression control existed,
// pinned sample for sample: the demo, a voice with vibrato, a stereo take and several retune
// times, keys, rates and block sizes. The inputs are made here, the same every time; the
// expected checksums were taken from renders made before those controls were added, so a
// control whose default is not exactly "no change" shows here.
#include "RenderToolFixture.h"
#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

using namespace RenderToolRun;

namespace
{
void writeFloatWav (const std::string& path, const std::vector<std::vector<float>>& channels, double sampleRate)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
    for (size_t ch = 0; ch < channels.size(); ++ch)
        buffer.copyFrom ((int) ch, 0, channels[ch].data(), (int) channels[ch].size());
    const juce::File file (path);
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned) channels.size(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** FNV-1a over the bit patterns of every sample, channel by channel; 0 when the file is unreadable. */
uint64_t sampleChecksum (const std::string& path)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (path).createInputStream().release(), true));
    if (reader == nullptr)
        return 0;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    uint64_t hash = 14695981039346656037ull;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            uint32_t bits;
            const float v = buffer.getSample (ch, i);
            std::memcpy (&bits, &v, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}
} // namespace

struct ReferenceRenders : RenderToolFixture
{
};

TEST_F (ReferenceRenders, DefaultsReproduceTheEarlierRendersSampleForSample)
{
    using namespace TestSignals;
    // A sung A3 30 cents flat with 40-cent vibrato; the same an octave and a fifth up in stereo
    // against a glide; a wide glide at 96 kHz; a low held voice at 22.05 kHz.
    writeFloatWav (path ("vibrato.wav"), { vibrato (44100, detune (220.0, -30), 40, 5.5, 2.5) }, 44100);
    writeFloatWav (path ("stereo.wav"), { vibrato (48000, detune (330.0, 20), 30, 6.0, 2.0), glide (48000, 180.0, 420.0, 2.0) }, 48000);
    writeFloatWav (path ("glide96.wav"), { glide (96000, 150.0, 500.0, 1.5) }, 96000);
    writeFloatWav (path ("low22.wav"), { concat (voice (22050, detune (130.8, 35), 1.0), vibrato (22050, 98.0, 60, 4.5, 1.0)) }, 22050);

    const struct
    {
        std::vector<std::string> arguments;
        const char* output;
        uint64_t expected;
    } renders[] = {
        { { "--demo-folder", "." }, "velor-demo-velor.wav", 0x3781edd2b795957full },
        { { "vibrato.wav", "vibrato-0.wav" }, "vibrato-0.wav", 0x662e851e6cf5723dull },
        { { "--retune", "25", "--key", "D", "--scale", "minor", "vibrato.wav", "vibrato-25.wav" }, "vibrato-25.wav", 0xeb84bd57d227da0bull },
        { { "--retune", "5", "--key", "F#", "--voice", "soprano", "--block", "100", "stereo.wav", "stereo-5.wav" }, "stereo-5.wav", 0xdc41020b0bcbb6e0ull },
        { { "--retune", "50", "--scale", "chromatic", "--voice", "instrument", "glide96.wav", "glide96-50.wav" }, "glide96-50.wav", 0x890d0f9953de374dull },
        { { "--retune", "12.5", "--notes", "C,E,G", "--voice", "baritone-bass", "--block", "333", "low22.wav", "low22.wav-out.wav" },
          "low22.wav-out.wav", 0x67170528821f2cebull },
    };

    for (const auto& r : renders)
    {
        SCOPED_TRACE (r.output);
        auto arguments = r.arguments;
        arguments.insert (arguments.begin(), "--quiet");
        const auto result = render (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const uint64_t sum = sampleChecksum (path (r.output));
        EXPECT_EQ (sum, r.expected) << std::hex << "0x" << sum;
    }
}
