// The formant-keeping method ("Preserve") through the whole engine: the envelope measure on a
// synthetic vowel, clicks, unvoiced input, stereo, the rates, the latency and switching methods.
#include "AllocationCounter.h"
#include "EngineRunner.h"
#include "FormantVowel.h"
#include "PitchMeter.h"
#include "SimdLevel.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace TestSignals;
using Mode = PitchEngine::FormantMode;

namespace
{
const char* modeName (Mode mode) { return mode == Mode::shift ? "Shift" : "Preserve"; }

/** An engine prepared as the processor prepares it, in mode from the start. */
std::unique_ptr<PitchEngine> makeEngine (Mode mode, double rate, int block, const std::array<bool, 12>& mask, double retuneMs = 0.0,
                                         int voiceType = 1, bool stereoIn = false, bool stereoOut = false)
{
    auto engine = EngineRunner::makeEngine (rate, block, mask, retuneMs, voiceType, stereoIn, stereoOut);
    engine->setFormantMode (mode);
    engine->reset();
    return engine;
}

/** x without its first `samples` (a method's latency), so it lines up with its input. */
std::vector<float> aligned (std::vector<float> x, int samples)
{
    x.erase (x.begin(), x.begin() + samples);
    return x;
}

/** The engine told to move the input by exactly `semitones`: the reference pitch puts f0 on a
    note, and that note plus the shift is the exact note. */
void moveBy (PitchEngine& engine, double f0, int semitones)
{
    const int note = static_cast<int> (std::floor (69.0 + 12.0 * std::log2 (f0 / 440.0) + 0.5));
    engine.setReferencePitch (f0 * std::pow (2.0, (69 - note) / 12.0));
    engine.setExactNote (note + semitones);
}

/** Index of the largest absolute sample. */
long loudest (const std::vector<float>& x)
{
    return std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x.begin();
}

/** The largest |out[n] - out[n - 1]| over [from, to) relative to the largest step of in within
    `around` samples of the same place; above 1 means out has a step in has nowhere near. */
double worstStepRatio (const std::vector<float>& in, const std::vector<float>& out, size_t from, size_t to, size_t around)
{
    std::vector<float> inSteps (in.size(), 0.0f);
    for (size_t i = 1; i < in.size(); ++i)
        inSteps[i] = std::abs (in[i] - in[i - 1]);
    double worst = 0.0;
    size_t where = 0;
    for (size_t n = std::max<size_t> (from, 1); n < std::min (to, out.size()); ++n)
    {
        const size_t lo = n > around ? n - around : 0, hi = std::min (in.size(), n + around + 1);
        const float local = *std::max_element (inSteps.begin() + static_cast<long> (lo), inSteps.begin() + static_cast<long> (hi));
        const double ratio = std::abs (out[n] - out[n - 1]) / std::max (local, 1e-6f);
        if (ratio > worst)
        {
            worst = ratio;
            where = n;
        }
    }
    if (worst > 1.0)
        std::printf ("largest step beyond the input's at output sample %zu: %g times\n", where, worst);
    return worst;
}
} // namespace

