// Engine throughput as a multiple of real time (the "realtime" counter): seconds of audio
// processed per second of wall-clock time. Not a test; run with ./velor bench.
//
// Cases: mono 44.1 kHz, stereo 48, 96 and 192 kHz, mono 16 and 8 kHz (the core up-sampled four
// and eight times); host blocks of 64 and 512 samples; a held
// voice-like tone (the tracker and the shifter at work) and noise (the search at work).

#include "PitchEngine.h"
#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
enum class Material
{
    heldVoice,
    noise
};

void engineThroughput (benchmark::State& state, double sampleRate, int numChannels, int blockSize, Material material)
{
    // Two seconds that loop seamlessly: the tone has a whole number of periods (34 or 39 cents
    // sharp of G or A, so the shifter splices as on a sung note).
    constexpr double seconds = 2.0;
    const double hz = sampleRate == 44100.0 ? 225.0 : 200.0;
    const auto length = static_cast<size_t> (seconds * sampleRate);
    std::vector<float> source[2];
    for (int channel = 0; channel < numChannels; ++channel)
        source[channel] = material == Material::heldVoice ? TestSignals::voice (sampleRate, hz, seconds)
                                                          : TestSignals::noise (length, 11u + static_cast<uint32_t> (channel));

    auto engine = std::make_unique<PitchEngine>();
    engine->prepare (sampleRate, blockSize);
    engine->setChannelLayout (numChannels > 1, numChannels > 1);
    engine->setVoiceType (1);
    engine->setRetuneMs (5.0);
    engine->setNoteMask ({ true, false, true, false, true, true, false, true, false, true, false, true });
    engine->reset();

    std::vector<float> work[2] = { std::vector<float> (static_cast<size_t> (blockSize)),
                                   std::vector<float> (static_cast<size_t> (blockSize)) };
    size_t position = 0;
    auto nextBlock = [&]
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (size_t i = 0; i < static_cast<size_t> (blockSize); ++i)
                work[channel][i] = source[channel][(position + i) % length];
        position = (position + static_cast<size_t> (blockSize)) % length;
        float* right = numChannels > 1 ? work[1].data() : nullptr;
        engine->process (work[0].data(), right, work[0].data(), right, blockSize);
    };

    // Settle: the search finds the tone within a few thousand samples.
    for (size_t done = 0; done < length; done += static_cast<size_t> (blockSize))
        nextBlock();
    if (material == Material::heldVoice && engine->isSearching())
        state.SkipWithError ("the held tone is not being tracked");

    for (auto _ : state)
    {
        nextBlock();
        benchmark::ClobberMemory();
    }

    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["tracking"] = engine->isSearching() ? 0.0 : 1.0;
}

void registerAll()
{
    struct Setup
    {
        const char* name;
        double sampleRate;
        int numChannels;
    };
    constexpr Setup setups[] = { { "mono44k", 44100.0, 1 },
                                 { "stereo48k", 48000.0, 2 },
                                 { "stereo96k", 96000.0, 2 },
                                 { "stereo192k", 192000.0, 2 },
                                 { "mono16k", 16000.0, 1 },
                                 { "mono8k", 8000.0, 1 } };
    for (const auto& setup : setups)
        for (int blockSize : { 64, 512 })
            for (auto material : { Material::heldVoice, Material::noise })
            {
                const std::string name = std::string (setup.name) + "/block" + std::to_string (blockSize)
                                         + (material == Material::heldVoice ? "/tracking" : "/searching");
                benchmark::RegisterBenchmark (name.c_str(), engineThroughput, setup.sampleRate, setup.numChannels, blockSize,
                                              material);
            }
}
} // namespace

int main (int argc, char** argv)
{
    registerAll();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
