/*
 * Tests PeriodTracker both directly on a SignalHistory and through a PitchEngine driven by
 * EngineRunner. The cases cover starting against an energy threshold, settling a steady tone at
 * the window centre, following a glide, dropping the pitch on silence, and losing it when the
 * minimum sits at a window edge or the window would leave the ring. A last case checks that the
 * running energy and correlation sums equal their direct definitions. historyOfSine gives a
 * tracker a known period, and firstSampleWhere measures how many samples an engine needs before a
 * condition on it holds.
 */
#include "EngineRunner.h"
#include "PeriodTracker.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
/** A history filled with a sine of periodSamples. */
std::unique_ptr<SignalHistory> historyOfSine (double periodSamples, double amplitude = 0.5, int numSamples = 4416)
{
    // Only channel A carries the sine and channel B gets zeros. The default 4416 samples are twice
    // lag 2208, the first top lag the ring cases refuse.
    auto history = std::make_unique<SignalHistory>();
    for (int i = 0; i < numSamples; ++i)
        history->push (amplitude * std::sin (2.0 * TestSignals::pi * i / periodSamples), 0.0);
    return history;
}

/** Runs engine over audio one block at a time and returns the first sample index (at the
    engine rate) from which on fn holds, or -1. */
template <typename Fn>
long firstSampleWhere (PitchEngine& engine, std::vector<float> audio, int blockSize, Fn fn)
{
    // Input and output point at the same samples, so the engine's output overwrites this copy and
    // not the caller's buffer. The result is the end of the first block after which fn held, so it
    // is only as fine as blockSize.
    const long n = static_cast<long> (audio.size());
    for (long start = 0; start < n; start += blockSize)
    {
        const int length = static_cast<int> (std::min<long> (blockSize, n - start));
        engine.process (audio.data() + start, nullptr, audio.data() + start, nullptr, length);
        if (fn (engine))
            return start + length;
    }
    return -1;
}
} // namespace

TEST (PeriodTracker, StartBelowTheEnergyThresholdKeepsSearchingUntilALouderResult)
{
    constexpr double rate = 44100.0;

    // With baseLag 170 the 200-sample period sits at entry 30. The 1e-4 tone is refused for its
    // energy, while the same tone at 0.01 starts.
    auto quiet = historyOfSine (200.0, 1e-4);
    PeriodTracker tracker;
    EXPECT_FALSE (tracker.start (*quiet, 170));
    auto loud = historyOfSine (200.0, 0.01);
    EXPECT_TRUE (tracker.start (*loud, 170));

    // The search finds the quiet tone (it is level-independent) but the tracker refuses it;
    // once the tone is louder the next result starts tracking.
    auto engine = EngineRunner::makeEngine (rate, 64, EngineRunner::chromatic());
    const auto quietTone = TestSignals::voice (rate, rate / 200.0, 1.0, 1e-4);
    EXPECT_EQ (firstSampleWhere (*engine, quietTone, 64, [] (auto& e) { return ! e.isSearching(); }), -1);
    const auto loudTone = TestSignals::voice (rate, rate / 200.0, 1.0, 0.2);
    const long lock = firstSampleWhere (*engine, loudTone, 64, [] (auto& e) { return ! e.isSearching(); });
    EXPECT_GT (lock, 0);
    // Locking must take under 4096 samples, that is fewer than 64 blocks of 64.
    EXPECT_LT (lock, 4096);
}

