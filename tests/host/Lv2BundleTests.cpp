// Loads the built VELOR.lv2 through the framework's own LV2 hosting, as Ardour, Carla or
// Qtractor load it: the plug-in's identity and parameters, its sound and its saved state.
#include "HostedBundles.h"
#include "PitchMeter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace
{
const juce::File lv2Bundle { VELOR_LV2_PATH };

const char* const ids[] = { "voiceType", "retuneMs", "key", "scale", "note0", "note1", "note2", "note3",
                            "note4", "note5", "note6", "note7", "note8", "note9", "note10", "note11", "bypass",
                            "referencePitch", "noteHold", "correctionAmount", "humanize", "midiNotes", "formant", "formantShift" };
const char* const names[] = { "Voice Type", "Retune Speed", "Key", "Scale", "note C", "note C#", "note D", "note D#",
                              "note E", "note F", "note F#", "note G", "note G#", "note A", "note A#", "note B", "Bypass",
                              "Reference A4", "Note hold", "Amount", "Humanize", "MIDI notes", "Formant", "Formant shift" };

/** The hosted parameter whose LV2 address ends in the plug-in's parameter ID, or null. */
juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const char* id)
{
    const auto address = juce::String (VELOR_LV2_URI) + ":" + id;
    for (auto* param : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            if (hosted->getParameterID().endsWith (address))
                return param;
    return nullptr;
}

/** The host looks in ~/.lv2 before the system's folders. The tests give it a home of their own
    whose ~/.lv2 holds only the built bundle, so an installed copy can neither be read nor
    shadow the build. */
class Lv2Bundle : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (const char* home = std::getenv ("HOME"))
            savedHome = home;
        home = std::make_unique<juce::TemporaryFile>();
        const auto plugIns = home->getFile().getChildFile (".lv2");
        plugIns.createDirectory();
        lv2Bundle.createSymbolicLink (plugIns.getChildFile ("VELOR.lv2"), true);
        setenv ("HOME", home->getFile().getFullPathName().toRawUTF8(), 1);
        format = std::make_unique<juce::LV2PluginFormat>();
    }

    static void TearDownTestSuite()
    {
        format.reset();
        setenv ("HOME", savedHome.toRawUTF8(), 1);
        home->getFile().deleteRecursively();
        home.reset();
    }

    static std::unique_ptr<juce::PluginDescription> describe (const char* uri = VELOR_LV2_URI)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, uri);
        return found.size() == 1 ? std::make_unique<juce::PluginDescription> (*found[0]) : nullptr;
    }

    static std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000, int blockSize = 512,
                                                            const char* uri = VELOR_LV2_URI)
    {
        const auto description = describe (uri);
        if (description == nullptr)
            return nullptr;
        juce::String error;
        return format->createInstanceFromDescription (*description, sampleRate, blockSize, error);
    }

    static inline juce::String savedHome;
    static inline std::unique_ptr<juce::TemporaryFile> home;
    static inline std::unique_ptr<juce::LV2PluginFormat> format;
};
} // namespace