TEST (FormantPreserve, KeepsTheEnvelopeWhereShiftMovesItAndAFormantShiftMovesItByTheAmountAsked)
{
    // The vowel moved by an exact number of semitones, measured over its last half second
    // against the envelope each method should leave: Preserve the vowel's own (or the one moved
    // by the formant shift), Shift the vowel's own too, which it misses by many dB.
    constexpr double rate = 48000.0;
    struct Case
    {
        double f0;
        int semitones;
        double formantSemitones;
        double preserveBelowDb, shiftAboveDb;
    };
    constexpr Case cases[] = {
        { 130.0, 7, 0.0, 1.5, 10.0 },  // a fifth up: Shift moves the formants 7 semitones
        { 200.0, -5, 0.0, 2.0, 7.0 },  // a fourth down
        { 165.0, 12, 0.0, 1.0, 14.0 }, // an octave up
        { 150.0, 0, 4.0, 2.0, 0.0 },   // pitch kept, formants up a major third
        { 150.0, 3, -4.0, 2.0, 0.0 },  // both moved, in opposite directions
    };
    for (const auto& c : cases)
        for (Mode mode : { Mode::preserve, Mode::shift })
        {
            SCOPED_TRACE (testing::Message() << modeName (mode) << ", " << c.f0 << " Hz moved " << c.semitones
                                             << " semitones, formants " << c.formantSemitones);
            if (mode == Mode::shift && c.formantSemitones != 0.0)
                continue;
            auto engine = makeEngine (mode, rate, 512, EngineRunner::chromatic());
            moveBy (*engine, c.f0, c.semitones);
            engine->setFormantShift (c.formantSemitones);
            const auto out = EngineRunner::runMono (*engine, FormantVowel::make (c.f0, 1.2, rate), 512);

            const auto window = static_cast<size_t> (0.5 * rate);
            const float* end = out.data() + out.size() - window;
            const double outHz = c.f0 * std::pow (2.0, c.semitones / 12.0);
            const double asked = std::pow (2.0, c.formantSemitones / 12.0);
            EXPECT_NEAR (centsBetween (PitchMeter::frequencyHz (end, window, rate), outHz), 0.0, 1.0);
            if (mode == Mode::preserve)
            {
                EXPECT_LT (FormantVowel::envelopeErrorDb (end, window, rate, outHz, asked), c.preserveBelowDb);
                if (c.formantSemitones != 0.0)
                    EXPECT_GT (FormantVowel::envelopeErrorDb (end, window, rate, outHz, 1.0), 5.0) << "the formants did not move";
            }
            else
            {
                EXPECT_GT (FormantVowel::envelopeErrorDb (end, window, rate, outHz), c.shiftAboveDb);
            }
        }
}

TEST (FormantPreserve, MarksSitAtTheSamePointOfEveryPeriod)
{
    // A steady tone: over the last twenty marks each lies on a grid one true period wide,
    // within a thousandth of a period (jitter of a fiftieth of one already costs a dB or two
    // of the envelope), at every rate the core runs at.
    for (double rate : { 44100.0, 48000.0, 64000.0, 88000.0 })
        for (double hz : { 97.0, 211.3, 440.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, tone " << hz << " Hz");
            auto engine = makeEngine (Mode::preserve, rate, 256, EngineRunner::majorScale (0));
            EngineRunner::runMono (*engine, voice (rate, hz, 1.0), 256);
            const auto& shifter = engine->getFormantShifter();
            ASSERT_GT (shifter.getNumMarks(), 20);
            const double period = engine->getEngineRate() / hz;
            const int first = shifter.getNumMarks() - 20;
            double mean = 0.0;
            for (int i = first; i < shifter.getNumMarks(); ++i)
                mean += shifter.getMark (i).position - (i - first) * period;
            mean /= 20.0;
            for (int i = first; i < shifter.getNumMarks(); ++i)
                EXPECT_NEAR (shifter.getMark (i).position - (i - first) * period, mean, 0.001 * period) << i;
        }
}

TEST (FormantPreserve, NoStepWhereGrainsJoinOrWhereVoicedAndUnvoicedMeet)
{
    // Quiet noise, a voice corrected by 45 cents, silence, the voice again, and noise: no step
    // of the output is more than a tenth above the largest the input makes within a couple of
    // periods of the same place (the grains' windows add a little slope of their own). The
    // voice is smooth (three harmonics, faded in and out over 10 ms, so the rate converter does
    // not ring), and a seam between grains or a hard switch to the plain input would stand ten
    // times above it.
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const double sung = detune (noteHz (7, 3), 45.0);
        const auto tone = [&] (double seconds)
        {
            auto x = TestSignals::tone (rate, seconds, [=] (double) { return sung; }, 0.4, 3);
            const auto fade = static_cast<size_t> (0.01 * rate);
            for (size_t i = 0; i < fade; ++i)
            {
                const auto gain = static_cast<float> (i) / static_cast<float> (fade);
                x[i] *= gain;
                x[x.size() - 1 - i] *= gain;
            }
            return x;
        };
        const auto quietNoise = [&] (double seconds, uint32_t seed) { return noise (static_cast<size_t> (seconds * rate), seed, 0.02); };
        auto in = concat (concat (quietNoise (0.3, 1), tone (0.7)), std::vector<float> (static_cast<size_t> (0.2 * rate), 0.0f));
        in = concat (concat (in, tone (0.5)), quietNoise (0.3, 2));

        auto engine = makeEngine (Mode::preserve, rate, 256, EngineRunner::majorScale (0));
        const auto out = aligned (EngineRunner::runMono (*engine, in, 256), engine->getLatencySamples());
        const auto around = static_cast<size_t> (0.012 * rate);
        EXPECT_LE (worstStepRatio (in, out, 0, out.size(), around), 1.1);
    }
}

