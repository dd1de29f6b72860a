/*
 * Tests the pitch shifter in three ways. With no allowed note, the engine's output is its input
 * delayed and clamped. A splice moves the read position by one period, with a fifty-sample
 * crossfade. A mono configuration never touches the second output buffer. The splice test drives a
 * PitchShifter directly over a SignalHistory filled with a ramp, so each output sample reveals
 * which time was read.
 */
#include "EngineRunner.h"
#include "PitchShifter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST (PitchShifter, WithoutShiftTheOutputIsTheInputDelayedBy110AndLimited)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        // With no allowed note the ratio stays 1 even while a pitch is tracked.
        auto engine = EngineRunner::makeEngine (rate, 512, {}, 0.0, 1, true, true);
        // Noise and tone come in opposite order on the two channels, so each channel is checked
        // both before and after the tone is tracked.
        auto left = TestSignals::concat (TestSignals::noise (3000, 1, 1.5), TestSignals::voice (rate, 220.0, 0.5));
        auto right = TestSignals::concat (TestSignals::voice (rate, 330.0, 0.5), TestSignals::noise (3000, 2, 1.5));
        // runStereo writes the output over left and right, so the inputs are copied first.
        const auto inLeft = left, inRight = right;
        EngineRunner::runStereo (*engine, left, right, { 512 });
        EXPECT_FALSE (engine->isSearching()) << "the tone should have been tracked";
        EXPECT_EQ (engine->targetNote.load(), -1);

        for (size_t i = 0; i < PitchShifter::startDistance; ++i)
        {
            ASSERT_EQ (left[i], 0.0f) << i;
            ASSERT_EQ (right[i], 0.0f) << i;
        }
        for (size_t i = PitchShifter::startDistance; i < left.size(); ++i)
        {
            // Samples beyond ±0.9999, such as peaks of the louder noise, come out clamped; the
            // rest pass unchanged.
            const auto expected = [] (float x) { return std::clamp (x, -0.9999f, 0.9999f); };
            ASSERT_NEAR (left[i], expected (inLeft[i - 110]), 1e-9) << i;
            ASSERT_NEAR (right[i], expected (inRight[i - 110]), 1e-9) << i;
        }
    }
}

