/*
 * Drives a RetunerProcessor through the harness helpers prepare, setParameter and runSilentBlock,
 * and checks what a host sees. That covers identity and buses, the reported latency against where
 * a click actually comes out, bypass fades and their delay, which layouts are accepted, in-place
 * processing, when parameters reach the engine, the absence of allocation and locking on the audio
 * thread, and bounded output at every rate. fillVoice is the shared test signal, measure the
 * shared meter, and clickComesOutAt times a single click through processBlock. Several tests reuse
 * one processor across many prepare and releaseResources calls, so the order of setting parameters
 * before or after prepare matters to what they check.
 */
#include "ProcessorHarness.h"
#include "MessageLoop.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <thread>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
/** A voice-like tone: a few harmonics with falling amplitude, optionally with a little noise. */
void fillVoice (juce::AudioBuffer<float>& buffer, double sampleRate, double frequency, double& phase, float level = 0.5f)
{
    // Sums harmonics 1 to 5 at amplitudes 1/h, scaled by level × 0.6. Every channel gets the same
    // sample.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        double v = 0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin (phase * h) / h;
        // Phase is passed by reference and keeps advancing, so consecutive blocks join without a
        // jump. At 220 Hz and 44.1 kHz it grows by about 0.0313 rad per sample.
        phase += 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, level * (float) v * 0.6f);
    }
}

struct Range
{
    // Both bounds start at 0, so the result always brackets zero. Callers can only check the
    // limits, not that the signal crossed zero.
    float lowest = 0, highest = 0;
    // Samples that are NaN or infinite are counted here and kept out of lowest and highest.
    int nonFinite = 0;
};

// Reads only the first numChannels channels, whatever the buffer holds.
Range measure (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    Range r;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = buffer.getSample (ch, i);
            if (! std::isfinite (v))
                ++r.nonFinite;
            else
            {
                r.lowest = std::min (r.lowest, v);
                r.highest = std::max (r.highest, v);
            }
        }
    return r;
}
} // namespace

TEST (Processing, IdentityAsTheHostSeesIt)
{
    RetunerProcessor processor;
    EXPECT_EQ (processor.getName(), "VELOR");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi()) << "the notes of \"MIDI notes\"";
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    prepare (processor, 96000, 256);
    EXPECT_EQ (processor.getLatencySamples(), 229) << "the engine's delay at 96 kHz";
}

namespace
{
/** Where the loudest sample of channel 0 comes out, from blocks of 256 with a click of 0.5 at
    sample 256 (the start of the second block), through the switch's bypass when asked. */
int clickComesOutAt (RetunerProcessor& processor, int numBlocks)
{
    // One buffer is cleared and reused for every block, so earlier output never feeds back in.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int loudestAt = -1;
    float loudest = 0.0f;
    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();
        // The only nonzero input is sample 0 of block 1 on channel 0, which is absolute sample
        // 256.
        if (block == 1)
            buffer.setSample (0, 0, 0.5f);
        processor.processBlock (buffer, midi);
        // The strict comparison keeps the first position of the peak if later samples only equal
        // it.
        for (int i = 0; i < 256; ++i)
            if (std::abs (buffer.getSample (0, i)) > loudest)
            {
                loudest = std::abs (buffer.getSample (0, i));
                loudestAt = block * 256 + i;
            }
    }
    // Subtracting the click's own position gives the delay in samples. If no sample ever rises
    // above 0, the result is -257.
    return loudestAt - 256;
}
} // namespace

