// The expression controls through the whole engine: reference pitch, note hold, correction
// amount, humanize and an exact note. The output is judged by the tests' own pitch meter.
#include "EngineRunner.h"
#include "PitchMeter.h"
#include "PortableMath.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace TestSignals;

namespace
{
constexpr double rate = 44100.0;

/** Cents of out's pitch from referenceHz over [fromSeconds, fromSeconds + seconds). */
double centsAt (const std::vector<float>& out, double fromSeconds, double seconds, double referenceHz)
{
    const auto from = static_cast<size_t> (fromSeconds * rate);
    const auto count = std::min (static_cast<size_t> (seconds * rate), out.size() - from);
    const double hz = PitchMeter::frequencyHz (out.data() + from, count, rate, referenceHz / 2, referenceHz * 2);
    return hz > 0 ? centsBetween (hz, referenceHz) : 1e9;
}

/** Half the spread between the 5th and 95th percentile of the pitch, in cents, measured in 30 ms
    windows every 10 ms over [fromSeconds, toSeconds): the depth of a vibrato. */
double vibratoDepthCents (const std::vector<float>& out, double fromSeconds, double toSeconds, double referenceHz)
{
    std::vector<double> track;
    for (double t = fromSeconds; t + 0.03 < toSeconds; t += 0.01)
        track.push_back (centsAt (out, t, 0.03, referenceHz));
    std::sort (track.begin(), track.end());
    return 0.5 * (track[track.size() * 95 / 100] - track[track.size() * 5 / 100]);
}

/** Runs mono audio in blocks of 32 and counts the changes of the targeted note. */
int targetChanges (PitchEngine& engine, std::vector<float> audio)
{
    int changes = 0, last = -2;
    for (size_t start = 0; start + 32 <= audio.size(); start += 32)
    {
        engine.process (audio.data() + start, nullptr, audio.data() + start, nullptr, 32);
        const int now = engine.targetNote.load();
        if (now >= 0 && last >= 0 && now != last)
            ++changes;
        if (now >= 0)
            last = now;
    }
    return changes;
}
} // namespace

TEST (Expression, PortableMathMatchesTheLibraryToTheLastBits)
{
    for (double x : { 1e-300, 0.001, 0.5, 0.70710678, 0.9999, 1.0, 1.0001, 1.4142, 2.0, 3.0, 1000.0, 1e300 })
        EXPECT_NEAR (PortableMath::log2 (x), std::log2 (x), 4e-16 * std::max (1.0, std::abs (std::log2 (x)))) << x;
    for (double y : { -900.5, -30.25, -1.0, -0.5, -1e-9, 0.0, 1e-9, 0.29, 0.5, 0.75, 1.0, 9.99, 500.0 })
        EXPECT_NEAR (PortableMath::exp2 (y) / std::exp2 (y), 1.0, 4e-16) << y;
    EXPECT_EQ (PortableMath::exp2 (0.0), 1.0);
    EXPECT_EQ (PortableMath::log2 (1.0), 0.0);
    EXPECT_EQ (PortableMath::log2 (0.0), 0.0);
    EXPECT_EQ (PortableMath::log2 (-1.0), 0.0);
}