TEST (FormantPreserve, NoiseAndSilencePassExactlyAtTheDelay)
{
    for (double rate : { 44100.0, 48000.0 })
        for (int voiceType : { 0, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, voice type " << voiceType);
            auto engine = makeEngine (Mode::preserve, rate, 333, EngineRunner::chromatic(), 0.0, voiceType, true, true);
            auto left = noise (static_cast<size_t> (rate), 3, 0.5), right = noise (left.size(), 4, 0.3);
            const auto inLeft = left, inRight = right;
            EngineRunner::runStereo (*engine, left, right, { 333 });
            EXPECT_TRUE (engine->isSearching());
            const auto delay = static_cast<size_t> (engine->getLatencySamples());
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_NEAR (left[i], i < delay ? 0.0f : inLeft[i - delay], 1e-9) << i;
                ASSERT_NEAR (right[i], i < delay ? 0.0f : inRight[i - delay], 1e-9) << i;
            }

            auto quiet = makeEngine (Mode::preserve, rate, 333, EngineRunner::chromatic(), 0.0, voiceType, true, true);
            auto silentLeft = std::vector<float> (left.size(), 0.0f), silentRight = silentLeft;
            EngineRunner::runStereo (*quiet, silentLeft, silentRight, { 333 });
            EXPECT_LT (peak (silentLeft), 1e-9f);
            EXPECT_LT (peak (silentRight), 1e-9f);
        }
}

TEST (FormantPreserve, BothChannelsShareTheGrains)
{
    // The right channel is the left one scaled: whatever grains the left gets, the right gets
    // the same ones, so it comes out scaled the same way. One input to two outputs copies.
    constexpr double rate = 48000.0;
    const auto left = concat (voice (rate, detune (noteHz (2, 4), 35.0), 0.8), noise (static_cast<size_t> (rate / 4), 5, 0.2));
    std::vector<float> right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
        right[i] = -0.5f * left[i];

    auto engine = makeEngine (Mode::preserve, rate, 256, EngineRunner::majorScale (0), 0.0, 1, true, true);
    engine->setFormantShift (3.0);
    auto outLeft = left, outRight = right;
    EngineRunner::runStereo (*engine, outLeft, outRight, { 256 });
    EXPECT_EQ (engine->targetNote.load(), -1) << "the noise at the end loses the pitch";
    EXPECT_GT (peak (outLeft), 0.2f);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR (outRight[i], -0.5f * outLeft[i], 2e-6) << i;

    auto mono = makeEngine (Mode::preserve, rate, 256, EngineRunner::majorScale (0), 0.0, 1, false, true);
    mono->setFormantShift (3.0);
    auto a = left, b = std::vector<float> (left.size(), 0.0f);
    for (size_t start = 0; start < a.size(); start += 256)
        mono->process (a.data() + start, nullptr, a.data() + start, b.data() + start, static_cast<int> (std::min<size_t> (256, a.size() - start)));
    EXPECT_EQ (a, outLeft);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-9) << i;
}