// One processor is prepared again for each of 8 rates × 2 methods × 4 voice types × 2 bypass
// states, 128 times in all.
TEST (Processing, ReportsTheDelayOfEachMethodAtEveryRateAndVoiceType)
{
    // A click through processBlock comes out as late as the host is told, processed or bypassed.
    // "Shift" depends on the rate alone; "Preserve" looks one period of the voice type's lowest
    // pitch ahead.
    const struct
    {
        double rate;
        int shift;
        std::array<int, 4> preserve; // by voice type; 0 where only the click is checked
    } cases[] = { { 8000.0, 19, {} },  { 16000.0, 33, {} },  { 22050.0, 59, {} },  { 44100.0, 110, {} },
                  { 48000.0, 110, { 372, 602, 802, 875 } }, { 64000.0, 110, {} }, { 96000.0, 229, {} }, { 192000.0, 461, {} } };
    RetunerProcessor processor;
    for (const auto& c : cases)
        for (int formant : { 0, 1 })
            for (int voiceType = 0; voiceType <= 3; ++voiceType)
                for (bool bypassed : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << (formant == 0 ? "Shift" : "Preserve") << ", voice type "
                                                     << voiceType << (bypassed ? ", bypassed" : ""));
                    // Parameters are set before prepare, so the latency read afterwards reflects
                    // this combination.
                    setParameter (processor, "voiceType", (float) voiceType);
                    setParameter (processor, "formant", (float) formant);
                    setParameter (processor, "bypass", bypassed ? 1.0f : 0.0f);
                    prepare (processor, c.rate, 256);
                    const int reported = processor.getLatencySamples();
                    // At rates other than 48 kHz, "Preserve" is only checked to be later than
                    // "Shift".
                    if (formant == 0)
                        EXPECT_EQ (reported, c.shift);
                    else if (c.preserve[(size_t) voiceType] != 0)
                        EXPECT_EQ (reported, c.preserve[(size_t) voiceType]);
                    else
                        EXPECT_GT (reported, c.shift);
                    // The processor's own formula must agree with what it reports to the host.
                    EXPECT_EQ (processor.latencyOf (formant, voiceType), reported);
                    // Extra blocks cover long delays: for 875 samples that is 8 + 2 × 3 = 14
                    // blocks, 3584 samples, well past the click's arrival at 256 + 875.
                    EXPECT_EQ (clickComesOutAt (processor, 8 + 2 * (reported / 256)), reported);
                }
    // Bypass is left off afterwards.
    setParameter (processor, "bypass", 0.0f);
}

TEST (Processing, AChangeOfMethodOrVoiceTypeReachesTheHostAndTheBypassFollowsIt)
{
    // Changed on the message thread (a host's controls, the window) the host hears at once; on
    // the audio thread (automation) at the processor's next poll. Either way the bypassed sound
    // follows the new delay without a new prepare.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // Records the reported latency only on notifications that flag a latency change, so heard
        // lists the values in the order the host learnt them.
        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                heard.push_back (p->getLatencySamples());
        }
        std::vector<int> heard;
    } listener;

    RetunerProcessor processor;
    prepare (processor, 48000, 256);
    processor.addListener (&listener);
    // 110 samples is "Shift" at 48 kHz, the default method.
    EXPECT_EQ (processor.getLatencySamples(), 110);

    setParameter (processor, "formant", 1.0f);
    // The default voice type is 1, so "Preserve" reports 602.
    EXPECT_EQ (processor.getLatencySamples(), 602) << "Alto/Tenor";
    setParameter (processor, "voiceType", 3.0f);
    EXPECT_EQ (processor.getLatencySamples(), 875) << "Instrument";
    // Formant shift leaves the latency unchanged; heard gains no entry from it.
    setParameter (processor, "formantShift", 5.0f);
    setParameter (processor, "bypass", 1.0f);
    // 2048 silent samples let the method's and the bypass's fades finish before the click is
    // timed.
    runSilentBlock (processor, 2048); // the method's and the bypass's fades
    EXPECT_EQ (clickComesOutAt (processor, 8), 875) << "bypassed, after the change";
    setParameter (processor, "bypass", 0.0f);
    EXPECT_EQ (clickComesOutAt (processor, 8), 875);

    // A setParameter call on a thread other than the message thread stands for automation.
    std::thread automation ([&] { setParameter (processor, "voiceType", 0.0f); });
    automation.join();
    EXPECT_EQ (processor.getLatencySamples(), 875) << "not from the audio thread";
    // The latency reaches the host only once the message loop has run, within the wait limit
    // passed here.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return processor.getLatencySamples() == 372; }, 10000));

    setParameter (processor, "formant", 0.0f);
    EXPECT_EQ (processor.getLatencySamples(), 110);
    setParameter (processor, "voiceType", 2.0f);
    // The bypass changes and the formant shift add no entries either.
    EXPECT_EQ ((std::vector<int> { 602, 875, 372, 110 }), listener.heard) << "a voice type in \"Shift\" changes nothing";
    setParameter (processor, "bypass", 1.0f);
    runSilentBlock (processor, 2048);
    // Bypassed, the click still arrives after the new 110-sample delay without another prepare.
    EXPECT_EQ (clickComesOutAt (processor, 8), 110);
    processor.removeListener (&listener);
}

