#include "EngineRunner.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

TEST (RateConverter, TheCoreRunsBetween44And88kHzWhateverTheHostRate)
{
    struct Case
    {
        double hostRate;
        int down, up;
        double engineRate;
    };
    // The usual rates from 44.1 kHz up keep the core at 44.1 or 48 kHz; lower ones are
    // up-sampled into the band, and rates between the usual ones stay at the host's rate.
    constexpr Case cases[] = {
        { 44100.0, 1, 1, 44100.0 },  { 48000.0, 1, 1, 48000.0 },   { 88200.0, 2, 1, 44100.0 },  { 96000.0, 2, 1, 48000.0 },
        { 176400.0, 4, 1, 44100.0 }, { 192000.0, 4, 1, 48000.0 },  { 64000.0, 1, 1, 64000.0 },  { 88000.0, 2, 1, 44000.0 },
        { 87999.0, 1, 1, 87999.0 },  { 176000.0, 4, 1, 44000.0 },  { 100000.0, 2, 1, 50000.0 }, { 44000.0, 1, 1, 44000.0 },
        { 43999.0, 1, 2, 87998.0 },  { 32000.0, 1, 2, 64000.0 },   { 24000.0, 1, 2, 48000.0 },  { 22050.0, 1, 2, 44100.0 },
        { 16000.0, 1, 4, 64000.0 },  { 12000.0, 1, 4, 48000.0 },   { 11025.0, 1, 4, 44100.0 },  { 8000.0, 1, 8, 64000.0 },
        { 5000.0, 1, 8, 40000.0 },
    };
    PitchEngine engine;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hostRate << " Hz");
        engine.prepare (c.hostRate, 512);
        EXPECT_EQ (engine.getRateFactor(), c.down);
        EXPECT_EQ (engine.getUpFactor(), c.up);
        EXPECT_EQ (engine.getEngineRate(), c.engineRate);
    }
}

TEST (RateConverter, AClickComesOutExactlyTheReportedLatencyLate)
{
    // The converter's share is measured from its own filters; the figures at the usual rates
    // are what hosts are told, so they are pinned here.
    struct Case
    {
        double hostRate;
        int latency;
    };
    constexpr Case cases[] = { { 8000.0, 19 },   { 11025.0, 33 }, { 16000.0, 33 },  { 22050.0, 59 },  { 32000.0, 59 },
                               { 44100.0, 110 }, { 48000.0, 110 }, { 64000.0, 110 }, { 88200.0, 229 }, { 96000.0, 229 },
                               { 176400.0, 461 }, { 192000.0, 461 } };
    for (const auto& c : cases)
        for (int voiceType = 0; voiceType <= 3; voiceType += 3)
        {
            SCOPED_TRACE (testing::Message() << c.hostRate << " Hz, voice type " << voiceType);
            for (bool stereo : { false, true })
            {
                auto engine = EngineRunner::makeEngine (c.hostRate, 256, EngineRunner::chromatic(), 0.0, voiceType, stereo, stereo);
                EXPECT_EQ (engine->getLatencySamples(), c.latency);
                std::vector<float> left (4096, 0.0f);
                left[1000] = 0.5f;
                auto right = left;
                EngineRunner::runStereo (*engine, left, right, { 256 });
                const auto loudest = [] (const std::vector<float>& x) {
                    return std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x.begin();
                };
                EXPECT_EQ (loudest (left) - 1000, c.latency);
                if (stereo)
                    EXPECT_EQ (loudest (right) - 1000, c.latency);
            }
        }
}

TEST (RateConverter, DcPassesWithTheCascadeGains)
{
    struct Case
    {
        double hostRate, expected;
    };
    // Each 2x cascade passes DC with 0.99866, each 4x cascade with 0.98898, each 8x cascade
    // with 0.98855; the signal passes two of them, whichever way the rates go.
    constexpr Case cases[] = { { 96000.0, 0.4987 }, { 192000.0, 0.4890 }, { 88200.0, 0.4987 }, { 48000.0, 0.5 },
                               { 22050.0, 0.4987 }, { 16000.0, 0.4890 }, { 8000.0, 0.48862 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hostRate << " Hz");
        auto engine = EngineRunner::makeEngine (c.hostRate, 512, EngineRunner::chromatic(), 0.0, 1, true, true);
        std::vector<float> left (static_cast<size_t> (c.hostRate / 2), 0.5f), right = left;
        EngineRunner::runStereo (*engine, left, right, { 512 });
        EXPECT_NEAR (left.back(), c.expected, 0.0002);
        EXPECT_NEAR (right.back(), c.expected, 0.0002);
    }
}

