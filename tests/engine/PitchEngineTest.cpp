/*
 * Runs PitchEngine end to end through EngineRunner and TestSignals and checks what reaches its
 * outputs. Cases cover landing detuned voices on scale notes, the retune time as the glide's
 * half-life, and invalid retune times. Further cases cover empty and split blocks, reset, channel
 * layouts, and clean bounded output at every rate. The rest cover allocation-free processing and
 * setters, recovery after hostile input, when the note table follows the rate, a pinned checksum
 * per rate and SIMD level, and the top note of each voice type. Pitches are judged by PitchMeter
 * over the last 0.4 s of output, or by the engine's own tracker and targeting state.
 */
#include "AllocationCounter.h"
#include "EngineRunner.h"
#include "PitchMeter.h"
#include "SimdLevel.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

using namespace TestSignals;

namespace
{
constexpr double allRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

/** Output pitch over the 0.4 s that end at the end of out. */
double finalPitchHz (const std::vector<float>& out, double rate)
{
    // The output must hold at least 0.4 s. The window ends at its last sample, so the settled
    // glide is measured rather than the onset.
    const auto window = static_cast<size_t> (0.4 * rate);
    return PitchMeter::frequencyHz (out, out.size() - window, window, rate);
}
} // namespace

TEST (PitchEngine, CorrectsDetunedVoicesOntoTheNearestNote)
{
    struct Case
    {
        double sampleRate;
        int pitchClass, octave;
        double cents;
        int blockSize;
    };
    // Targets in C major; the input is detuned from the target note.
    constexpr Case cases[] = {
        { 44100.0, 4, 4, -30.0, 512 }, { 48000.0, 9, 3, 45.0, 64 },   { 44100.0, 9, 2, -45.0, 1024 },
        { 96000.0, 9, 4, 30.0, 480 },  { 192000.0, 0, 4, -30.0, 512 }, { 88200.0, 7, 3, 40.0, 333 },
    };
    for (const auto& c : cases)
    {
        // pitchClass counts semitones from C, so (4, 4) is E4 and (9, 3) is A3. Every target is in
        // C major, so the nearest allowed note is the undetuned one.
        const double target = noteHz (c.pitchClass, c.octave);
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << target << " Hz " << c.cents << " cents");
        auto engine = EngineRunner::makeEngine (c.sampleRate, c.blockSize, EngineRunner::majorScale (0));
        const auto out = EngineRunner::runMono (*engine, voice (c.sampleRate, detune (target, c.cents), 1.5), c.blockSize);

        EXPECT_EQ (engine->targetNote.load(), c.pitchClass);
        EXPECT_NEAR (centsBetween (finalPitchHz (out, c.sampleRate), target), 0.0, 3.0);
    }

    auto e = EngineRunner::makeEngine (48000.0, 512, EngineRunner::majorScale (0));
    EngineRunner::runMono (*e, voice (48000.0, detune (noteHz (4, 4), -30.0), 0.5), 512);
    // Sung 30 cents flat, E4 needs a ratio of 2^(30/1200) ≈ 1.01748, which the target ratio must
    // match within 0.0002.
    EXPECT_NEAR (e->getTargeting().getTargetRatio(), 1.0175, 0.0002);
}

TEST (PitchEngine, RetuneTimeIsTheHalfLifeOfTheGlide)
{
    constexpr double rate = 44100.0, retuneMs = 25.0;
    auto engine = EngineRunner::makeEngine (rate, 5, EngineRunner::majorScale (0), retuneMs);
    auto audio = voice (rate, detune (noteHz (4, 4), -30.0), 0.5);

    // Find the first analysis, then watch the glide for one and two retune times.
    size_t start = 0;
    // Stepping one sample at a time finds the first analysis exactly: the sample at which
    // targetNote stops being -1.
    while (engine->targetNote.load() == -1 && start < audio.size())
    {
        engine->process (audio.data() + start, nullptr, audio.data() + start, nullptr, 1);
        ++start;
    }
    ASSERT_LT (start, audio.size());
    const double target = engine->getTargeting().getTargetRatio();
    // The glide ratio starts from 1, so target − 1 is the whole distance the glide has to cover.
    const double initial = target - 1.0;
    // 44100 · 25 / 1000 = 1102.5, truncated to 1102 samples.
    const auto samplesPerHalfLife = static_cast<size_t> (rate * retuneMs / 1000.0);
    for (int halfLives = 1; halfLives <= 2; ++halfLives)
    {
        EngineRunner::runMono (*engine, std::vector<float> (audio.begin() + static_cast<long> (start), audio.begin() + static_cast<long> (start + samplesPerHalfLife)), 5);
        start += samplesPerHalfLife;
        // The remaining share of the distance must be 0.5 after one retune time and 0.25 after
        // two, each within 0.01.
        EXPECT_NEAR ((target - engine->getTargeting().getGlideRatio()) / initial, std::pow (0.5, halfLives), 0.01);
    }
}

