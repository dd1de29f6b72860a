// The built VELOR.vst3 driven through the bare VST3 interfaces, the way hosts that disagree with
// the framework's own hosting code call it: Ardour 7.3 on a mono track with strict I/O asks for a
// stereo input and a mono output, is refused (the plug-in settles on mono in, mono out), and
// then passes buses of two channels each, the count it read when it loaded the plug-in.
#include "HostedBundles.h"
#include "PitchMeter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstring>
#include <vector>

namespace
{
using namespace Steinberg;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** One audio component of the module, initialised with no host context, as a bare host makes it. */
struct BareComponent
{
    explicit BareComponent (HostedBundles::Vst3Module& module)
    {
        component = module.createComponent();
        if (component == nullptr)
            return;
        component->initialize (nullptr);
        component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
    }

    ~BareComponent()
    {
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            processor->release();
        }
        if (component != nullptr)
        {
            component->setActive (false);
            component->terminate();
            component->release();
        }
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};

/** Runs input through the component with host buses of the given channel counts; every input
    channel carries the same signal. Returns the output channels. */
std::vector<std::vector<float>> processWithHostBuses (Vst::IAudioProcessor& processor, const std::vector<float>& input,
                                                      int hostInputs, int hostOutputs)
{
    // Output buffers start with a value the plug-in would never leave there by accident.
    constexpr float untouched = 0.25f;
    std::vector<std::vector<float>> in ((size_t) hostInputs, std::vector<float> (blockSize));
    std::vector<std::vector<float>> out ((size_t) hostOutputs, std::vector<float> (blockSize, untouched));
    std::vector<float*> inPointers, outPointers;
    for (auto& channel : in)
        inPointers.push_back (channel.data());
    for (auto& channel : out)
        outPointers.push_back (channel.data());

    Vst::AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = hostInputs;
    inBus.channelBuffers32 = inPointers.data();
    outBus.numChannels = hostOutputs;
    outBus.channelBuffers32 = outPointers.data();

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;

    std::vector<std::vector<float>> result ((size_t) hostOutputs);
    for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
    {
        for (auto& channel : in)
            std::copy_n (input.begin() + (std::ptrdiff_t) start, blockSize, channel.begin());
        for (auto& channel : out)
            std::fill (channel.begin(), channel.end(), untouched);
        processor.process (data);
        for (size_t ch = 0; ch < out.size(); ++ch)
            result[ch].insert (result[ch].end(), out[ch].begin(), out[ch].end());
    }
    return result;
}

enum class Expect
{
    onNote,
    silent
};

const char* describe (Expect e)
{
    return e == Expect::onNote ? "on the note" : "silent";
}
} // namespace

TEST (Vst3HostBuses, MonoLayoutsAreProcessedWhenTheHostPassesMoreChannels)
{
    using Vst::SpeakerArr::kMono;
    using Vst::SpeakerArr::kStereo;
    struct Case
    {
        const char* host;
        Vst::SpeakerArrangement in, out;
        tresult answer;
        int hostInputs, hostOutputs;
        std::vector<Expect> outputs;
    };
    const Case cases[] = {
        { "Ardour 7.3, mono track with strict I/O", kStereo, kMono, kResultFalse, 2, 2, { Expect::onNote, Expect::silent } },
        { "mono in, mono out agreed, two channels passed", kMono, kMono, kResultTrue, 2, 2, { Expect::onNote, Expect::silent } },
        { "mono in, stereo out agreed, two inputs passed", kMono, kStereo, kResultTrue, 2, 2, { Expect::onNote, Expect::onNote } },
        { "mono in, mono out, as agreed", kMono, kMono, kResultTrue, 1, 1, { Expect::onNote } },
        { "stereo in, stereo out, as agreed", kStereo, kStereo, kResultTrue, 2, 2, { Expect::onNote, Expect::onNote } },
        // Fewer channels than agreed cannot be processed: the block is left silent, nothing is read past the host's buffers.
        { "stereo agreed, one channel passed", kStereo, kStereo, kResultTrue, 1, 1, { Expect::silent } },
    };

    // A tone 30 cents below A3; the default settings (C major, 0 ms) pull it onto A3.
    const double targetHz = TestSignals::noteHz (9, 3);
    const auto input = TestSignals::voice (sampleRate, TestSignals::detune (targetHz, -30.0), 2.0);

    HostedBundles::Vst3Module module;
    ASSERT_NE (module.handle, nullptr) << HostedBundles::moduleError();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        BareComponent plugIn (module);
        ASSERT_NE (plugIn.processor, nullptr);

        // The order Ardour uses: buses on, the default layout, a short activation, then the track's layout.
        plugIn.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        plugIn.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        Vst::SpeakerArrangement stereo = kStereo;
        ASSERT_EQ (plugIn.processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        ASSERT_EQ (plugIn.processor->setupProcessing (setup), kResultOk);
        plugIn.component->setActive (true);
        plugIn.component->setActive (false);

        auto in = c.in, out = c.out;
        EXPECT_EQ (plugIn.processor->setBusArrangements (&in, 1, &out, 1), c.answer);
        plugIn.component->setActive (true);
        plugIn.processor->setProcessing (true);

        const auto outputs = processWithHostBuses (*plugIn.processor, input, c.hostInputs, c.hostOutputs);
        ASSERT_EQ (outputs.size(), c.outputs.size());
        for (size_t ch = 0; ch < outputs.size(); ++ch)
        {
            SCOPED_TRACE (testing::Message() << "output " << ch << " should be " << describe (c.outputs[ch]));
            const auto& output = outputs[ch];
            if (c.outputs[ch] == Expect::silent)
            {
                EXPECT_EQ (TestSignals::peak (output), 0.0f);
                continue;
            }
            EXPECT_GT (TestSignals::peak (output), 0.1f);
            // The last half second, long after the correction has settled.
            const auto window = (size_t) (sampleRate / 2);
            const double hz = PitchMeter::frequencyHz (output, output.size() - window, window, sampleRate);
            EXPECT_NEAR (TestSignals::centsBetween (hz, targetHz), 0.0, 5.0) << hz << " Hz";
        }
    }
}