TEST (Processing, ABypassedVoiceGlidesToANewLatencyWithoutAClick)
{
    // Bypassed in "Preserve", the voice type moves the delay by 503 samples at 48 kHz: the old
    // delay fades into the new one over the bypass's fade instead of jumping.
    RetunerProcessor processor;
    // Method, voice type and bypass are set before prepare, so the processor starts bypassed at
    // 372 samples of delay.
    setParameter (processor, "formant", 1.0f);
    setParameter (processor, "voiceType", 0.0f);
    setParameter (processor, "bypass", 1.0f);
    prepare (processor, 48000, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double phase = 0;
    float largestStep = 0.0f, previous = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        // Block 20 starts at sample 5120, well after the steps being measured begin at block 8.
        if (block == 20)
            setParameter (processor, "voiceType", 3.0f);
        for (int i = 0; i < 256; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0)
            buffer.setSample (0, i, 0.4f * (float) std::sin (phase));
        buffer.copyFrom (1, 0, buffer, 0, 0, 256);
        processor.processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
        {
            // Steps in the first eight blocks are not counted.
            if (block >= 8)
                largestStep = std::max (largestStep, std::abs (buffer.getSample (0, i) - previous));
            previous = buffer.getSample (0, i);
        }
    }
    // The tone's own step, and at most the distance between the two taps over the fade.
    const float toneStep = 0.4f * 2.0f * juce::MathConstants<float>::pi * 220.0f / 48000.0f;
    // 0.8 is the largest gap between two samples of a 0.4-amplitude sine, spread over 720 samples
    // of fade. The tone's own step is about 0.0115 and the fade adds about 0.0011.
    EXPECT_LE (largestStep, toneStep + 0.8f / 720.0f + 1.0e-4f);
    EXPECT_GT (largestStep, 0.9f * toneStep) << "the tone was heard";
}

TEST (Processing, BypassSoundsTheSameInBlocksLongerThanAnnouncedAndThroughTheHostsBypass)
{
    // Switched on after the first blocks, so the fade runs across block and chunk boundaries.
    const auto render = [] (int blockSize, bool byHost) {
        RetunerProcessor processor;
        prepare (processor, 48000, 64);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0;
        std::vector<float> left, right;
        // 16000 samples: 250 blocks of 64 or 16 of 1000. Both start the bypass exactly at sample
        // 8000, on a block boundary.
        for (int done = 0; done < 16000; done += blockSize)
        {
            fillVoice (buffer, 48000, 196, phase);
            const bool bypassed = done >= 8000;
            if (byHost && bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
            {
                // On the switch path the parameter is written before every block. On the host path
                // it stays 0 and processBlockBypassed does the bypassing.
                setParameter (processor, "bypass", ! byHost && bypassed ? 1.0f : 0.0f);
                processor.processBlock (buffer, midi);
            }
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
        }
        return std::pair { left, right };
    };

    const auto announced = render (64, false);
    for (const auto& [blockSize, byHost] : { std::pair { 1000, false }, std::pair { 64, true }, std::pair { 1000, true } })
    {
        SCOPED_TRACE (testing::Message() << blockSize << "-sample blocks, " << (byHost ? "the host's bypass" : "the switch"));
        // The comparison is exact on every sample of both channels, so splitting long blocks and
        // the host's bypass must not change a single value.
        EXPECT_TRUE (render (blockSize, byHost) == announced);
    }
}

TEST (Processing, AcceptsOnlyMonoOrStereoAndNeverStereoIntoMono)
{
    using juce::AudioChannelSet;
    const struct { AudioChannelSet in, out; bool accepted; } layouts[] = {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::disabled(), false },
        { AudioChannelSet::createLCR(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::quadraphonic(), false },
        { AudioChannelSet::mono(), AudioChannelSet::create5point1(), false },
        // Two or one channels that are not a stereo pair or a mono channel.
        { AudioChannelSet::discreteChannels (2), AudioChannelSet::discreteChannels (2), false },
        { AudioChannelSet::stereo(), AudioChannelSet::discreteChannels (2), false },
        { AudioChannelSet::discreteChannels (1), AudioChannelSet::stereo(), false },
        { AudioChannelSet::mono(), AudioChannelSet::discreteChannels (1), false },
        { AudioChannelSet::createLRS(), AudioChannelSet::stereo(), false },
    };

    RetunerProcessor processor;
    for (const auto& l : layouts)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (l.in);
        layout.outputBuses.add (l.out);
        // Mono in with stereo out is accepted; stereo folded into mono is not.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), l.accepted)
            << l.in.getDescription() << " -> " << l.out.getDescription();
    }
}