TEST (PitchEngine, RetuneTimeIgnoresNegativeAndNonFiniteValues)
{
    PitchEngine engine;
    for (double bad : { -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity() })
    {
        // Setting 25 first shows that each bad value replaces the previous setting with 0 rather
        // than leaving it. The glide coefficient drops to 0 along with it.
        engine.setRetuneMs (25.0);
        engine.setRetuneMs (bad);
        EXPECT_EQ (engine.getRetuneMs(), 0.0) << bad;
        EXPECT_EQ (engine.getTargeting().getGlideCoef(), 0.0) << bad;
    }
}

TEST (PitchEngine, EmptyBlocksChangeNothing)
{
    const auto audio = voice (44100.0, 250.0, 0.5);
    auto reference = EngineRunner::makeEngine (44100.0, 512, EngineRunner::chromatic());
    const auto expected = EngineRunner::runMono (*reference, audio, 512);

    auto engine = EngineRunner::makeEngine (44100.0, 512, EngineRunner::chromatic());
    float dummy = 0.3f;
    // Lengths of 0 and -4 must neither write the buffer nor advance any state, so the run that
    // follows matches a fresh engine bit for bit.
    engine->process (&dummy, nullptr, &dummy, nullptr, 0);
    engine->process (&dummy, nullptr, &dummy, nullptr, -4);
    EXPECT_EQ (dummy, 0.3f);
    EXPECT_EQ (EngineRunner::runMono (*engine, audio, 512), expected);
}