TEST (FormantPreserve, CorrectsAtEveryRateAndKeepsSilenceSilent)
{
    struct Case
    {
        double rate;
        int block;
    };
    constexpr Case cases[] = { { 16000.0, 64 }, { 22050.0, 333 }, { 44100.0, 512 }, { 48000.0, 1 }, { 96000.0, 1024 }, { 192000.0, 480 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.block);
        const double target = noteHz (9, 3);
        auto engine = makeEngine (Mode::preserve, c.rate, c.block, EngineRunner::majorScale (0), 0.0, 1, true, true);
        auto left = concat (voice (c.rate, detune (target, -40.0), 1.2), std::vector<float> (static_cast<size_t> (c.rate / 2), 0.0f));
        auto right = left;
        EngineRunner::runStereo (*engine, left, right, { c.block });

        const auto window = static_cast<size_t> (0.4 * c.rate);
        const size_t end = static_cast<size_t> (1.2 * c.rate) + static_cast<size_t> (engine->getLatencySamples()) - window / 4;
        EXPECT_NEAR (centsBetween (PitchMeter::frequencyHz (left, end - window, window, c.rate), target), 0.0, 1.0);
        for (const auto* out : { &left, &right })
        {
            EXPECT_EQ (countNonFinite (*out), 0u);
            EXPECT_EQ (countDenormal (*out), 0u);
            EXPECT_LE (peak (*out), 0.9999f);
            EXPECT_LT (peak (*out, out->size() - static_cast<size_t> (c.rate / 8)), 1e-6f) << "the end of the silence";
        }
    }
}

TEST (FormantPreserve, AClickComesOutExactlyTheReportedLatencyLateInEachMode)
{
    // The delay is one period of the voice type's lowest pitch at the core's rate, and the
    // converter's filters; "Shift" keeps its own. These are what hosts and the manual are told.
    struct Case
    {
        double rate;
        int shift, preserve[4]; // by voice type: Soprano, Alto/Tenor, Baritone/Bass, Instrument
    };
    constexpr Case cases[] = {
        { 16000.0, 33, { 129, 206, 273, 297 } },     { 22050.0, 59, { 175, 281, 373, 406 } },
        { 44100.0, 110, { 342, 554, 737, 804 } },    { 48000.0, 110, { 372, 602, 802, 875 } },
        { 96000.0, 229, { 753, 1213, 1613, 1759 } }, { 192000.0, 461, { 1509, 2429, 3229, 3521 } },
    };
    for (const auto& c : cases)
        for (int voiceType = 0; voiceType < 4; ++voiceType)
            for (Mode mode : { Mode::shift, Mode::preserve })
            {
                SCOPED_TRACE (testing::Message() << c.rate << " Hz, voice type " << voiceType << ", " << modeName (mode));
                const int expected = mode == Mode::shift ? c.shift : c.preserve[voiceType];
                EXPECT_EQ (PitchEngine::latencyFor (mode, c.rate, voiceType), expected);

                auto engine = makeEngine (mode, c.rate, 256, EngineRunner::chromatic(), 0.0, voiceType, true, true);
                EXPECT_EQ (engine->getLatencySamples(), expected);
                std::vector<float> left (static_cast<size_t> (expected) + 4000, 0.0f);
                left[1000] = 0.5f;
                auto right = left;
                EngineRunner::runStereo (*engine, left, right, { 256 });
                EXPECT_EQ (loudest (left) - 1000, expected);
                EXPECT_EQ (loudest (right) - 1000, expected);
            }

    // The latency follows the mode and the voice type as they are set.
    auto engine = makeEngine (Mode::shift, 48000.0, 256, EngineRunner::chromatic());
    engine->setFormantMode (Mode::preserve);
    EXPECT_EQ (engine->getLatencySamples(), 602);
    engine->setVoiceType (2);
    EXPECT_EQ (engine->getLatencySamples(), 802);
    engine->setFormantMode (Mode::shift);
    EXPECT_EQ (engine->getLatencySamples(), 110);
}