TEST (Processing, EveryLayoutProcessesInPlace)
{
    const struct { int in, out; } layouts[] = { { 1, 1 }, { 1, 2 }, { 2, 2 } };
    constexpr int blockSize = 256, numBlocks = 60;

    for (const auto& l : layouts)
    {
        SCOPED_TRACE (juce::String (l.in) + " in, " + juce::String (l.out) + " out");
        RetunerProcessor processor;
        prepare (processor, 44100, blockSize, l.in, l.out);
        EXPECT_EQ (processor.getTotalNumInputChannels(), l.in);
        EXPECT_EQ (processor.getTotalNumOutputChannels(), l.out);

        // The buffer has one channel more than the layout: it must stay untouched.
        juce::AudioBuffer<float> buffer (std::max (l.in, l.out) + 1, blockSize);
        double phase = 0;
        double energy[2] {};
        for (int b = 0; b < numBlocks; ++b)
        {
            fillVoice (buffer, 44100, 220, phase);
            // With a mono input, channel 1 starts silent so any signal there comes from the
            // processor.
            if (l.in == 1 && l.out == 2)
                buffer.clear (1, 0, blockSize); // a mono input leaves channel 1 to the output
            // The unused channel gets a copy of channel 0, which is saved to spare so the check
            // below compares against what went in.
            buffer.copyFrom (buffer.getNumChannels() - 1, 0, buffer, 0, 0, blockSize);
            juce::AudioBuffer<float> spare (1, blockSize);
            spare.copyFrom (0, 0, buffer, buffer.getNumChannels() - 1, 0, blockSize);

            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < l.out; ++ch)
                energy[ch] += buffer.getRMSLevel (ch, 0, blockSize);
            if (l.out == 2)
            {
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (buffer.getSample (0, i), buffer.getSample (1, i), 1e-6f) << "both channels shifted alike";
            }
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (buffer.getNumChannels() - 1, i), spare.getSample (0, i));
        }
        for (int ch = 0; ch < l.out; ++ch)
            EXPECT_GT (energy[ch], 0.1) << "channel " << ch << " carries the corrected signal";
    }
}

TEST (Processing, ZeroSampleBlockChangesNothing)
{
    RetunerProcessor processor;
    prepare (processor, 48000, 128);
    runSilentBlock (processor, 128);
    // Mask value as it stands after one processed block, before the parameter changes below.
    const int maskBefore = processor.getNoteMaskSentToEngine();

    setParameter (processor, "voiceType", 3);
    setParameter (processor, "note3", 1);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    // The voice type stays at the default 1: a block with no samples forwards nothing.
    EXPECT_EQ (processor.engine.getVoiceType(), 1);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), maskBefore);

    // No channels with 64 samples also leaves the engine untouched.
    juce::AudioBuffer<float> noChannels (0, 64);
    processor.processBlock (noChannels, midi);
    EXPECT_EQ (processor.engine.getVoiceType(), 1);

    // A single sample is enough for both pending changes to arrive.
    runSilentBlock (processor, 1);
    EXPECT_EQ (processor.engine.getVoiceType(), 3);
    // The note mask gains only bit 3, from note3.
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), maskBefore | notes ({ 3 }));
}