TEST_F (Lv2Bundle, HostSeesTheEffectWithItsParametersInOrder)
{
    ASSERT_TRUE (lv2Bundle.getChildFile ("manifest.ttl").existsAsFile()) << lv2Bundle.getFullPathName();
    const auto description = describe();
    ASSERT_NE (description, nullptr) << VELOR_LV2_URI;
    EXPECT_EQ (description->name, "VELOR");
    EXPECT_EQ (description->manufacturerName, "kzem");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "VELOR");
    EXPECT_TRUE (instance->hasEditor()) << "the same window as the VST3";

    // This host lists the parameters sorted by address, so each is found by its own.
    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 25) << "sixteen, the plug-in's bypass, the five expression controls, the method, the formant shift "
                                     "and the host's switch for the enabled port";
    for (size_t i = 0; i < std::size (ids); ++i)
    {
        SCOPED_TRACE (ids[i]);
        auto* param = parameter (*instance, ids[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getName (100), names[i]);
    }
    ASSERT_NE (instance->getBypassParameter(), nullptr);
    EXPECT_EQ (instance->getBypassParameter()->getName (100), "Bypass");
    EXPECT_EQ (parameter (*instance, "key")->getCurrentValueAsText(), "C") << "the key's default";
    EXPECT_EQ (parameter (*instance, "scale")->getCurrentValueAsText(), "Major") << "the scale's default";

    // The plug-in publishes them in its own order, which hosts that keep the published order show.
    const auto turtle = lv2Bundle.getChildFile ("dsp.ttl").loadFileAsString();
    const auto writable = turtle.fromFirstOccurrenceOf ("patch:writable", false, false).upToFirstOccurrenceOf (";", false, false);
    juce::StringArray published;
    published.addTokens (writable.removeCharacters (" \t\r\n"), ",", "");
    ASSERT_EQ (published.size(), (int) std::size (ids));
    for (int i = 0; i < published.size(); ++i)
        EXPECT_EQ (published[i], juce::String ("plug:") + ids[i]);

    // The one preset carries the program's name, and the maker's address is a web address.
    const auto manifest = lv2Bundle.getChildFile ("manifest.ttl").loadFileAsString();
    EXPECT_TRUE (manifest.contains ("rdfs:label \"Default\"")) << manifest;
    EXPECT_TRUE (turtle.contains ("foaf:homepage <https://kzem.audio>"));
}

TEST_F (Lv2Bundle, ChoicesShowTheLabelsOfTheirOwnValues)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // The host reads each choice's labelled values from the bundle and shows the label of the
    // value it holds: the defaults first, then each label it is asked for lands on its value.
    EXPECT_EQ (parameter (*instance, "voiceType")->getCurrentValueAsText(), "Alto/Tenor");
    EXPECT_EQ (parameter (*instance, "key")->getCurrentValueAsText(), "C");

    struct Case
    {
        const char* id;
        const char* label;
        int index, numChoices;
    };
    const Case cases[] { { "voiceType", "Soprano", 0, 4 }, { "voiceType", "Instrument", 3, 4 },
                         { "voiceType", "Baritone/Bass", 2, 4 }, { "key", "F", 5, 12 }, { "key", "B", 11, 12 },
                         { "scale", "Minor", 1, 3 }, { "scale", "Chromatic", 2, 3 }, { "formant", "Preserve", 1, 2 },
                         { "formant", "Shift", 0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.label);
        auto* param = parameter (*instance, c.id);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getNumSteps(), c.numChoices);
        param->setValueNotifyingHost (param->getValueForText (c.label));
        EXPECT_NEAR (param->getValue() * (float) (c.numChoices - 1), (float) c.index, 1.0e-4f);
        EXPECT_EQ (param->getCurrentValueAsText(), c.label);
    }

    // A note switch is a switch to the host: two steps, off and on.
    auto* note = parameter (*instance, "note1");
    EXPECT_TRUE (note->isBoolean());
    EXPECT_EQ (note->getNumSteps(), 2);
    EXPECT_EQ (note->getCurrentValueAsText(), "Off");
}

TEST_F (Lv2Bundle, TheLatencyPortFollowsTheMethodAndTheVoiceType)
{
    // The host sets the parameters through its messages to the plug-in and reads the latency
    // port after every block; the plug-in's message thread updates what the port reports.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto instance = load (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto latencyBecomes = [&] (int expected) {
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            if (instance->getLatencySamples() == expected)
                return true;
            juce::Thread::sleep (5);
        }
        return false;
    };
    EXPECT_TRUE (latencyBecomes (110)) << instance->getLatencySamples();

    struct Step
    {
        const char* id;
        const char* label;
        int latency;
    };
    const Step steps[] = { { "formant", "Preserve", 602 }, { "voiceType", "Instrument", 875 }, { "voiceType", "Soprano", 372 },
                           { "formant", "Shift", 110 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.id) + " " + step.label);
        auto* param = parameter (*instance, step.id);
        ASSERT_NE (param, nullptr);
        param->setValueNotifyingHost (param->getValueForText (step.label));
        EXPECT_TRUE (latencyBecomes (step.latency)) << instance->getLatencySamples();
    }
}