TEST (PitchEngine, ResetClearsTheSignalStateAndKeepsTheConfiguration)
{
    for (double rate : { 48000.0, 96000.0, 192000.0, 16000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        // Voice type 2 is chosen so that keeping it through reset is visible. 16 kHz adds a rate
        // below 44 kHz, where the core runs at a multiple of the host rate.
        auto engine = EngineRunner::makeEngine (rate, 256, EngineRunner::majorScale (0), 25.0, 2);
        EngineRunner::runMono (*engine, voice (rate, detune (noteHz (4, 3), -30.0), 0.5), 256);
        ASSERT_EQ (engine->targetNote.load(), 4);
        const double glideCoef = engine->getTargeting().getGlideCoef();

        engine->reset();
        EXPECT_EQ (engine->targetNote.load(), -1);
        EXPECT_TRUE (engine->isSearching());
        EXPECT_EQ (engine->getTargeting().getGlideRatio(), 1.0);
        EXPECT_EQ (engine->getVoiceType(), 2);
        EXPECT_EQ (engine->getTargeting().getGlideCoef(), glideCoef);
        // 7 is the size of the C major table, so reset neither rebuilt nor emptied the table.
        EXPECT_EQ (engine->getTargeting().getTableSize(), 7);

        // The shifter starts 110 engine-rate samples behind an empty history, and the
        // converter's filters start from rest: exact zeros until then.
        const auto out = EngineRunner::runMono (*engine, std::vector<float> (2000, 0.5f), 256);
        // The 110 engine-rate samples become host samples by multiplying by the rate factor before
        // dividing by the up factor, so only one integer rounding happens.
        const size_t silent = 110 * static_cast<size_t> (engine->getRateFactor()) / static_cast<size_t> (engine->getUpFactor());
        for (size_t i = 0; i < silent; ++i)
            ASSERT_EQ (out[i], 0.0f) << i;
        // After the silent start, the constant 0.5 input must come through above 0.4.
        EXPECT_GT (peak (out), 0.4f);
    }
}

TEST (PitchEngine, ChannelLayouts)
{
    constexpr double rate = 48000.0;
    const auto voiceIn = voice (rate, detune (noteHz (2, 4), 35.0), 1.0);
    const auto other = noise (voiceIn.size(), 9);

    // One input, two outputs: channel 1 is channel 0 shifted the same way, with its own noise draw.
    {
        // The last two arguments give one input and two outputs. right starts as zeros and is
        // passed only as the second output.
        auto engine = EngineRunner::makeEngine (rate, 256, EngineRunner::majorScale (0), 0.0, 1, false, true);
        auto left = voiceIn;
        auto right = std::vector<float> (left.size(), 0.0f);
        for (size_t start = 0; start < left.size(); start += 256)
            engine->process (left.data() + start, nullptr, left.data() + start, right.data() + start,
                             static_cast<int> (std::min<size_t> (256, left.size() - start)));
        EXPECT_EQ (engine->targetNote.load(), 2);
        // The 1e-9 tolerance leaves room only for the separate noise draws of the two outputs.
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_NEAR (left[i], right[i], 1e-9) << i;
    }

    // Two inputs, one output: input 1 plays no part and channel 1's history stays empty.
    {
        auto first = EngineRunner::makeEngine (rate, 256, EngineRunner::majorScale (0), 0.0, 1, true, false);
        auto second = EngineRunner::makeEngine (rate, 256, EngineRunner::majorScale (0), 0.0, 1, true, false);
        auto a = voiceIn, b = voiceIn;
        const auto zeros = std::vector<float> (voiceIn.size(), 0.0f);
        for (size_t start = 0; start < a.size(); start += 256)
        {
            const int n = static_cast<int> (std::min<size_t> (256, a.size() - start));
            // first gets noise on input 1 and second gets zeros. Identical outputs in a and b show
            // that input 1 has no effect.
            first->process (a.data() + start, other.data() + start, a.data() + start, nullptr, n);
            second->process (b.data() + start, zeros.data() + start, b.data() + start, nullptr, n);
        }
        EXPECT_EQ (a, b);
        const double* historyB = first->getHistory().newestB();
        // Ages 0 to ringSize − 1 cover every slot of channel B's ring.
        for (int age = 0; age < SignalHistory::ringSize; ++age)
            ASSERT_EQ (historyB[age], 0.0);
    }
}

TEST (PitchEngine, BlockSplitsDoNotMatter)
{
    // Fixed, so that a failure repeats; printed with any failure.
    constexpr unsigned seed = 20240611;
    SCOPED_TRACE (testing::Message() << "random split seed " << seed);
    std::mt19937 random (seed);

    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (bool stereoInput : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << (stereoInput ? "stereo" : "mono") << " input");
            // Left is a vibrato followed by a falling glide. Right is half a second of 0.2 noise
            // and then another vibrato, cut or padded to left's length.
            const auto left = concat (vibrato (rate, 196.0, 50.0, 5.5, 1.0), glide (rate, 300.0, 150.0, 0.5));
            auto right = concat (noise (static_cast<size_t> (rate / 2), 4, 0.2), vibrato (rate, 250.0, 20.0, 4.0, 1.0));
            right.resize (left.size());

            auto reference = EngineRunner::makeEngine (rate, 1024, EngineRunner::majorScale (7), 12.5, 1, stereoInput, true);
            auto refLeft = left, refRight = right;
            // The reference's block list has a single entry, the whole length of the signal.
            EngineRunner::runStereo (*reference, refLeft, refRight, { static_cast<int> (left.size()) });

            std::vector<int> blocks;
            std::uniform_int_distribution<int> length (1, 1024);
            // 400 random lengths from 1 to 1024, drawn in the same sequence on every run because
            // the seed is fixed.
            for (int i = 0; i < 400; ++i)
                blocks.push_back (length (random));
            auto engine = EngineRunner::makeEngine (rate, 1024, EngineRunner::majorScale (7), 12.5, 1, stereoInput, true);
            auto outLeft = left, outRight = right;
            EngineRunner::runStereo (*engine, outLeft, outRight, blocks);

            // Mono input, or any input below 50 kHz, must come out bit-identical however the
            // blocks fall.
            if (! stereoInput || rate < 50000.0)
            {
                ASSERT_EQ (outLeft, refLeft);
                ASSERT_EQ (outRight, refRight);
                continue;
            }
            // Two input channels above 50 kHz: the converter's noise floor draws a chunk of
            // channel 0 before channel 1, so which draw meets which sample follows the
            // chunking. That moves a few float roundings, nothing more.
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_NEAR (outLeft[i], refLeft[i], 1e-7) << i;
                ASSERT_NEAR (outRight[i], refRight[i], 1e-7) << i;
            }
        }
}

