#include "EngineRunner.h"
#include "PitchSearch.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
/** Feeds a sine of periodSamples (full-rate samples) to the search, one decimated sample per
    step, until it reports or maxSteps pass. Returns the base lag and the step it came at. */
struct SearchResult
{
    int baseLag = 0;
    int step = 0;
};

SearchResult searchSine (PitchSearch& search, double periodSamples, int voiceType, int maxSteps)
{
    for (int k = 1; k <= maxSteps; ++k)
    {
        const double d = std::sin (2.0 * TestSignals::pi * PitchSearch::decimation * k / periodSamples);
        if (const int lag = search.step (d, voiceType); lag != 0)
            return { lag, k };
    }
    return {};
}
} // namespace

TEST (PitchSearch, ReportsSteadyPeriodsFrom31ToAbout990SamplesAsPeriodMinus30)
{
    constexpr double periods[] = { 31.0, 44.5, 100.0, 203.7, 512.0, 985.0 };
    for (double period : periods)
    {
        SCOPED_TRACE (testing::Message() << "period " << period);
        auto search = std::make_unique<PitchSearch>();
        const auto result = searchSine (*search, period, 1, 2000);
        ASSERT_NE (result.baseLag, 0);
        EXPECT_GE (result.step, 11) << "no result before 11 decimated samples";
        EXPECT_NEAR (result.baseLag, period - 30.0, 1.0);
    }
}

TEST (PitchSearch, PeriodsOf30OrLessGiveNoBaseLagOfTheirOwn)
{
    // A result is the period minus 30, so a period of 30 or less cannot start the tracker at
    // its own lag. A pure tone whose decimated dips fall between lags can still be reported
    // at twice its period, which the tracker may follow; that names the same pitch class.
    constexpr double periods[] = { 30.0, 28.5, 28.0, 26.0, 24.0, 21.3, 20.0 };
    int reportedAtOwnPeriod = 0;
    for (double period : periods)
    {
        SCOPED_TRACE (testing::Message() << "period " << period);
        auto search = std::make_unique<PitchSearch>();
        for (int k = 1; k <= 2000; ++k)
        {
            const int baseLag = search->step (std::sin (2.0 * TestSignals::pi * 8.0 * k / period), 3);
            reportedAtOwnPeriod += baseLag < 0 ? 1 : 0;
            if (baseLag > 0)
                EXPECT_NEAR (baseLag + 30, std::round ((baseLag + 30) / period) * period, 1.0) << "a multiple of the period";
            if (baseLag > 0)
                EXPECT_GE (baseLag + 30, 2.0 * period - 1.0);
        }
    }
    EXPECT_GT (reportedAtOwnPeriod, 0);

    // Through the engine, with the filters of the instrument band.
    for (double period : { 30.0, 26.0, 24.0 })
    {
        SCOPED_TRACE (testing::Message() << "engine, period " << period);
        auto engine = EngineRunner::makeEngine (44100.0, 1, EngineRunner::chromatic(), 0.0, 3);
        auto audio = TestSignals::sine (44100.0, 44100.0 / period, 1.0);
        for (size_t i = 0; i < audio.size(); ++i)
        {
            engine->process (audio.data() + i, nullptr, audio.data() + i, nullptr, 1);
            ASSERT_TRUE (engine->isSearching()) << "started at sample " << i;
        }
    }
}

TEST (PitchSearch, ASingleDipCountsOnlyForTheLowBand)
{
    // Period 100 decimated samples: the second dip enters the window only after about 414
    // steps, so until then there is one candidate.
    constexpr double period = 800.0;
    constexpr int stepsWithOneDip = 400;

    auto lowBand = std::make_unique<PitchSearch>();
    const auto found = searchSine (*lowBand, period, 4, stepsWithOneDip);
    EXPECT_NEAR (found.baseLag, period - 30.0, 2.0);

    for (int voiceType : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (testing::Message() << "voice type " << voiceType);
        auto search = std::make_unique<PitchSearch>();
        EXPECT_EQ (searchSine (*search, period, voiceType, stepsWithOneDip).baseLag, 0);
    }
}

TEST (PitchSearch, CandidatesCombineWhenTheirSpacingsAgree)
{
    constexpr double b = 96.0;
    struct Case
    {
        const char* label;
        std::vector<double> candidates;
        int voiceType;
        double expected;
    };
    const Case cases[] = {
        { "b, 2b", { b, 2 * b }, 1, b },
        { "b, 2b, 3b", { b, 2 * b, 3 * b }, 1, b },
        { "2b, 3b, 4b (no dip at b)", { 2 * b, 3 * b, 4 * b }, 1, b },
        { "uneven spacing within 10 %", { b, 2.04 * b, 3.0 * b }, 1, b },
        { "b, 2.5b", { b, 2.5 * b }, 1, 0.0 },
        { "spacings disagree", { b, 2.5 * b, 3.1 * b }, 1, 0.0 },
        { "one dip", { b }, 1, 0.0 },
        { "one dip, low band", { b }, 4, b },
        { "none", {}, 4, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_NEAR (PitchSearch::combineCandidates (c.candidates.data(), static_cast<int> (c.candidates.size()), c.voiceType),
                     c.expected, 1e-9);
    }
}

TEST (PitchSearch, VoiceTypeChangeReplacesCoefficientsAndKeepsHistories)
{
    auto engine = EngineRunner::makeEngine (48000.0, 256, EngineRunner::chromatic());
    EngineRunner::runMono (*engine, TestSignals::voice (48000.0, 200.0, 0.1), 256);

    const auto before = engine->getSearch().getLowPass1();
    const auto beforeHigh = engine->getSearch().getHighPass();
    engine->setVoiceType (3);
    const auto& after = engine->getSearch().getLowPass1();

    EXPECT_NE (after.b0, before.b0);
    EXPECT_EQ (after.x1, before.x1);
    EXPECT_EQ (after.x2, before.x2);
    EXPECT_EQ (after.y1, before.y1);
    EXPECT_EQ (after.y2, before.y2);
    EXPECT_EQ (engine->getSearch().getHighPass().y1, beforeHigh.y1);
    EXPECT_NE (after.y1, 0.0);

    // Out-of-range voice types clamp.
    engine->setVoiceType (9);
    EXPECT_EQ (engine->getVoiceType(), 4);
    engine->setVoiceType (-2);
    EXPECT_EQ (engine->getVoiceType(), 0);
}