TEST (FormantPreserve, SwitchingModeMidStreamCrossfadesAndShiftComesBackExactly)
{
    // A voice corrected to G: switched to Preserve and back while it sings. No step beyond the
    // input's own; and since the splicing shifter runs on beneath the grains, once the fade
    // back has ended the output is exactly what Shift alone would have given.
    for (double rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const auto in = TestSignals::tone (rate, 2.0, [] (double) { return detune (noteHz (7, 3), 40.0); }, 0.4, 3);
        constexpr size_t block = 128;
        auto reference = makeEngine (Mode::shift, rate, block, EngineRunner::majorScale (0));
        const auto alone = EngineRunner::runMono (*reference, in, block);

        auto engine = makeEngine (Mode::shift, rate, block, EngineRunner::majorScale (0));
        auto out = in;
        const auto toPreserve = static_cast<size_t> (0.6 * rate) / block * block, toShift = static_cast<size_t> (1.2 * rate) / block * block;
        for (size_t start = 0; start < out.size(); start += block)
        {
            if (start == toPreserve)
                engine->setFormantMode (Mode::preserve);
            if (start == toShift)
                engine->setFormantMode (Mode::shift);
            engine->process (out.data() + start, nullptr, out.data() + start, nullptr, static_cast<int> (std::min<size_t> (block, out.size() - start)));
        }

        // The output around each switch against the input around the same place.
        const auto span = static_cast<size_t> (0.05 * rate);
        const auto around = static_cast<size_t> (0.015 * rate);
        for (size_t at : { toPreserve, toShift })
            EXPECT_LE (worstStepRatio (in, out, at - span, at + span, around), 1.1) << "switch at " << at;

        // Where the core runs at the host's rate, exactly; above it the converter's filters
        // still remember the fade, fainter every sample.
        const size_t fadeEnd = toShift + static_cast<size_t> (0.011 * rate);
        for (size_t i = fadeEnd; i < out.size(); ++i)
            if (engine->getRateFactor() == 1)
                ASSERT_EQ (out[i], alone[i]) << i;
            else if (i > fadeEnd + static_cast<size_t> (0.05 * rate))
                ASSERT_NEAR (out[i], alone[i], 1e-6) << i;
    }
}

TEST (FormantPreserve, TheFormantShiftChangesNothingInShift)
{
    const auto in = voice (48000.0, detune (noteHz (4, 3), -30.0), 0.8);
    auto plain = makeEngine (Mode::shift, 48000.0, 256, EngineRunner::majorScale (0));
    auto shifted = makeEngine (Mode::shift, 48000.0, 256, EngineRunner::majorScale (0));
    shifted->setFormantShift (-7.5);
    EXPECT_EQ (EngineRunner::runMono (*shifted, in, 256), EngineRunner::runMono (*plain, in, 256));

    // Limited to +-12 semitones; NaN counts as none.
    shifted->setFormantShift (30.0);
    EXPECT_EQ (shifted->getFormantShift(), 12.0);
    shifted->setFormantShift (std::nan (""));
    EXPECT_EQ (shifted->getFormantShift(), 0.0);
}

TEST (FormantPreserve, OutputIsPinnedAtEachRateFactorAndSimdLevel)
{
    // As for Shift: any change to the arithmetic shows as a different checksum, and the Windows
    // build must give the same bits.
    struct Case
    {
        double sampleRate;
        uint64_t expected;
    };
    const Case cases[] = { { 44100.0, 0xc986b0f9c5ac5425ull }, { 96000.0, 0xe45670fcc8047291ull }, { 22050.0, 0xbfc65458a436e243ull } };

    struct RestoreLevel
    {
        ~RestoreLevel() { Simd::cap (Simd::supported()); }
    } restore;

    for (int level = 0; level <= static_cast<int> (Simd::supported()); ++level)
        for (const auto& c : cases)
        {
            Simd::cap (static_cast<SimdLevel> (level));
            SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, SIMD level " << level);
            const double rate = c.sampleRate;
            // Vibrato, a glide, noise, a low note with the formants moved, and silence.
            auto left = concat (vibrato (rate, 220.0, 80.0, 5.5, 1.0), glide (rate, 150.0, 400.0, 0.8));
            left = concat (concat (left, noise (static_cast<size_t> (rate / 4), 7)), voice (rate, 110.0, 0.8));
            left = concat (left, std::vector<float> (static_cast<size_t> (rate / 4), 0.0f));
            auto right = concat (noise (left.size() / 2, 8, 0.1), vibrato (rate, 330.0, 30.0, 6.0, 5.0));
            right.resize (left.size());

            auto engine = makeEngine (Mode::preserve, rate, 512, EngineRunner::majorScale (2), 10.0, 1, true, true);
            engine->setFormantShift (-3.3);
            EngineRunner::runStereo (*engine, left, right, { 512 });
            const uint64_t sum = EngineRunner::checksum (right, EngineRunner::checksum (left));
            EXPECT_EQ (sum, c.expected) << std::hex << "0x" << sum;
        }
}