TEST_F (Lv2Bundle, OffersAMonoVariant)
{
    const auto description = describe (VELOR_LV2_MONO_URI);
    ASSERT_NE (description, nullptr) << VELOR_LV2_MONO_URI;
    EXPECT_EQ (description->name, "VELOR Mono");
    EXPECT_EQ (description->manufacturerName, "kzem");
    EXPECT_EQ (description->numInputChannels, 1);
    EXPECT_EQ (description->numOutputChannels, 1);

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto instance = load (sampleRate, blockSize, VELOR_LV2_MONO_URI);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);
    ASSERT_EQ (instance->getParameters().size(), 25) << "the same twenty-four and the host's bypass";

    // A state saved by the stereo plug-in restores into the mono one: a user may change tracks.
    auto stereo = load (sampleRate, blockSize);
    ASSERT_NE (stereo, nullptr);
    parameter (*stereo, "voiceType")->setValueNotifyingHost (1.0f); // Instrument
    stereo->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> stereoBuffer (2, blockSize);
    stereoBuffer.clear();
    juce::MidiBuffer midi;
    stereo->processBlock (stereoBuffer, midi);
    juce::MemoryBlock state;
    stereo->getStateInformation (state);
    instance->setStateInformation (state.getData(), (int) state.getSize());

    // And it corrects a detuned tone on its one channel.
    instance->prepareToPlay (sampleRate, blockSize);
    const double targetHz = TestSignals::noteHz (9, 3);
    const auto input = TestSignals::voice (sampleRate, TestSignals::detune (targetHz, -30.0), 2.0);
    juce::AudioBuffer<float> buffer (1, blockSize);
    std::vector<float> output;
    for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
    {
        buffer.copyFrom (0, 0, input.data() + start, blockSize);
        instance->processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    instance->releaseResources();
    EXPECT_FLOAT_EQ (parameter (*instance, "voiceType")->getValue(), 1.0f) << "the restored Instrument";

    EXPECT_EQ (TestSignals::countNonFinite (output), 0u);
    const auto window = (size_t) (sampleRate / 2);
    const double hz = PitchMeter::frequencyHz (output, output.size() - window, window, sampleRate);
    EXPECT_NEAR (TestSignals::centsBetween (hz, targetHz), 0.0, 5.0) << hz << " Hz";
}

TEST_F (Lv2Bundle, OpensThePlugInsOwnWindow)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    // The host wraps the plug-in's UI; inside it is the same editor as the VST3 opens, at the
    // width it opens with and the light skin's proportions (2400 x 1792).
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 750);
    EXPECT_NEAR (editor->getHeight(), 750 * 1792 / 2400, 1);
    instance->editorBeingDeleted (editor.get());
}

TEST_F (Lv2Bundle, PullsADetunedToneOntoTheNote)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480; // a size hosts use that is not a power of two
    auto instance = load (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    // 30 cents below A3, which C major allows; the default retune time of 0 ms snaps onto it.
    const double targetHz = TestSignals::noteHz (9, 3);
    const auto input = TestSignals::voice (sampleRate, TestSignals::detune (targetHz, -30.0), 2.0);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> left, right;
    for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, blockSize);
        instance->processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }
    instance->releaseResources();

    EXPECT_EQ (TestSignals::countNonFinite (left) + TestSignals::countNonFinite (right), 0u);
    const auto window = (size_t) (sampleRate / 2);
    for (const auto* channel : { &left, &right })
    {
        const double hz = PitchMeter::frequencyHz (*channel, channel->size() - window, window, sampleRate);
        EXPECT_NEAR (TestSignals::centsBetween (hz, targetHz), 0.0, 5.0) << hz << " Hz";
    }
}