TEST (Processing, PrepareSendsEverythingAgainAndReleaseKeepsWorking)
{
    RetunerProcessor processor;
    // Set before the first prepare; the second round checks that a later prepare sends the values
    // again.
    setParameter (processor, "retuneMs", 5.0f);
    setParameter (processor, "voiceType", 2);
    for (int round = 0; round < 2; ++round)
    {
        prepare (processor, 96000, 512);
        EXPECT_EQ (processor.engine.getRetuneMs(), 5.0) << "exactly 5, though the parameter's float is not";
        EXPECT_EQ (processor.engine.getVoiceType(), 2);
        // At 96 kHz the engine runs at half the host's rate, 48000 Hz.
        EXPECT_EQ (processor.engine.getRateFactor(), 2);
        EXPECT_EQ (processor.engine.getEngineRate(), 48000.0);
        EXPECT_TRUE (processor.engine.hasStereoInput());
        EXPECT_TRUE (processor.engine.hasStereoOutput());
    }
    setParameter (processor, "retuneMs", 5.1f);
    runSilentBlock (processor);
    // Away from a whole millisecond, the engine gets the parameter's float widened to double,
    // which differs from the double 5.1.
    EXPECT_EQ (processor.engine.getRetuneMs(), (double) processor.valueTreeState.getRawParameterValue ("retuneMs")->load());
    EXPECT_NE (processor.engine.getRetuneMs(), 5.1);

    // Processing after releaseResources still runs and keeps the last prepared rate factor.
    processor.releaseResources();
    runSilentBlock (processor, 512);
    EXPECT_EQ (processor.engine.getRateFactor(), 2);
}

TEST (Processing, AudioThreadNeverAllocatesOrLocks)
{
    // The engine's own rate, one it divides, and three it multiplies (by 2, 4 and 8).
    for (double rate : { 44100.0, 96000.0, 22050.0, 16000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        RetunerProcessor processor;
        constexpr int blockSize = 512;
        prepare (processor, rate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0;

        struct Counts
        {
            int allocations, locks;
        };

        // One block as the host's audio thread runs it, on a thread of its own: automation first,
        // then the audio, through the host's own bypass or not. The parameter is looked up
        // outside the guard, as a host has its parameters at hand.
        const auto block = [&] (const char* automatedId, float value, bool bypassedByHost = false) {
            // The lookup happens outside the guard, so only work inside the thread is counted.
            auto* parameter = automatedId != nullptr ? processor.valueTreeState.getParameter (automatedId) : nullptr;
            fillVoice (buffer, rate, 196, phase);
            Counts counts {};
            // A new thread per block, so the guard counts only what setting the parameter and
            // processing do on it.
            std::thread audioThread ([&] {
                RealtimeGuard guard;
                if (parameter != nullptr)
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
                if (bypassedByHost)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
                counts = Counts { guard.allocations(), guard.locks() };
            });
            audioThread.join();
            return counts;
        };

        // The framework's own notification of a parameter change takes its listener locks; the
        // plug-in's listener, which hears key and scale, must add none.
        const auto baseline = block ("voiceType", 2);
        const int frameworkLocks = baseline.locks;
        ASSERT_GT (frameworkLocks, 0) << "the baseline saw the framework's notification";
        ASSERT_EQ (baseline.allocations, 0);

        // Every automated value differs from the one before, so the framework notifies each time.
        // The host's bypass fades out and back in over blocks of its own, with automation too.
        // "Preserve" on even rounds: the voice type then moves the latency, bypassed or not.
        constexpr bool byHost = true;
        // Each id's value in a round differs from its value in the round before, so every write
        // really changes the parameter. Entries with byHost go through processBlockBypassed.
        const struct { const char* id; float evenRound, oddRound; bool bypassedByHost = false; } automation[] = {
            { nullptr, 0, 0 },      { "key", 7, 3 },        { nullptr, 0, 0 },     { "scale", 1, 0 },
            { "key", 2, 5 },        { "scale", 2, 2 },      { "retuneMs", 25, 50 }, { "formant", 1, 0 },
            { "voiceType", 0, 3 },  { "note1", 1, 0 },      { "key", 11, 9 },       { nullptr, 0, 0 },
            { "bypass", 1, 1 },     { nullptr, 0, 0 },      { "voiceType", 1, 2 },  { nullptr, 0, 0 },
            { "bypass", 0, 0 },
            { nullptr, 0, 0, byHost }, { "key", 4, 6, byHost }, { nullptr, 0, 0, byHost }, { nullptr, 0, 0 },
            { nullptr, 0, 0 },      { "referencePitch", 442, 415.3f }, { "noteHold", 40, 0 },
            { "correctionAmount", 50, 100 }, { "humanize", 100, 30 }, { "midiNotes", 2, 1 }, { "formantShift", 7, -5 },
            { nullptr, 0, 0 },
        };
        // 20 rounds of 28 blocks per rate.
        for (int round = 0; round < 20; ++round)
            for (const auto& a : automation)
            {
                SCOPED_TRACE (testing::Message() << "round " << round << ", " << (a.id != nullptr ? a.id : "no automation")
                                                 << (a.bypassedByHost ? ", bypassed by the host" : ""));
                // Notes pressed and let go inside the blocks, and a long system-exclusive message,
                // which the plug-in must pass over without copying it.
                midi.clear();
                // MIDI arrives in two of every three rounds. The note-on position 17 × round
                // reaches at most 323, inside the 512-sample block.
                if (round % 3 != 2)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + round, (juce::uint8) 100), 17 * round);
                    midi.addEvent (juce::MidiMessage::noteOff (1, 47 + round), 300);
                    // 40 zero bytes as the sysex payload.
                    const juce::uint8 sysex[40] {};
                    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 200);
                }
                const auto counts = block (a.id, round % 2 == 0 ? a.evenRound : a.oddRound, a.bypassedByHost);
                ASSERT_EQ (counts.allocations, 0);
                // Automated blocks must take exactly the framework's locks and no more; blocks
                // without automation take none.
                ASSERT_EQ (counts.locks, a.id != nullptr ? frameworkLocks : 0);
            }

        // 200 more plain blocks confirm no allocation as the processor runs on.
        for (int b = 0; b < 200; ++b)
            ASSERT_EQ (block (nullptr, 0).allocations, 0);
        setSwitches (processor, 0);
        // After setSwitches and reset, ten blocks must neither allocate nor lock.
        processor.reset();
        for (int b = 0; b < 10; ++b)
        {
            const auto counts = block (nullptr, 0);
            ASSERT_EQ (counts.allocations, 0);
            ASSERT_EQ (counts.locks, 0);
        }
    }
}

