// End to end through the processor, as a host drives it: the corrected pitch is measured by the
// tests' own meter, never by the engine's detector.
#include "PitchMeter.h"
#include "ProcessorHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Runs mono audio through a prepared processor in host blocks; returns the output. */
std::vector<float> process (RetunerProcessor& processor, const std::vector<float>& input, int blockSize)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, n);
        processor.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (std::ptrdiff_t) start);
    }
    return output;
}

double centsOffAt (const std::vector<float>& x, double sampleRate, double fromSeconds, double seconds, double referenceHz)
{
    // The meter looks an octave either side of the reference, so short windows still fit two periods.
    const auto from = (size_t) (fromSeconds * sampleRate);
    const auto count = std::min ((size_t) (seconds * sampleRate), x.size() - from);
    const double hz = PitchMeter::frequencyHz (x.data() + from, count, sampleRate, referenceHz / 2, referenceHz * 2);
    return hz > 0 ? TestSignals::centsBetween (hz, referenceHz) : 1e9;
}
} // namespace

TEST (Correction, DetunedVoicesComeOutOnTheNote)
{
    // A in C major at three octaves, with the voice type a singer in that range would pick.
    const struct { double hz; int voiceType; } voices[] = { { 110, 2 }, { 220, 1 }, { 440, 0 } };
    constexpr double toleranceCents = 3.0; // what a trained ear hears as in tune on a held note

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& v : voices)
            for (double cents : { 30.0, -30.0, 45.0, -45.0 })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << v.hz << " Hz voice, " << cents << " cents");
                RetunerProcessor processor;
                setParameter (processor, "voiceType", (float) v.voiceType);
                prepare (processor, rate, 512);

                const auto input = TestSignals::voice (rate, TestSignals::detune (v.hz, cents), 1.2);
                const auto output = process (processor, input, 512);

                EXPECT_NEAR (centsOffAt (input, rate, 0.7, 0.5, v.hz), cents, 0.5) << "the meter reads the input";
                EXPECT_NEAR (centsOffAt (output, rate, 0.7, 0.5, v.hz), 0.0, toleranceCents);
                EXPECT_EQ (processor.engine.targetNote.load(), 9);
            }
}

TEST (Correction, RetuneTimeIsTheHalfLifeOfTheGlide)
{
    constexpr double rate = 44100, hz = 220, startCents = -40;
    const auto input = TestSignals::voice (rate, TestSignals::detune (hz, startCents), 1.0);

    // Deviation over time, in 20 ms windows every 2 ms.
    const auto timeToReach = [&] (const std::vector<float>& output, double cents) {
        for (double t = 0.005; t < 0.9; t += 0.002)
            if (std::abs (centsOffAt (output, rate, t, 0.02, hz)) <= cents)
                return t;
        return 1e9;
    };

    for (float retuneMs : { 25.0f, 50.0f })
    {
        SCOPED_TRACE (retuneMs);
        RetunerProcessor processor;
        setParameter (processor, "retuneMs", retuneMs);
        prepare (processor, rate, 256);
        const auto output = process (processor, input, 256);

        // From half the distance to an eighth takes two half-lives, wherever the glide started.
        const double half = timeToReach (output, 20.0), eighth = timeToReach (output, 5.0);
        EXPECT_NEAR ((eighth - half) * 1000.0 / 2, retuneMs, retuneMs * 0.3);
        EXPECT_NEAR (centsOffAt (output, rate, 0.7, 0.3, hz), 0.0, 3.0);
    }

    RetunerProcessor snapping;
    prepare (snapping, rate, 256);
    const auto snapped = process (snapping, input, 256);
    const double start = timeToReach (snapped, 39.0), done = timeToReach (snapped, 3.0);
    EXPECT_LT ((done - start) * 1000.0, 15.0) << "0 ms snaps at once";
}