TEST (Expression, ReferencePitchMovesTheWholeGrid)
{
    // A4 = 442 Hz: a tone at 445 Hz comes out at 442 Hz (at 440 it would go to 440), and the
    // other notes move with it.
    const struct { double referenceHz, inputHz, expectedHz; } cases[] = {
        { 442.0, 445.0, 442.0 },
        { 440.0, 445.0, 440.0 },
        { 432.0, 261.0, 432.0 * std::pow (2.0, -9.0 / 12.0) },
        { 480.0, 300.0, 480.0 * std::pow (2.0, -8.0 / 12.0) },
        { 400.0, 300.0, 400.0 * std::pow (2.0, -5.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "A4 " << c.referenceHz << ", input " << c.inputHz);
        auto engine = EngineRunner::makeEngine (rate, 512, EngineRunner::chromatic());
        engine->setReferencePitch (c.referenceHz);
        const auto out = EngineRunner::runMono (*engine, voice (rate, c.inputHz, 1.2), 512);
        EXPECT_NEAR (centsAt (out, 0.8, 0.4, c.expectedHz), 0.0, 1.0);
    }

    // Out of range and not a number are limited or ignored; the last mask stays.
    auto engine = EngineRunner::makeEngine (rate, 512, EngineRunner::onlyNote (9));
    const int a440 = engine->getTargeting().getTablePeriod (0);
    engine->setReferencePitch (1000.0);
    EXPECT_NEAR (static_cast<double> (engine->getTargeting().getTablePeriod (0)) / a440, 440.0 / 480.0, 1e-5);
    engine->setReferencePitch (std::nan (""));
    EXPECT_EQ (engine->getTargeting().getTablePeriod (0), a440);
    EXPECT_EQ (engine->getTargeting().getTableSize(), 1);
}

TEST (Expression, NoteHoldStopsVibratoAroundAMidpointFlipping)
{
    // +-35 cents of vibrato at 5.5 Hz centred on the decision point between C4 and C#4.
    const double midpoint = detune (noteHz (0, 4), 49.3);
    const auto sung = vibrato (rate, midpoint, 35.0, 5.5, 4.0);

    const struct { double holdCents; int atMost, atLeast; } cases[] = {
        { 0.0, 1000, 30 }, // today: a change at nearly every crossing
        { 40.0, 1, 0 },
        { 50.0, 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "hold " << c.holdCents << " cents");
        auto engine = EngineRunner::makeEngine (rate, 32, EngineRunner::chromatic());
        engine->setNoteHold (c.holdCents);
        const int changes = targetChanges (*engine, sung);
        EXPECT_LE (changes, c.atMost);
        EXPECT_GE (changes, c.atLeast);
    }

    // Real changes of note still go through with the hold on: C4, D4, C4, then C#4 once allowed.
    auto engine = EngineRunner::makeEngine (rate, 32, EngineRunner::majorScale (0));
    engine->setNoteHold (50.0);
    for (int pitchClass : { 0, 2, 0 })
    {
        EngineRunner::runMono (*engine, voice (rate, noteHz (pitchClass, 4), 0.4), 32);
        EXPECT_EQ (engine->targetNote.load(), pitchClass);
    }
    engine->setNoteMask (EngineRunner::chromatic());
    EngineRunner::runMono (*engine, voice (rate, noteHz (1, 4), 0.4), 32);
    EXPECT_EQ (engine->targetNote.load(), 1);
}

TEST (Expression, CorrectionAmountMovesThatFractionOfTheWayInCents)
{
    // A steady tone 40 cents sharp of E4, in C major.
    const double e4 = noteHz (4, 4);
    const struct { double amount, expectedCents; } cases[] = { { 1.0, 0.0 }, { 0.5, 20.0 }, { 0.25, 30.0 }, { 0.0, 40.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount);
        auto engine = EngineRunner::makeEngine (rate, 256, EngineRunner::majorScale (0));
        engine->setCorrectionAmount (c.amount);
        const auto out = EngineRunner::runMono (*engine, voice (rate, detune (e4, 40.0), 1.2), 256);
        EXPECT_NEAR (centsAt (out, 0.8, 0.4, e4), c.expectedCents, 1.5);
        EXPECT_EQ (engine->targetNote.load(), 4) << "the note aimed at is the same whatever the amount";
    }
}

TEST (Expression, HumanizeKeepsASustainedNotesVibratoAndStillLandsNoteChangesAtOnce)
{
    // A3 20 cents flat with 30 cents of vibrato for 2 s, then a jump to a steady C4 20 cents sharp.
    const double a3 = noteHz (9, 3), c4 = noteHz (0, 4);
    const auto sung = concat (vibrato (rate, detune (a3, -20.0), 30.0, 5.5, 2.0), voice (rate, detune (c4, 20.0), 1.0));
    const double inputDepth = vibratoDepthCents (sung, 0.6, 1.9, a3);

    struct Result
    {
        double depth, meanCents, landingSeconds;
    };
    const auto run = [&] (double humanize) {
        auto engine = EngineRunner::makeEngine (rate, 128, EngineRunner::majorScale (0));
        engine->setHumanize (humanize);
        const auto out = EngineRunner::runMono (*engine, sung, 128);
        Result r {};
        r.depth = vibratoDepthCents (out, 0.6, 1.9, a3);
        r.meanCents = centsAt (out, 1.5, 0.4, a3);
        // The first 10 ms window after the jump that lies within 5 cents of C4.
        r.landingSeconds = 1.0;
        for (double t = 2.0; t < 2.3; t += 0.001)
            if (std::abs (centsAt (out, t, 0.02, c4)) < 5.0)
            {
                r.landingSeconds = t - 2.0;
                break;
            }
        return r;
    };

    const auto today = run (0.0), humanized = run (1.0);
    EXPECT_LT (today.depth, 0.2 * inputDepth) << "without humanize, retune 0 flattens the vibrato";
    EXPECT_GT (humanized.depth, 0.75 * inputDepth) << "input depth " << inputDepth;
    EXPECT_NEAR (humanized.meanCents, 0.0, 8.0) << "the held note's centre is still pulled onto A3";
    EXPECT_LE (humanized.landingSeconds, today.landingSeconds + 0.002) << "today " << today.landingSeconds;
    EXPECT_LT (humanized.landingSeconds, 0.1);
}

TEST (Expression, ExactNoteCorrectsToTheNoteItselfInItsOctave)
{
    // 240 Hz lies nearest B3 in C major; told C4 or G3, the voice goes there instead.
    const struct { int midiNote; double expectedHz; int pitchClass; } cases[] = {
        { 60, noteHz (0, 4), 0 }, { 55, noteHz (7, 3), 7 }, { 72, 480.0, 0 } /* two octaves' reach is limited to one */,
        { -1, noteHz (11, 3), 11 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.midiNote);
        auto engine = EngineRunner::makeEngine (rate, 256, EngineRunner::majorScale (0));
        engine->setExactNote (c.midiNote);
        const auto out = EngineRunner::runMono (*engine, voice (rate, 240.0, 1.2), 256);
        EXPECT_NEAR (centsAt (out, 0.8, 0.4, c.expectedHz), 0.0, 2.0);
        EXPECT_EQ (engine->targetNote.load(), c.pitchClass);
    }

    // Released mid-note, the allowed notes take over again at once; a new reference moves it too.
    auto engine = EngineRunner::makeEngine (rate, 256, EngineRunner::majorScale (0));
    engine->setExactNote (69);
    auto first = EngineRunner::runMono (*engine, voice (rate, 430.0, 1.0), 256);
    EXPECT_NEAR (centsAt (first, 0.6, 0.4, 440.0), 0.0, 2.0);
    engine->setReferencePitch (445.0);
    auto second = EngineRunner::runMono (*engine, voice (rate, 430.0, 1.0), 256);
    EXPECT_NEAR (centsAt (second, 0.6, 0.4, 445.0), 0.0, 2.0);
    engine->setExactNote (-1);
    engine->setReferencePitch (440.0);
    auto third = EngineRunner::runMono (*engine, voice (rate, 400.0, 1.0), 256);
    EXPECT_NEAR (centsAt (third, 0.6, 0.4, noteHz (7, 4)), 0.0, 2.0) << "400 Hz is nearest G4";
}