TEST_F (Lv2Bundle, FollowsTheNotesOnItsMidiInput)
{
    // 240 Hz is nearest B3 in C major; with "MIDI notes" on Exact and C4 held, it goes to C4.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    auto instance = load (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->acceptsMidi());
    auto* midiNotes = parameter (*instance, "midiNotes");
    ASSERT_NE (midiNotes, nullptr);
    midiNotes->setValueNotifyingHost (midiNotes->getValueForText ("Exact"));
    instance->prepareToPlay (sampleRate, blockSize);

    const auto out = HostedBundles::runWithMidi (*instance, TestSignals::voice (sampleRate, 240.0, 1.5), blockSize,
                                                 { { 700, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    instance->releaseResources();
    const auto window = (size_t) (sampleRate * 0.4);
    const double hz = PitchMeter::frequencyHz (out, out.size() - window, window, sampleRate);
    EXPECT_NEAR (TestSignals::centsBetween (hz, TestSignals::noteHz (0, 4)), 0.0, 3.0) << hz << " Hz";
}

TEST_F (Lv2Bundle, TheHostsBypassIsTheDelayedInputOnBothSidesAndResumesCleanly)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    constexpr size_t latency = 110;
    const auto fade = (size_t) (0.015 * sampleRate);
    const auto input = TestSignals::vibrato (sampleRate, TestSignals::detune (220.0, 30.0), 20.0, 5.0, 2.0);

    // The same voice with and without the host's switch (the enabled port) off for a second.
    const auto run = [&] (bool switched) {
        auto instance = load (sampleRate, blockSize);
        if (instance == nullptr)
            return std::make_pair (std::vector<float>(), std::vector<float>());
        instance->prepareToPlay (sampleRate, blockSize);
        const auto switches = switched ? std::vector<std::pair<int, bool>> { { 50, true }, { 150, false } }
                                       : std::vector<std::pair<int, bool>> {};
        auto out = HostedBundles::runBlocks (*instance, input, blockSize, true, switches);
        instance->releaseResources();
        return std::make_pair (std::move (out.left), std::move (out.right));
    };
    const auto processed = run (false);
    const auto heard = run (true);
    ASSERT_EQ (heard.first.size(), processed.first.size());
    ASSERT_GT (heard.first.size(), 160u * blockSize);

    for (const auto* channel : { &heard.first, &heard.second })
    {
        const auto& wet = channel == &heard.first ? processed.first : processed.second;
        for (size_t i = 50 * blockSize + fade; i < 150 * blockSize; ++i)
            ASSERT_NEAR ((*channel)[i], input[i - latency], 1.0e-6f) << i << ": the input, delayed by the latency";
        for (size_t i = 150 * blockSize + fade; i < channel->size(); ++i)
            ASSERT_NEAR ((*channel)[i], wet[i], 1.0e-6f) << i << ": as if never bypassed";
    }
}

TEST_F (Lv2Bundle, KeepsItsStateThroughTheHost)
{
    auto instance = load (48000, 256);
    ASSERT_NE (instance, nullptr);
    parameter (*instance, "voiceType")->setValueNotifyingHost (1.0f); // Instrument
    parameter (*instance, "retuneMs")->setValueNotifyingHost (0.5f);  // 25 ms
    parameter (*instance, "note11")->setValueNotifyingHost (0.0f);    // B off
    parameter (*instance, "note6")->setValueNotifyingHost (1.0f);     // F# on

    // An LV2 host hands parameter changes to the plug-in with the next block it processes.
    instance->prepareToPlay (48000, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = load (48000, 256);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    // The restored values come back to the host with the next block too.
    restored->prepareToPlay (48000, 256);
    restored->processBlock (buffer, midi);
    for (const auto* id : ids)
        EXPECT_FLOAT_EQ (parameter (*restored, id)->getValue(), parameter (*instance, id)->getValue()) << id;
    EXPECT_FLOAT_EQ (parameter (*restored, "voiceType")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (parameter (*restored, "note11")->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (parameter (*restored, "note6")->getValue(), 1.0f);
}

TEST_F (Lv2Bundle, DestroyedOffTheMessageThreadThreeHundredTimes)
{
    // The framework's LV2 wrapper deletes the processor on the thread the host frees it on.
    ScopedConfigHome settings;
    const auto description = describe();
    ASSERT_NE (description, nullptr);
    const auto make = [&] {
        juce::String error;
        return format->createInstanceFromDescription (*description, 48000, 512, error);
    };
    EXPECT_EQ (HostedBundles::destroyEachOffTheMessageThread (make, 300), 300);
}