// 11 rates × 5 block sizes give 55 runs on one processor, each of a quarter second, with
// releaseResources between them.
TEST (Processing, LifecycleAtEveryRateAndBlockSizeStaysFiniteAndLimited)
{
    // Below 44.1 kHz the engine runs at two, four or eight times the host's rate.
    const double rates[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
    const int blockSizes[] = { 1, 7, 64, 512, 4096 };
    // A fixed seed makes the random block lengths the same on every run.
    std::mt19937 random (7);

    RetunerProcessor processor;
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;

    for (double rate : rates)
        for (int blockSize : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, block " << blockSize);
            prepare (processor, rate, blockSize);
            double phase = 0;
            int processed = 0;
            // A quarter second of host samples, for example 12000 at 48 kHz.
            const int total = (int) (rate * 0.25);
            Range range;
            while (processed < total)
            {
                // Hosts may hand any block up to the prepared size.
                const int n = blockSize == 1 ? 1 : 1 + (int) (random() % (unsigned) blockSize);
                // The last argument keeps the 4096-sample storage, so shrinking and growing the
                // buffer does not reallocate.
                buffer.setSize (2, n, false, false, true);
                // The pitch wanders between 180 and 229.95 Hz as processed advances, at level 0.9.
                fillVoice (buffer, rate, 180 + processed % 1000 * 0.05, phase, 0.9f);
                processor.processBlock (buffer, midi);
                const auto r = measure (buffer, 2);
                range.nonFinite += r.nonFinite;
                range.lowest = std::min (range.lowest, r.lowest);
                range.highest = std::max (range.highest, r.highest);
                processed += n;
            }
            EXPECT_EQ (range.nonFinite, 0);
            // Because measure starts both bounds at 0, these checks confirm only that no sample
            // left the range -1 to 1.
            EXPECT_GE (range.lowest, -1.0f);
            EXPECT_LE (range.highest, 1.0f);
            processor.releaseResources();
        }
}
