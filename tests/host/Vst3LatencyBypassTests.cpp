// The latency the built VELOR.vst3 reports and its bypass, through the framework's VST3 hosting:
// what a host compensates for, and what a listener hears when the host's bypass is switched.
#include "HostedBundles.h"
#include "MessageLoop.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 256;

/** The latency the plug-in reports at the usual rates. */
int latencyAt (double sampleRate)
{
    return sampleRate > 176000 ? 461 : (sampleRate > 88000 ? 229 : 110);
}

/** The built plug-in with one input and two outputs (a mono track into a stereo bus), prepared.
    The framework's host asks for the latency before it activates the plug-in, which prepares it
    for the rate; the plug-in then tells the host of the change, which reaches it on the message
    thread, as it would reach any host. */
std::unique_ptr<juce::AudioPluginInstance> monoIntoStereo (double sampleRate)
{
    auto instance = HostedBundles::loadVst3 (sampleRate, blockSize);
    if (instance == nullptr)
        return nullptr;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! instance->setBusesLayout (layout))
        return nullptr;
    instance->prepareToPlay (sampleRate, blockSize);
    runMessageLoopUntil ([&] { return instance->getLatencySamples() == latencyAt (sampleRate); });
    return instance;
}

using HostedBundles::Output;

/** A mono input through the instance; the host's bypass switches before each listed block. */
Output run (juce::AudioPluginInstance& instance, const std::vector<float>& input, const std::vector<std::pair<int, bool>>& switches = {})
{
    return HostedBundles::runBlocks (instance, input, blockSize, false, switches);
}

float largestStep (const std::vector<float>& x, size_t from = 1)
{
    float largest = 0;
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

/** Samples from..to of a equal to b's within a float's rounding. */
bool sameStretch (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (std::abs (a[i] - b[i]) > 1.0e-6f)
            return false;
    return true;
}
} // namespace

TEST (Vst3Latency, AClickComesOutAsLateAsTheHostIsToldWithinTwoSamples)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto instance = monoIntoStereo (rate);
        ASSERT_NE (instance, nullptr);
        const int reported = instance->getLatencySamples();
        EXPECT_EQ (reported, latencyAt (rate));

        std::vector<float> click (8192, 0.0f);
        click[1000] = 0.5f;
        const auto out = run (*instance, click);
        for (const auto* channel : { &out.left, &out.right })
        {
            const auto loudest = std::max_element (channel->begin(), channel->end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_NEAR ((int) (loudest - channel->begin()) - 1000, reported, 2);
            EXPECT_GT (std::abs (*loudest), 0.05f);
        }
    }
}