TEST (PitchEngine, EveryRateAndBlockSizeGivesCleanOutputAndSilenceStaysSilent)
{
    constexpr int blockSizes[] = { 1, 64, 512, 1024, 333 };
    for (double rate : allRates)
        for (int blockSize : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, block " << blockSize);
            // n is a quarter second at each rate. Each channel is a quarter second of signal
            // followed by n zeros.
            const auto n = static_cast<size_t> (0.25 * rate);
            auto engine = EngineRunner::makeEngine (rate, blockSize, EngineRunner::majorScale (0), 5.0, 1, true, true);

            auto left = concat (voice (rate, 180.0, 0.25), std::vector<float> (n, 0.0f));
            auto right = concat (noise (n, 5), std::vector<float> (n, 0.0f));
            EngineRunner::runStereo (*engine, left, right, { blockSize });
            for (const auto* out : { &left, &right })
            {
                EXPECT_EQ (countNonFinite (*out), 0u);
                EXPECT_EQ (countDenormal (*out), 0u);
                EXPECT_LE (peak (*out), 0.9999f);
                // peak from index size − n/4 covers the last sixteenth of a second of silence,
                // which must have died away below 1e-6.
                EXPECT_LT (peak (*out, out->size() - n / 4), 1e-6f) << "the end of the silence";
            }

            // Silence from the start stays at the noise floor.
            auto quiet = EngineRunner::makeEngine (rate, blockSize, EngineRunner::majorScale (0), 5.0, 1, true, true);
            auto silentLeft = std::vector<float> (n, 0.0f), silentRight = silentLeft;
            EngineRunner::runStereo (*quiet, silentLeft, silentRight, { blockSize });
            EXPECT_LT (peak (silentLeft), 1e-9f);
            EXPECT_LT (peak (silentRight), 1e-9f);
            EXPECT_EQ (countDenormal (silentLeft), 0u);
        }
}

TEST (PitchEngine, ProcessAndSettersNeverAllocate)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        auto engine = EngineRunner::makeEngine (rate, 256, EngineRunner::majorScale (0), 0.0, 1, true, true);
        auto left = concat (voice (rate, 220.0, 0.3), noise (static_cast<size_t> (rate / 10), 6));
        auto right = left;

        // The count starts after makeEngine has prepared the engine, so only the setters, process
        // and reset are measured.
        const size_t before = AllocationCounter::count();
        for (size_t start = 0, block = 0; start + 600 < left.size(); start += 600, ++block)
        {
            // Each 600-sample block changes every setter. Voice type cycles 0 to 4, retune 0 to 60
            // ms, reference 430 to 460 and correction 0 to 1 in quarters. Formant shift cycles −6
            // to +6, and the formant mode switches every two blocks. The exact note is 57 + block
            // % 12 when block % 3 is 2 and -1 otherwise.
            engine->setVoiceType (static_cast<int> (block % 5));
            engine->setRetuneMs (static_cast<double> (block % 7) * 10.0);
            engine->setNoteMask (block % 2 ? EngineRunner::chromatic() : EngineRunner::majorScale (2));
            // Stereo input is on for two blocks in three, and stereo output is on throughout.
            engine->setChannelLayout (block % 3 != 0, true);
            engine->setReferencePitch (430.0 + static_cast<double> (block % 4) * 10.0);
            engine->setNoteHold (static_cast<double> (block % 3) * 20.0);
            engine->setCorrectionAmount (static_cast<double> (block % 5) / 4.0);
            engine->setHumanize (static_cast<double> (block % 2));
            engine->setExactNote (block % 3 == 2 ? 57 + static_cast<int> (block % 12) : -1);
            engine->setFormantMode (block % 4 < 2 ? PitchEngine::FormantMode::preserve : PitchEngine::FormantMode::shift);
            engine->setFormantShift (static_cast<double> (block % 5) * 3.0 - 6.0);
            // Blocks longer than the scratch are split into chunks.
            engine->process (left.data() + start, right.data() + start, left.data() + start, right.data() + start, 600);
        }
        // reset is inside the counted span too.
        engine->reset();
        EXPECT_EQ (AllocationCounter::count(), before);
    }
}