TEST (PeriodTracker, SteadyToneSettlesAtTheCentreWithTheExactPeriod)
{
    struct Case
    {
        double sampleRate, periodSamples;
    };
    // Fractional periods such as 63.3 and 436.36 show that the period is refined between lags
    // rather than rounded to one.
    constexpr Case cases[] = { { 44100.0, 63.3 }, { 44100.0, 200.45 }, { 48000.0, 436.36 }, { 44100.0, 985.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, period " << c.periodSamples);
        auto engine = EngineRunner::makeEngine (c.sampleRate, 512, EngineRunner::chromatic());
        EngineRunner::runMono (*engine, TestSignals::voice (c.sampleRate, c.sampleRate / c.periodSamples, 1.0), 512);
        ASSERT_FALSE (engine->isSearching());
        const int best = engine->getTracker().getBestIndex();
        // Once settled the window has moved so the tone's lag is at its middle: entry 29 or 30 of
        // entries 0 to 59.
        EXPECT_TRUE (best == 29 || best == 30) << best;
        EXPECT_NEAR (engine->getTracker().getCurrentPeriod(), c.periodSamples, 0.03);
    }
}

TEST (PeriodTracker, FollowsASlowGlide)
{
    constexpr double rate = 48000.0, seconds = 2.0, startHz = 180.0, endHz = 300.0;
    auto engine = EngineRunner::makeEngine (rate, 480, EngineRunner::chromatic());
    auto audio = TestSignals::glide (rate, startHz, endHz, seconds);

    int checked = 0;
    // Each 480-sample block is 10 ms. t counts the end of the block, so the first 19 blocks (t
    // below 0.2 s) are left for the search to lock.
    for (size_t start = 0; start < audio.size(); start += 480)
    {
        engine->process (audio.data() + start, nullptr, audio.data() + start, nullptr, 480);
        const double t = static_cast<double> (start + 480) / rate;
        if (t < 0.2)
            continue;
        ASSERT_FALSE (engine->isSearching()) << "lost at " << t << " s";
        // The period describes the last two periods or so, a few milliseconds back.
        const double hz = startHz * std::pow (endHz / startHz, (t - 0.004) / seconds);
        // The tolerance is 0.5 % of the expected period, which is one sample at 240 Hz where the
        // period is 200 samples.
        EXPECT_NEAR (engine->getTracker().getCurrentPeriod(), rate / hz, 0.005 * rate / hz) << "at " << t << " s";
        ++checked;
    }
    EXPECT_GT (checked, 150);
}

TEST (PeriodTracker, SilenceLosesThePitchAtOnce)
{
    constexpr double rate = 44100.0, periodSamples = 250.0;
    // The engine is prepared for blocks of one sample so that the loss can be timed exactly. The
    // voice is 1 % off period 250, so a note is targeted and the glide ratio is away from 1.
    auto engine = EngineRunner::makeEngine (rate, 1, EngineRunner::majorScale (0));
    EngineRunner::runMono (*engine, TestSignals::voice (rate, 44100.0 / periodSamples * 1.01, 0.5), 64);
    ASSERT_FALSE (engine->isSearching());
    ASSERT_NE (engine->targetNote.load(), -1);
    ASSERT_NE (engine->getTargeting().getGlideRatio(), 1.0);

    // The energy over two periods of the highest lag falls away within 2 (baseLag + 59)
    // samples; the next analysis is at most five samples later.
    const long limit = 2 * (engine->getTracker().getBaseLag() + 59) + 5;
    const long lost = firstSampleWhere (*engine, std::vector<float> (4000, 0.0f), 1, [] (auto& e) { return e.isSearching(); });
    EXPECT_GT (lost, 0);
    EXPECT_LE (lost, limit);
    // Losing the pitch also clears the target note, returns the glide ratio to 1 and zeroes the
    // period.
    EXPECT_EQ (engine->targetNote.load(), -1);
    EXPECT_EQ (engine->getTargeting().getGlideRatio(), 1.0);
    EXPECT_EQ (engine->getTracker().getCurrentPeriod(), 0.0);
}

TEST (PeriodTracker, EdgeMinimumOrLeavingTheRingIsALoss)
{
    struct Case
    {
        const char* label;
        double periodSamples;
        int baseLag;
        bool keeps;
    };
    // The first three entries place the 200-sample period at window entries 59 (200 − 141), 0 (200
    // − 200) and 30 (200 − 170). The rest put a short or long period where the window's move would
    // cross lag 1 or lag 2207. keeps says whether the first analysis returns the period or 0.
    const Case cases[] = {
        { "period at entry 59", 200.0, 141, false },
        { "period at entry 0", 200.0, 200, false },
        { "period at the centre", 200.0, 170, true },
        { "window would move below lag 1", 23.3, 1, false },
        { "window moves down from lag 2", 23.3, 2, true },
        { "window would move past lag 2207", 2200.3, 2148, false },
        { "window moves up below lag 2207", 2180.3, 2130, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto history = historyOfSine (c.periodSamples);
        PeriodTracker tracker;
        ASSERT_TRUE (tracker.start (*history, c.baseLag));
        ASSERT_TRUE (tracker.update());
        const double period = tracker.analyse (*history);
        if (c.keeps)
            EXPECT_NEAR (period, c.periodSamples, 0.1);
        else
            EXPECT_EQ (period, 0.0);
    }

    // A window whose top lag would read more than the ring holds never starts.
    auto history = historyOfSine (2200.0);
    PeriodTracker tracker;
    // With baseLag 2149 the top lag is 2149 + 59 = 2208, one past the highest accepted case. A
    // base lag of 0 is refused as well.
    EXPECT_FALSE (tracker.start (*history, 2149));
    EXPECT_FALSE (tracker.start (*history, 0));
}

TEST (PeriodTracker, RunningSumsMatchTheirDefinitionsThroughMovesAndRingWraps)
{
    // Vibrato moves the window back and forth; four seconds wrap the ring forty times.
    const auto audio = TestSignals::vibrato (44100.0, 150.0, 100.0, 5.0, 4.0);
    auto history = std::make_unique<SignalHistory>();
    PeriodTracker tracker;
    bool tracking = false;
    int analyses = 0, moves = 0, lastBase = 0;

    for (size_t i = 0; i < audio.size(); ++i)
    {
        history->push (audio[i], 0.0);
        if (! tracking)
        {
            // Tracking starts only after 600 samples. baseLag 294 − 30 = 264 puts the 294-sample
            // period of 150 Hz at entry 30.
            tracking = i > 600 && tracker.start (*history, static_cast<int> (44100.0 / 150.0) - 30);
            continue;
        }
        if (! tracker.update())
            continue;
        ASSERT_GT (tracker.analyse (*history), 0.0) << "lost at sample " << i;
        ++analyses;
        moves += tracker.getBaseLag() != lastBase ? 1 : 0;
        lastBase = tracker.getBaseLag();

        if (analyses % 97 != 0)
            continue;
        // x[j] is the sample of age j, as with historyB further on. Energy therefore covers the
        // newest 2·lag samples, and correlation pairs each of the newest lag samples with the one
        // lag older.
        const double* x = history->newestA();
        for (int k = 0; k < PeriodTracker::windowLags; ++k)
        {
            const int lag = tracker.getBaseLag() + k;
            double energy = 0.0, corr = 0.0;
            for (int j = 0; j < 2 * lag; ++j)
                energy += x[j] * x[j];
            for (int j = 0; j < lag; ++j)
                corr += x[j] * x[j + lag];
            // Both tolerances scale with the energy, because the correlation can be near zero
            // while its rounding error still follows the energy.
            ASSERT_NEAR (tracker.getEnergy (k), energy, 1e-9 * energy) << "lag " << lag << " at sample " << i;
            ASSERT_NEAR (tracker.getCorrelation (k), corr, 1e-9 * energy) << "lag " << lag << " at sample " << i;
        }
    }
    // More than 100 base-lag changes show that the sums were compared across real window moves.
    EXPECT_GT (moves, 100);
}