TEST (Vst3Bypass, SwitchingIsSmoothTimeAlignedAndResumesWhereTheVoiceIs)
{
    struct Case
    {
        const char* what;
        double rate;
        std::vector<float> input;
    };
    // A tone on A4 (nothing to correct: the processed sound is the input, delayed), and a sung
    // A3 with vibrato 30 cents sharp, which the correction moves.
    const Case cases[] = {
        { "a tone", 44100, TestSignals::sine (44100, 440.0, 3.0, 0.4) },
        { "a voice", 44100, TestSignals::vibrato (44100, TestSignals::detune (220.0, 30.0), 20.0, 5.0, 3.0) },
        { "a voice at 96 kHz", 96000, TestSignals::vibrato (96000, TestSignals::detune (220.0, 30.0), 20.0, 5.0, 3.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto reference = monoIntoStereo (c.rate);
        auto switched = monoIntoStereo (c.rate);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (switched, nullptr);
        const auto latency = (size_t) switched->getLatencySamples();
        const auto fade = (size_t) std::lround (0.015 * c.rate);

        // On for a while, off, and a quick on and off whose second switch comes mid-fade.
        const int on = (int) (0.6 * c.rate) / blockSize, off = (int) (1.2 * c.rate) / blockSize;
        const int quickOn = (int) (2.0 * c.rate) / blockSize, quickOff = quickOn + 1;
        const auto processed = run (*reference, c.input);
        const auto heard = run (*switched, c.input, { { on, true }, { off, false }, { quickOn, true }, { quickOff, false } });

        std::vector<float> dry (c.input.size(), 0.0f);
        std::copy (c.input.begin(), c.input.end() - (std::ptrdiff_t) latency, dry.begin() + (std::ptrdiff_t) latency);

        // No click: no step beyond the steps of the input and of the processed sound, save the
        // fade's own share, at most the distance between the two over the fade's length.
        const float ownStep = std::max (largestStep (dry), largestStep (processed.left));
        const float fadeShare = 2.0f * 0.4f / (float) fade;
        for (const auto* channel : { &heard.left, &heard.right })
            EXPECT_LE (largestStep (*channel), ownStep + fadeShare);

        // Outside the fades it is the processed sound, sample for sample, or the input delayed
        // by the latency: nothing from before a switch comes again, and after the bypass the
        // engine is where it would have been without one. A mono input reaches both sides.
        const auto at = [&] (int block) { return (size_t) block * blockSize; };
        const size_t end = at ((int) (c.input.size() / blockSize));
        for (const auto* channel : { &heard.left, &heard.right })
        {
            const auto& wet = channel == &heard.left ? processed.left : processed.right;
            EXPECT_TRUE (sameStretch (*channel, wet, 0, at (on)));
            EXPECT_TRUE (sameStretch (*channel, dry, at (on) + fade, at (off)));
            EXPECT_TRUE (sameStretch (*channel, wet, at (off) + fade, at (quickOn)));
            EXPECT_TRUE (sameStretch (*channel, wet, at (quickOff) + fade, end));
            EXPECT_GT (largestStep (*channel, at (on) + fade), 0.01f) << "signal on this side";
        }
        EXPECT_GT (TestSignals::peak (std::vector<float> (heard.right.begin() + (std::ptrdiff_t) (at (on) + fade),
                                                          heard.right.begin() + (std::ptrdiff_t) at (off))),
                   0.5f * TestSignals::peak (c.input))
            << "the bypassed mono input on the right too";
    }
}

TEST (Vst3Latency, TheHostLearnsTheLatencyOfTheMethodAndVoiceTypeItSetsAndAClickFollowsIt)
{
    // The host sets the parameters as its own controls do; the plug-in tells it of the new
    // latency, which reaches the host on the message thread. A click then comes out as late as
    // the host was told, processed and through the host's bypass.
    constexpr double rate = 48000;
    auto instance = monoIntoStereo (rate);
    ASSERT_NE (instance, nullptr);
    auto& params = instance->getParameters();
    ASSERT_GE (params.size(), 24);
    auto* voiceType = params[0];
    auto* formant = params[22];
    ASSERT_EQ (formant->getName (100), "Formant");

    struct Step
    {
        const char* what;
        juce::AudioProcessorParameter* parameter;
        float value;
        int latency;
    };
    const Step steps[] = { { "Preserve", formant, 1.0f, 602 },
                           { "Preserve, Instrument", voiceType, 1.0f, 875 },
                           { "Preserve, Soprano", voiceType, 0.0f, 372 },
                           { "Shift, Soprano", formant, 0.0f, 110 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.parameter->setValueNotifyingHost (step.value);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return instance->getLatencySamples() == step.latency; }, 10000))
            << instance->getLatencySamples();

        // A second of silence first, past the method's crossfade.
        std::vector<float> click ((size_t) rate + 4096, 0.0f);
        const size_t clickAt = (size_t) rate + 1000;
        click[clickAt] = 0.5f;
        for (bool bypassed : { false, true })
        {
            SCOPED_TRACE (bypassed ? "bypassed" : "processed");
            const auto out = run (*instance, click, { { 0, bypassed } });
            const auto loudest = std::max_element (out.left.begin() + (std::ptrdiff_t) rate, out.left.end(),
                                                   [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_NEAR ((double) (loudest - out.left.begin()) - (double) clickAt, step.latency, bypassed ? 0 : 2);
            EXPECT_GT (std::abs (*loudest), 0.05f);
        }
        instance->getBypassParameter()->setValueNotifyingHost (0.0f);
    }
}