TEST (PitchEngine, HostileInputStaysLimitedAndCorrectionComesBack)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* label;
        float value;
        bool alternating; // a square at this level rather than a constant
    };
    const Case cases[] = {
        { "NaN burst", std::numeric_limits<float>::quiet_NaN(), false },
        { "+Inf", inf, false },
        { "-Inf and +Inf", inf, true },
        { "1e30", 1e30f, false },
        { "largest float square", std::numeric_limits<float>::max(), true },
        { "denormals", 1e-40f, false },
        { "DC 1.0", 1.0f, false },
        { "full-scale square", 1.0f, true },
    };
    for (double rate : { 48000.0, 96000.0, 192000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << c.label);
            constexpr int block = 480;
            auto engine = EngineRunner::makeEngine (rate, block, EngineRunner::majorScale (0), 0.0, 1, true, true);
            const double sung = detune (noteHz (4, 4), -30.0);

            auto left = voice (rate, sung, 0.3);
            const size_t burstStart = left.size();
            left.resize (burstStart + static_cast<size_t> (rate / 2));
            // For alternating cases, (i / 100) % 2 flips the sign every 100 samples, giving a
            // square with a 200-sample period. Negating inf gives the −Inf half.
            for (size_t i = burstStart; i < left.size(); ++i)
                left[i] = c.alternating && (i / 100) % 2 ? -c.value : c.value;
            // clean marks where the half-second burst ends and 1.5 s of the same detuned voice
            // resumes.
            const size_t clean = left.size();
            left = concat (left, voice (rate, sung, 1.5));
            auto right = left;

            // Once the input is clean, the tone is aimed at E again within a second.
            long recovered = -1;
            for (size_t start = 0; start < left.size(); start += block)
            {
                engine->process (left.data() + start, right.data() + start, left.data() + start, right.data() + start,
                                 static_cast<int> (std::min<size_t> (block, left.size() - start)));
                // recovered is the offset of the first block start at or after clean where E is
                // targeted again, so it is measured to a block.
                if (start >= clean && recovered < 0 && engine->targetNote.load() == 4)
                    recovered = static_cast<long> (start - clean);
            }
            for (const auto* out : { &left, &right })
            {
                EXPECT_EQ (countNonFinite (*out), 0u);
                EXPECT_EQ (countDenormal (*out), 0u);
                EXPECT_LE (peak (*out), 0.9999f);
            }
            EXPECT_GE (recovered, 0);
            EXPECT_LT (recovered, static_cast<long> (rate));
            // The last 0.4 s lies inside the clean voice and must be within 3 cents of E4.
            EXPECT_NEAR (centsBetween (finalPitchHz (left, rate), noteHz (4, 4)), 0.0, 3.0);
        }
}

TEST (PitchEngine, NoteTableFollowsTheRateOnlyThroughSetNoteMask)
{
    PitchEngine engine;
    engine.prepare (44100.0, 64);
    engine.setNoteMask (EngineRunner::chromatic());
    const int at44k = engine.getTargeting().getTablePeriod (0);
    engine.prepare (48000.0, 64);
    // prepare alone keeps the table built at 44.1 kHz. Only the next setNoteMask rebuilds it at 48
    // kHz.
    EXPECT_EQ (engine.getTargeting().getTablePeriod (0), at44k);
    engine.setNoteMask (EngineRunner::chromatic());
    EXPECT_NE (engine.getTargeting().getTablePeriod (0), at44k);

    // A host rate of zero leaves the design, the glide and the table as they were.
    engine.setRetuneMs (25.0);
    const double coef = engine.getTargeting().getGlideCoef();
    const double b0 = engine.getSearch().getLowPass1().b0;
    engine.prepare (0.0, 64);
    // After prepare(0.0), neither setNoteMask nor setVoiceType changes anything. The table keeps
    // its 12 chromatic entries and the low-pass b0 keeps its value.
    engine.setNoteMask (EngineRunner::majorScale (0));
    engine.setVoiceType (2);
    EXPECT_EQ (engine.getTargeting().getGlideCoef(), coef);
    EXPECT_EQ (engine.getSearch().getLowPass1().b0, b0);
    EXPECT_EQ (engine.getTargeting().getTableSize(), 12);
    std::vector<float> audio (1000, 0.25f);
    // Processing after a zero-rate prepare has no expectation other than running to the end.
    EngineRunner::runMono (engine, audio, 64);
}

