/*
 * Tests the note-targeting table and the choice of target on their own, away from the rest of the
 * engine. setNoteMask builds a table of allowed pitch classes as integer periods folded into one
 * octave, with a decision bound between each pair of neighbours. target(period) then sets the
 * note, the target ratio and the glide ratio, and those getters change only when target runs.
 * Periods come from periodOf (samples per cycle), and each ratio is read in cents, where a
 * positive value raises the pitch.
 */
#include "EngineRunner.h"
#include "NoteTargeting.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using TestSignals::detune;
using TestSignals::noteHz;

namespace
{
// Samples per cycle, the period form that the table and target() both use.
double periodOf (double sampleRate, double hz) { return sampleRate / hz; }

// Positive when the ratio raises the pitch: 1.0175 gives about +30 cents.
double cents (double ratio) { return 1200.0 * std::log2 (ratio); }
} // namespace

TEST (NoteTargeting, TableHoldsEqualTemperedPeriodsInOneOctave)
{
    struct Case
    {
        // The table stores integer periods, which is why the checks below allow 2 samples of
        // slack.
        double sampleRate, scaledMiddleC; // c, the period of middle C doubled into the table's octave
    };
    // Each sampleRate builds a table of its own, so each must report a scaledMiddleC of its own.
    constexpr Case cases[] = { { 44100.0, 345214.0 }, { 48000.0, 187872.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz");
        NoteTargeting targeting;
        targeting.setNoteMask (EngineRunner::chromatic(), c.sampleRate);
        ASSERT_EQ (targeting.getTableSize(), 12);

        // Highest pitch class first: B has the shortest period, c x 2^(1/12); C has 2c.
        EXPECT_EQ (targeting.getTableNote (0), 11);
        EXPECT_EQ (targeting.getTableNote (11), 0);
        // The shortest period sits at the front, so C, the lowest pitch class, comes last with
        // twice c.
        EXPECT_NEAR (targeting.getTablePeriod (11), 2.0 * c.scaledMiddleC, 2.0);
        EXPECT_NEAR (targeting.getTablePeriod (0), c.scaledMiddleC * std::pow (2.0, 1.0 / 12.0), 2.0);

        for (int i = 1; i < 12; ++i)
        {
            // Each neighbour lies 100 cents from the last, and the bound between them is the mean
            // of the two periods. For periods p and p·2^(1/12) that mean is 1.0297p, which puts
            // the split 49.28 cents above the lower note rather than at 50.
            EXPECT_NEAR (cents (double (targeting.getTablePeriod (i)) / targeting.getTablePeriod (i - 1)), 100.0, 0.01);
            // Arithmetic-mean bounds: the decision point lies 49.28 cents above the lower note.
            EXPECT_NEAR (cents (double (targeting.getTablePeriod (i)) / targeting.getTableBound (i)), 49.28, 0.01);
        }
        // The outer bounds face the neighbouring octaves: B against C above it, and C against B below.
        EXPECT_NEAR (cents (double (targeting.getTablePeriod (0)) / targeting.getTableBound (0)), 49.28, 0.01);
        // Bound 12 lies past the last entry and faces B of the octave below, whose period is twice
        // entry 0.
        EXPECT_NEAR (cents (2.0 * targeting.getTablePeriod (0) / targeting.getTableBound (12)), 49.28, 0.01);
    }

    // A whole tone splits 97.11 cents above the lower note (D and E in C major).
    NoteTargeting major;
    major.setNoteMask (EngineRunner::majorScale (0), 44100.0);
    ASSERT_EQ (major.getTableSize(), 7);
    EXPECT_EQ (major.getTableNote (3), 5);
    EXPECT_EQ (major.getTableNote (4), 4);
    EXPECT_EQ (major.getTableNote (5), 2);
    // In a whole tone the mean of p and 1.1225p is 1.0612p, so the split lands 97.11 cents above D
    // rather than at 100.
    EXPECT_NEAR (cents (double (major.getTablePeriod (5)) / major.getTableBound (5)), 97.11, 0.01);

    NoteTargeting none;
    none.setNoteMask ({}, 44100.0);
    EXPECT_EQ (none.getTableSize(), 0);
    // An empty table still answers getTableBound(0), and the answer is 0.
    EXPECT_EQ (none.getTableBound (0), 0);
}

TEST (NoteTargeting, AimsAtTheNearestAllowedNote)
{
    constexpr double rate = 44100.0;
    struct Case
    {
        const char* label;
        std::array<bool, 12> mask;
        double inputHz;
        int expectedNote;
        // Sign follows cents(): -40 pulls a sharp C down, and 50.5 lifts C +49.5 onto C#, because
        // 49.5 has passed the 49.28 split.
        double expectedCents; // of the ratio: how far the pitch is moved
    };
    // With A as the only note, the split against the next A up lies at the mean of p and p/2,
    // which is 0.75p or 498 cents. So 490 cents comes down by 490, and 510 goes up 690 cents to
    // the A above.
    const Case cases[] = {
        { "30 cents below E in C major", EngineRunner::majorScale (0), detune (noteHz (4, 4), -30), 4, 30.0 },
        { "40 cents above C, chromatic", EngineRunner::chromatic(), detune (noteHz (0, 4), 40), 0, -40.0 },
        { "49.5 cents above C, chromatic", EngineRunner::chromatic(), detune (noteHz (0, 4), 49.5), 1, 50.5 },
        { "F# in C major goes to G (nearer by bounds)", EngineRunner::majorScale (0), detune (noteHz (6, 3), 5), 7, 95.0 },
        { "low E2 in A minor", EngineRunner::majorScale (0), detune (noteHz (4, 2), 20), 4, -20.0 },
        { "only A: 490 cents above comes down", EngineRunner::onlyNote (9), detune (noteHz (9, 4), 490), 9, -490.0 },
        { "only A: 510 cents above goes up", EngineRunner::onlyNote (9), detune (noteHz (9, 4), 510), 9, 690.0 },
        { "only A: 690 cents below goes up", EngineRunner::onlyNote (9), detune (noteHz (9, 4), -690), 9, 690.0 },
        { "only A: 710 cents below comes down", EngineRunner::onlyNote (9), detune (noteHz (9, 4), -710), 9, -490.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        NoteTargeting targeting;
        targeting.setNoteMask (c.mask, rate);
        ASSERT_TRUE (targeting.target (periodOf (rate, c.inputHz)));
        EXPECT_EQ (targeting.getTargetNote(), c.expectedNote);
        EXPECT_NEAR (cents (targeting.getTargetRatio()), c.expectedCents, 0.02);
        // With no glide coefficient set, the glide ratio equals the target ratio after a single
        // analysis.
        EXPECT_EQ (targeting.getGlideRatio(), targeting.getTargetRatio()) << "retune 0 jumps at once";
    }

    NoteTargeting e;
    e.setNoteMask (EngineRunner::majorScale (0), rate);
    ASSERT_TRUE (e.target (periodOf (rate, detune (noteHz (4, 4), -30))));
    // A gap of 30 cents gives a ratio of 2^(30/1200) = 1.0175.
    EXPECT_NEAR (e.getTargetRatio(), 1.0175, 0.0001);
}

TEST (NoteTargeting, SingleNoteKeepsTheRatioBetweenThreeQuartersAndOneAndAHalf)
{
    constexpr double rate = 48000.0;
    NoteTargeting targeting;
    // A single note sets the ratio between 0.75 (-498 cents) and 1.5 (+702 cents), whatever the
    // octave.
    targeting.setNoteMask (EngineRunner::onlyNote (2), rate);
    // A slow sweep over three octaves, up and back, walks the table across octave wraps.
    for (int direction : { 1, -1 })
        for (int step = 0; step <= 3600; step += 7)
        {
            const double cents = direction > 0 ? step : 3600 - step;
            // The sweep runs from 80 Hz up 3600 cents in 7-cent steps and then back down, so it
            // crosses each octave wrap twice.
            ASSERT_TRUE (targeting.target (periodOf (rate, detune (80.0, cents))));
            ASSERT_EQ (targeting.getTargetNote(), 2);
            ASSERT_GE (targeting.getTargetRatio(), 0.75) << cents;
            ASSERT_LE (targeting.getTargetRatio(), 1.5) << cents;
        }
}

TEST (NoteTargeting, EmptyMaskAimsNowhereAndKeepsRatioOne)
{
    NoteTargeting targeting;
    targeting.setNoteMask ({}, 44100.0);
    // Even with a glide coefficient set, an empty mask leaves both ratios at exactly 1 and the
    // note at -1.
    targeting.setGlideCoef (0.9);
    for (double period : { 100.0, 345.6, 1500.0 })
    {
        ASSERT_TRUE (targeting.target (period));
        EXPECT_EQ (targeting.getTargetNote(), -1);
        EXPECT_EQ (targeting.getTargetRatio(), 1.0);
        EXPECT_EQ (targeting.getGlideRatio(), 1.0);
    }
}

TEST (NoteTargeting, SamePitchClassInAnyOctave)
{
    constexpr double rate = 44100.0;
    NoteTargeting targeting;
    targeting.setNoteMask (EngineRunner::majorScale (7), rate);

    ASSERT_TRUE (targeting.target (periodOf (rate, detune (noteHz (7, 3), 20))));
    const double lowScale = targeting.getOctaveScale();
    const double lowRatio = targeting.getTargetRatio();
    EXPECT_EQ (targeting.getTargetNote(), 7);

    ASSERT_TRUE (targeting.target (periodOf (rate, detune (noteHz (7, 4), 20))));
    EXPECT_EQ (targeting.getTargetNote(), 7);
    // The octave scale folds a period into the table's octave. An octave up halves the period, so
    // the scale doubles while the ratio stays the same.
    EXPECT_DOUBLE_EQ (targeting.getOctaveScale(), 2.0 * lowScale);
    EXPECT_NEAR (targeting.getTargetRatio(), lowRatio, 1e-5);

    // A scale chosen for a very short period still places a long one: the scaled period
    // then passes 2^31 before the walk halves it back.
    NoteTargeting squeak;
    squeak.setNoteMask (EngineRunner::onlyNote (0), rate);
    // A period of 1.5 samples picks a large scale. Applied to 2150 samples, that scale passes 2^31
    // before the walk halves it back into range.
    ASSERT_TRUE (squeak.target (1.5));
    ASSERT_TRUE (squeak.target (2150.0));
    EXPECT_EQ (squeak.getTargetNote(), 0);
    EXPECT_GE (squeak.getTargetRatio(), 0.75);
    EXPECT_LE (squeak.getTargetRatio(), 1.5);
}

TEST (NoteTargeting, NewMaskMovesTheTargetAtTheNextAnalysis)
{
    constexpr double rate = 44100.0;
    NoteTargeting targeting;
    targeting.setNoteMask (EngineRunner::chromatic(), rate);
    const double period = periodOf (rate, detune (noteHz (4, 4), 10));
    ASSERT_TRUE (targeting.target (period));
    EXPECT_EQ (targeting.getTargetNote(), 4);

    auto withoutE = EngineRunner::majorScale (0);
    withoutE[4] = false;
    targeting.setNoteMask (withoutE, rate);
    // setNoteMask alone leaves the note as it was; the new table only counts from the next
    // target() call.
    EXPECT_EQ (targeting.getTargetNote(), 4) << "unchanged until the next analysis";
    ASSERT_TRUE (targeting.target (period));
    EXPECT_EQ (targeting.getTargetNote(), 5) << "F is 90 cents away, D 210";
}

TEST (NoteTargeting, GlideHalvesTheDistanceEveryRetuneTime)
{
    struct Case
    {
        double retuneMs, expectedCoef;
    };
    constexpr Case cases[] = { { 5.0, 0.98441 }, { 25.0, 0.99686 }, { 100.0, 0.99921 } };
    constexpr double rate = 44100.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.retuneMs << " ms");
        // The coefficient is chosen so the gap shrinks to half after retuneMs worth of analyses.
        // For 5 ms that is 44.1 analyses, and 0.98441^44.1 = 0.5.
        const double coef = NoteTargeting::glideCoefFor (rate, c.retuneMs);
        EXPECT_NEAR (coef, c.expectedCoef, 5e-6);

        NoteTargeting targeting;
        targeting.setNoteMask (EngineRunner::majorScale (0), rate);
        targeting.setGlideCoef (coef);
        const double period = periodOf (rate, detune (noteHz (4, 4), -30));

        // Analyses run every fifth sample: 8820 a second.
        const double analysesPerHalfLife = rate / 5.0 * c.retuneMs / 1000.0;
        double distanceBefore = 0.0, distanceAfter = 0.0;
        // The loop runs floor(half-life) + 1 analyses. distanceBefore holds the gap at the last
        // analysis inside the half-life and distanceAfter the gap one analysis later, so the two
        // must fall on either side of half.
        for (int analysis = 1; analysis <= static_cast<int> (analysesPerHalfLife) + 1; ++analysis)
        {
            ASSERT_TRUE (targeting.target (period));
            const double distance = targeting.getTargetRatio() - targeting.getGlideRatio();
            (analysis <= static_cast<int> (analysesPerHalfLife) ? distanceBefore : distanceAfter) = distance;
        }
        // The glide starts at ratio 1, so its first gap is the target ratio minus 1.
        const double initial = targeting.getTargetRatio() - 1.0;
        EXPECT_GT (distanceBefore, 0.5 * initial);
        EXPECT_LT (distanceAfter, 0.5 * initial);
    }

    // A retune time of zero or a rate of zero gives coefficient 0, which means the jump happens at
    // once.
    EXPECT_EQ (NoteTargeting::glideCoefFor (rate, 0.0), 0.0);
    EXPECT_EQ (NoteTargeting::glideCoefFor (0.0, 25.0), 0.0);
}