TEST (PitchShifter, SplicesByOnePeriodWithAFiftySampleCrossfadeFromTheOldPosition)
{
    // A ramp in the history makes every read report its position: the three-point read of a
    // straight line is exact, so output / slope is the sample time that was read.
    constexpr double slope = 2.0e-5;
    struct Case
    {
        const char* label;
        double ratio, periodSamples;
    };
    constexpr Case cases[] = {
        { "one semitone up", 1.0595, 150.0 },
        { "one semitone down", 0.9439, 150.0 },
        { "a fifth up, long period", 1.4983, 612.7 },
        { "a fourth down, short period", 0.7492, 37.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto history = std::make_unique<SignalHistory>();
        PitchShifter shifter;
        shifter.reset();
        // Shifting up reads faster than the write, so the distance shrinks toward about 100 and
        // jumps forward a period. Shifting down lets it grow toward 1.2 periods plus 100, and it
        // jumps back a period.
        const bool raising = c.ratio >= 1.0;

        int splices = 0, fadeSamples = 0;
        double previousDistance = PitchShifter::startDistance, previousFade = 1.0;
        for (int t = 0; t < 40000; ++t)
        {
            // When push reports a ring wrap, the shifter is told on the same sample, before it
            // reads.
            if (history->push (t * slope, 0.0))
                shifter.onRingWrap();
            double y, z;
            shifter.process (*history, PitchShifter::stepFor (c.ratio), c.periodSamples, false, y, z);

            const int writeIndex = history->getWriteIndex();
            const double distance = writeIndex - (shifter.getReadA() + shifter.getFracA());
            // Dividing by the slope turns the value read back into the time read. For the fifth
            // up, reads reach 1.2 × 612.7 + 101 ≈ 836 samples back, so after t = 1000 every read
            // lands on the ramp.
            const double readTime = y / slope;
            // A fade gain of exactly 0.02 marks the first crossfade sample.
            const bool spliced = shifter.getFadeGain() == 0.02;
            // Each sample is mixed with the gain left by the previous sample, so at a splice the
            // main weight is 0.
            const double weightOfMain = spliced ? 0.0 : previousFade;
            previousFade = shifter.getFadeGain();
            // Reads reach back at most 1.2 periods + 101 samples; before that they see zeros.
            const bool rampUnderReads = t > 1000;

            if (spliced)
            {
                ++splices;
                const double before = writeIndex - (shifter.getReadB() + shifter.getFracB());
                // Example: a semitone up at period 150 loses 0.0595 of distance a sample, so it
                // falls from about 250 to about 100 in roughly 2500 samples.
                if (raising)
                {
                    // The test is on the integer part; the fraction lies in [-0.5, 0.5).
                    EXPECT_LE (before, 100.5);
                    EXPECT_GT (before, 99.5 - c.ratio);
                    EXPECT_NEAR (distance, before + c.periodSamples, 1e-6);
                }
                else
                {
                    // At period 150 the old distance sits near 280 and the new one near 130.
                    EXPECT_GE (before, 1.2 * c.periodSamples + 99.5);
                    EXPECT_LT (before, 1.2 * c.periodSamples + 101.5);
                    EXPECT_NEAR (distance, before - c.periodSamples, 1e-6);
                }
                // The first crossfade sample comes entirely from the old position.
                if (rampUnderReads)
                    EXPECT_NEAR (readTime, t - before, 1e-3);
                fadeSamples = 1;
            }
            else if (weightOfMain < 1.0)
            {
                ++fadeSamples;
                const double faded = writeIndex - (shifter.getReadB() + shifter.getFracB());
                if (rampUnderReads)
                    EXPECT_NEAR (readTime, t - (weightOfMain * distance + (1.0 - weightOfMain) * faded), 1e-3);
            }
            else
            {
                // On the first sample after a fade, the fade must have lasted fifty samples,
                // counting the splice sample.
                if (fadeSamples > 0)
                    EXPECT_EQ (fadeSamples, 50);
                fadeSamples = 0;
                // Outside a crossfade the output is the main position.
                if (rampUnderReads)
                    EXPECT_NEAR (readTime, t - distance, 1e-3);
                // Between splices the distance changes by 1 - ratio a sample.
                EXPECT_NEAR (distance - previousDistance, 1.0 - c.ratio, 1e-6);
            }
            previousDistance = distance;
            ASSERT_GT (distance, 98.0);
            ASSERT_LT (distance, 1.2 * c.periodSamples + 101.5);
        }
        // Splices come about every period / |1 − ratio| samples, near 2500 for a semitone at
        // period 150, so 40000 samples give well over ten.
        EXPECT_GT (splices, 10);
    }
}

TEST (PitchShifter, MonoOutputLeavesTheSecondBufferAlone)
{
    // The second output buffer is filled with −7, so any write the engine makes there would show.
    auto engine = EngineRunner::makeEngine (44100.0, 256, EngineRunner::chromatic(), 0.0, 1, true, false);
    auto left = TestSignals::voice (44100.0, 207.0, 0.5);
    auto right = std::vector<float> (left.size(), 0.25f);
    auto outRight = std::vector<float> (left.size(), -7.0f);
    for (size_t start = 0; start < left.size(); start += 256)
    {
        const int n = static_cast<int> (std::min<size_t> (256, left.size() - start));
        engine->process (left.data() + start, right.data() + start, left.data() + start, outRight.data() + start, n);
    }
    for (float v : outRight)
        ASSERT_EQ (v, -7.0f);
    // The tone was still tracked while only one output was written.
    EXPECT_FALSE (engine->isSearching());
}