TEST (PitchEngine, OutputIsPinnedAtEachRateFactorAndSimdLevel)
{
    // Any change to the arithmetic (operation order, vectorisation, contraction of
    // multiply-adds) shows here as a different checksum; every kernel width this processor
    // offers must give the same bits.
    struct Case
    {
        double sampleRate;
        uint64_t expected;
    };
    const Case cases[] = { { 44100.0, 0x9a853604886c3e63ull }, { 96000.0, 0x75ada9d8aa81de62ull }, { 192000.0, 0xef097944454aee05ull } };

    struct RestoreLevel
    {
        // The destructor restores the full supported level on any exit from the scope, so the cap
        // does not outlast this case.
        ~RestoreLevel() { Simd::cap (Simd::supported()); }
    } restore;

    // Levels run from 0 up to the supported one, and every level must reproduce the same
    // checksums.
    for (int level = 0; level <= static_cast<int> (Simd::supported()); ++level)
        for (const auto& c : cases)
        {
            Simd::cap (static_cast<SimdLevel> (level));
            SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, SIMD level " << level);
            const double rate = c.sampleRate;
            // Vibrato, a glide, a held low note, noise and silence: search, tracking, window
            // moves, splices both ways, losses and the converter all take part.
            auto left = concat (vibrato (rate, 220.0, 80.0, 5.5, 1.5), glide (rate, 150.0, 500.0, 1.0));
            // Next come half a second of noise, a held 97 Hz voice and a quarter second of
            // silence.
            left = concat (concat (left, noise (static_cast<size_t> (rate / 2), 7)), voice (rate, 97.0, 1.0));
            left = concat (left, std::vector<float> (static_cast<size_t> (rate / 4), 0.0f));
            // Right is 0.1 noise for half of left's length, then a vibrato, cut or padded to
            // left's length.
            auto right = concat (noise (left.size() / 2, 8, 0.1), vibrato (rate, 330.0, 30.0, 6.0, 5.0));
            right.resize (left.size());

            auto engine = EngineRunner::makeEngine (rate, 512, EngineRunner::majorScale (2), 10.0, 1, true, true);
            // The expression controls at their defaults, as the processor hands them over,
            // change nothing at all.
            engine->setReferencePitch (440.0);
            engine->setNoteHold (0.0);
            engine->setCorrectionAmount (1.0);
            engine->setHumanize (0.0);
            engine->setExactNote (-1);
            EngineRunner::runStereo (*engine, left, right, { 512 });
            // left's checksum seeds right's, so one value pins both channels and which is which.
            const uint64_t sum = EngineRunner::checksum (right, EngineRunner::checksum (left));
            EXPECT_EQ (sum, c.expected) << std::hex << "0x" << sum;
        }
}

TEST (PitchEngine, EveryRateCorrectsTheTopOfEveryVoiceTypesRange)
{
    // The highest notes of each part, sung 30 cents sharp and flat: below 44 kHz the core runs
    // at a multiple of the host rate, so the shortest periods stay inside its search.
    struct Top
    {
        int voiceType, pitchClass, octave;
    };
    constexpr Top tops[] = { { 0, 0, 6 }, { 1, 9, 5 }, { 2, 7, 4 }, { 3, 2, 6 } }; // C6, A5, G4, D6
    // Rates from 8 kHz up to 192 kHz, so the lowest ones depend on the core running at a multiple
    // of the host rate.
    constexpr double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 64000.0, 96000.0, 192000.0 };
    for (double rate : rates)
        for (const auto& top : tops)
            for (double cents : { 30.0, -30.0 })
            {
                const double target = noteHz (top.pitchClass, top.octave);
                SCOPED_TRACE (testing::Message() << rate << " Hz, voice type " << top.voiceType << ", " << target << " Hz "
                                                 << cents << " cents");
                auto engine = EngineRunner::makeEngine (rate, 512, EngineRunner::chromatic(), 0.0, top.voiceType);
                const auto out = EngineRunner::runMono (*engine, voice (rate, detune (target, cents), 1.2), 512);
                ASSERT_FALSE (engine->isSearching());
                EXPECT_EQ (engine->targetNote.load(), top.pitchClass);

                // The pitch followed, moved by the read rate: where the shifter takes it.
                const double followedHz = engine->getEngineRate() / engine->getTracker().getCurrentPeriod();
                EXPECT_NEAR (centsBetween (followedHz * engine->getTargeting().getGlideRatio(), target), 0.0, 3.0);
                // The test's meter needs a dozen samples a period; below that it is not trusted.
                if (rate / target >= 12.0)
                    EXPECT_NEAR (centsBetween (finalPitchHz (out, rate), target), 0.0, 3.0);
            }
}