TEST (Correction, HostileInputStaysFiniteAndCorrectionComesBack)
{
    const auto burst = [] (double rate, int kind) {
        std::vector<float> x ((size_t) (rate * 0.3));
        for (size_t i = 0; i < x.size(); ++i)
        {
            switch (kind)
            {
                case 0: x[i] = i % 7 == 0 ? NAN : 0.3f; break;
                case 1: x[i] = i % 2 == 0 ? INFINITY : -INFINITY; break;
                case 2: x[i] = i % 3 == 0 ? 1e30f : -1e30f; break;
                case 3: x[i] = 1e-40f; break;
                case 4: x[i] = 1.0f; break;
                default: x[i] = (i / 50) % 2 == 0 ? 1.0f : -1.0f; break;
            }
        }
        return x;
    };
    const char* const names[] = { "NaN burst", "+-Inf", "1e30", "denormals", "DC 1.0", "full-scale square" };

    for (double rate : { 48000.0, 192000.0 })
        for (int kind = 0; kind < 6; ++kind)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << names[kind]);
            RetunerProcessor processor;
            prepare (processor, rate, 512);

            const double hz = TestSignals::detune (220, 35);
            auto input = TestSignals::voice (rate, hz, 0.5);
            const auto bad = burst (rate, kind);
            input.insert (input.end(), bad.begin(), bad.end());
            const auto after = TestSignals::voice (rate, hz, 1.5);
            input.insert (input.end(), after.begin(), after.end());

            const auto output = process (processor, input, 512);
            EXPECT_EQ (TestSignals::countNonFinite (output), 0u);
            EXPECT_LE (TestSignals::peak (output), 1.0f);
            // Within a second of clean input the voice is on A again.
            EXPECT_NEAR (centsOffAt (output, rate, 0.8 + 1.0, 0.5, 220), 0.0, 3.0);
        }
}

TEST (Correction, PreparingAgainAtAnotherRateStaysOnTheNote)
{
    // The engine's note table is built for its rate, so every re-prepare must send the note
    // mask again, even though the switches did not change.
    const double rateChanges[][2] = { { 44100, 48000 }, { 48000, 44100 }, { 48000, 96000 } };

    for (const auto& rates : rateChanges)
    {
        SCOPED_TRACE (testing::Message() << rates[0] << " Hz, then " << rates[1] << " Hz");
        RetunerProcessor processor;
        for (double rate : rates)
        {
            prepare (processor, rate, 512);
            const auto input = TestSignals::voice (rate, TestSignals::detune (220, 30), 1.2);
            const auto output = process (processor, input, 512);
            EXPECT_NEAR (centsOffAt (output, rate, 0.7, 0.5, 220), 0.0, 3.0) << "at " << rate << " Hz";
        }
    }
}

TEST (Correction, ExpressionControlsReachTheEngine)
{
    using TestSignals::detune;
    using TestSignals::noteHz;
    // A4 = 442 Hz takes a tone at 445 Hz to 442 Hz; an amount of 50 % takes one 40 cents sharp of
    // E4 to 20 cents sharp; both at once move half way to the new grid's E4.
    const double e4 = noteHz (4, 4), e4at442 = e4 * 442.0 / 440.0;
    const struct { float referenceHz, amountPercent; double inputHz, referenceOut, expectedCents; } cases[] = {
        { 442.0f, 100.0f, 445.0, 442.0, 0.0 },
        { 440.0f, 50.0f, detune (e4, 40.0), e4, 20.0 },
        { 442.0f, 50.0f, detune (e4at442, 40.0), e4at442, 20.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "A4 " << c.referenceHz << " Hz, amount " << c.amountPercent << " %");
        RetunerProcessor processor;
        prepare (processor, 44100, 512);
        setParameter (processor, "referencePitch", c.referenceHz);
        setParameter (processor, "correctionAmount", c.amountPercent);
        setParameter (processor, "scale", 2);
        processor.handleUpdateNowIfNeeded();
        const auto out = process (processor, TestSignals::voice (44100, c.inputHz, 1.5), 512);
        EXPECT_NEAR (centsOffAt (out, 44100, 1.0, 0.45, c.referenceOut), c.expectedCents, 1.5);
    }
}