TEST (RateConverter, ChunkingAndOddBlocksKeepTheDecimationGrid)
{
    for (double rate : { 96000.0, 192000.0, 16000.0, 8000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const auto input = TestSignals::concat (TestSignals::vibrato (rate, 233.0, 60.0, 5.0, 0.6),
                                                TestSignals::noise (static_cast<size_t> (rate / 10), 3));

        // Reference: one call per 256 samples, the scratch length. One input channel: with two,
        // the noise floor's draws follow the chunking (see BlockSplitsDoNotMatter).
        auto engine = EngineRunner::makeEngine (rate, 256, EngineRunner::majorScale (5), 5.0, 1, false, true);
        auto refLeft = input, refRight = input;
        EngineRunner::runStereo (*engine, refLeft, refRight, { 256 });

        struct Split
        {
            const char* label;
            std::vector<int> blocks;
        };
        const Split splits[] = { { "one long block", { static_cast<int> (input.size()) } },
                                 { "blocks of 7", { 7 } },
                                 { "1, 2, 3, 5 and 1000", { 1, 2, 3, 5, 1000 } } };
        for (const auto& split : splits)
        {
            SCOPED_TRACE (split.label);
            auto e = EngineRunner::makeEngine (rate, 256, EngineRunner::majorScale (5), 5.0, 1, false, true);
            auto left = input, right = input;
            EngineRunner::runStereo (*e, left, right, split.blocks);
            ASSERT_EQ (left, refLeft);
            ASSERT_EQ (right, refRight);
        }

        // After 7 samples the next host sample sits mid-group.
        auto e = EngineRunner::makeEngine (rate, 256, {});
        std::vector<float> seven (7, 0.1f);
        e->process (seven.data(), nullptr, seven.data(), nullptr, 7);
        EXPECT_EQ (e->getConverter().getPhase(), 7 % e->getRateFactor());
    }
}

TEST (RateConverter, NullSecondOutputWritesOnlyTheFirst)
{
    // Stereo in, stereo configured out, but the host gives no second output buffer: the first
    // output must be exactly what a full stereo call writes there, and nothing else is written.
    constexpr double rate = 96000.0;
    constexpr int blockSize = 128;
    const auto left = TestSignals::voice (rate, 300.0, 0.3);
    const auto right = TestSignals::vibrato (rate, 250.0, 30.0, 5.0, 0.3);

    auto withNull = EngineRunner::makeEngine (rate, blockSize, EngineRunner::chromatic(), 0.0, 1, true, true);
    auto withBoth = EngineRunner::makeEngine (rate, blockSize, EngineRunner::chromatic(), 0.0, 1, true, true);
    auto out0 = left, bothLeft = left, bothRight = right;
    std::vector<float> secondInput = right;
    const auto secondInputBefore = secondInput;
    for (size_t start = 0; start < left.size(); start += blockSize)
    {
        const int n = static_cast<int> (std::min<size_t> (blockSize, left.size() - start));
        withNull->process (out0.data() + start, secondInput.data() + start, out0.data() + start, nullptr, n);
        withBoth->process (bothLeft.data() + start, bothRight.data() + start, bothLeft.data() + start,
                           bothRight.data() + start, n);
    }

    EXPECT_EQ (out0, bothLeft);
    EXPECT_GT (TestSignals::peak (out0), 0.1f);
    EXPECT_EQ (secondInput, secondInputBefore) << "the second channel is only read";
}

TEST (RateConverter, HostRateOutputStaysWithinTheLimit)
{
    // A full-scale square overshoots in the up-sampling filter; the host-rate output is
    // limited like the core's.
    for (double rate : { 88200.0, 192000.0, 8000.0, 22050.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        auto engine = EngineRunner::makeEngine (rate, 512, {});
        std::vector<float> square (static_cast<size_t> (rate / 4));
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = (i / 200) % 2 == 0 ? 1.0f : -1.0f;
        const auto out = EngineRunner::runMono (*engine, square, 512);
        EXPECT_LE (TestSignals::peak (out), 0.9999f);
        EXPECT_GT (TestSignals::peak (out), 0.999f);
    }
}
