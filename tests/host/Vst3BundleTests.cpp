// Loads the built VELOR.vst3 by path, as a host does: first the module's own factory, then the
// framework's VST3 hosting code for the parameters, the audio and the saved state.
#include "HostedBundles.h"
#include "MessageLoop.h"
#include "PitchMeter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <vector>

namespace
{
using HostedBundles::vst3Bundle;

/** The host-side parameter number: a 31-multiplier hash of the ID, top bit cleared. */
juce::uint32 hostParameterNumber (const char* id)
{
    juce::uint32 h = 0;
    for (const char* c = id; *c != 0; ++c)
        h = 31 * h + (juce::uint32) (unsigned char) *c;
    return h & 0x7fffffff;
}

/** A four-character code read as a big-endian 32-bit number, as class identifiers use it. */
juce::uint32 fourCharacters (const char* code)
{
    return juce::ByteOrder::bigEndianInt (code);
}
} // namespace

TEST (Vst3Bundle, FactoryListsTheTwoClassesWithTheirIdentifiers)
{
    ASSERT_TRUE (HostedBundles::vst3Binary().existsAsFile()) << HostedBundles::vst3Binary().getFullPathName();
    HostedBundles::Vst3Module module;
    ASSERT_NE (module.handle, nullptr) << HostedBundles::moduleError();
    auto* factory = module.getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo factoryInfo;
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), Steinberg::kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "kzem");
    EXPECT_STREQ (factoryInfo.url, "https://kzem.audio");
    EXPECT_STREQ (factoryInfo.email, "");
    EXPECT_EQ (factoryInfo.flags, Steinberg::PFactoryInfo::kUnicode);

    ASSERT_EQ (factory->countClasses(), 2);
    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2), Steinberg::kResultOk);

    // In the SDK's four-word notation. The byte order of the 16 bytes is the platform's: the
    // COM-compatible one (01 EF CD AB ...) on Windows, the words in big-endian order here.
    const struct { const char* category; juce::uint32 word2; } classes[] = {
        { "Audio Module Class", 0x9182FAEB },
        { "Component Controller Class", 0x1234ABCD },
    };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (classes[i].category);
        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);
        EXPECT_STREQ (info.category, classes[i].category);
        EXPECT_STREQ (info.name, "VELOR");
        EXPECT_STREQ (info.subCategories, "Fx|Pitch Shift");
        EXPECT_STREQ (info.vendor, "kzem");
        EXPECT_STREQ (info.version, "1.1.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);

        const auto id = Steinberg::FUID::fromTUID (info.cid);
        EXPECT_EQ (id.getLong1(), 0xABCDEF01u);
        EXPECT_EQ (id.getLong2(), classes[i].word2);
        EXPECT_EQ (id.getLong3(), fourCharacters ("Kzem"));
        EXPECT_EQ (id.getLong4(), fourCharacters ("Vlor"));

        Steinberg::TUID expectedBytes;
        Steinberg::FUID (0xABCDEF01, classes[i].word2, fourCharacters ("Kzem"), fourCharacters ("Vlor")).toTUID (expectedBytes);
        EXPECT_EQ (std::memcmp (info.cid, expectedBytes, 16), 0) << "byte for byte";
    }
    factory2->release();
}

TEST (Vst3Bundle, HostSeesTheEffectWithItsParametersInOrder)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, HostedBundles::vst3HostedPath());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "VELOR");
    EXPECT_EQ (found[0]->manufacturerName, "kzem");
    EXPECT_EQ (found[0]->version, "1.1.0");
    EXPECT_EQ (found[0]->category, "Fx|Pitch Shift");
    EXPECT_FALSE (found[0]->isInstrument);

    auto instance = HostedBundles::loadVst3();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "VELOR");

    // The sixteen, the bypass (checked below), the expression controls, the method and the formant shift.
    const char* const ids[] = { "voiceType", "retuneMs", "key", "scale", "note0", "note1", "note2", "note3",
                                "note4", "note5", "note6", "note7", "note8", "note9", "note10", "note11", "",
                                "referencePitch", "noteHold", "correctionAmount", "humanize", "midiNotes", "formant", "formantShift" };
    const char* const names[] = { "Voice Type", "Retune Speed", "Key", "Scale", "note C", "note C#", "note D", "note D#",
                                  "note E", "note F", "note F#", "note G", "note G#", "note A", "note A#", "note B", "",
                                  "Reference A4", "Note hold", "Amount", "Humanize", "MIDI notes", "Formant", "Formant shift" };
    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 24) << "sixteen, the host's bypass, the five expression controls, the method and the formant shift";
    for (int i = 0; i < 24; ++i)
    {
        if (i == 16)
            continue;
        SCOPED_TRACE (ids[i]);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getName (100), names[i]);
        EXPECT_EQ (hosted->getParameterID(), juce::String (hostParameterNumber (ids[i])));
    }
    EXPECT_EQ (params[16]->getName (100), "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), params[16]);
    // The plug-in's own switch, at the number the framework's own bypass had before it, so
    // hosts' automation and projects of earlier versions still reach it.
    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[16]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), juce::String (fourCharacters ("byps")));
}

// The program list as a host or a validator reads it from the controller: one program, named.
TEST (Vst3Bundle, TheOneProgramIsNamedDefault)
{
    HostedBundles::Vst3Module module;
    HostedBundles::BarePlugin plugin (module);
    ASSERT_NE (plugin.controller, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (plugin.controller->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    EXPECT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultTrue);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)), "Default");
    units->release();
}

// What a validator does to a plug-in's state, over many seeds: random values for every
// parameter, save, other random values, restore; every parameter must read as it was saved.
// A switch written as 0.43 acts as off, and must read as off, before and after.
TEST (Vst3Bundle, RandomValuesSurviveASaveAndRestoreExactly)
{
    auto instance = HostedBundles::loadVst3 (48000, 256);
    ASSERT_NE (instance, nullptr);
    auto& params = instance->getParameters();
    ASSERT_GE (params.size(), 16);

    const auto setRandomValues = [&] (juce::Random& random) {
        for (int i = 0; i < 16; ++i)
            params[i]->setValue (random.nextFloat());
        // A new key or scale rewrites the switches on the message thread.
        pumpMessages (250);
    };

    for (int seed = 1; seed <= 24; ++seed)
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        juce::Random random (seed);
        setRandomValues (random);

        std::vector<float> saved;
        for (int i = 0; i < 16; ++i)
            saved.push_back (params[i]->getValue());
        juce::MemoryBlock state;
        instance->getStateInformation (state);

        setRandomValues (random);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        pumpMessages (250);

        // The retune speed is continuous to the host: what it wrote reads back within the
        // plug-in's 0.1 ms grid (100 p^2 ms for a normalised p).
        const auto ms = [] (float p) { return 100.0f * p * p; };
        EXPECT_NEAR (ms (params[1]->getValue()), ms (saved[1]), 0.0501f);
        for (int i = 0; i < 16; ++i)
            if (i != 1)
                EXPECT_EQ (params[i]->getValue(), saved[(size_t) i]) << params[i]->getName (100);
        for (int i = 4; i < 16; ++i)
            EXPECT_TRUE (saved[(size_t) i] == 0.0f || saved[(size_t) i] == 1.0f) << params[i]->getName (100) << " " << saved[(size_t) i];
    }
}

TEST (Vst3Bundle, ProcessesAndKeepsItsStateThroughTheHost)
{
    auto instance = HostedBundles::loadVst3 (44100, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (44100, 256);

    auto& params = instance->getParameters();
    params[0]->setValueNotifyingHost (1.0f);   // Instrument
    params[1]->setValueNotifyingHost (0.5f);   // 25 ms
    params[2]->setValueNotifyingHost (7.0f / 11.0f); // G: the switches follow on the message thread
    ASSERT_TRUE (runMessageLoopUntil ([&] { return params[4 + 6]->getValue() == 1.0f; })) << "F# switched on";
    params[15]->setValueNotifyingHost (0.0f);  // then note B off by hand

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.4f * std::sin ((float) (b * 256 + i) * 0.0314f));
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    EXPECT_GT (buffer.getRMSLevel (0, 0, 256), 0.1f);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->releaseResources();

    auto restored = HostedBundles::loadVst3 (44100, 256);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (restored->getParameters()[i]->getValue(), params[i]->getValue()) << i;
    EXPECT_FLOAT_EQ (restored->getParameters()[0]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (restored->getParameters()[15]->getValue(), 0.0f);
}

TEST (Vst3Bundle, DestroyedOffTheMessageThreadThreeHundredTimes)
{
    ScopedConfigHome settings;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, HostedBundles::vst3HostedPath());
    ASSERT_EQ (found.size(), 1);
    const auto make = [&] {
        juce::String error;
        return format.createInstanceFromDescription (*found[0], 48000, 512, error);
    };
    EXPECT_EQ (HostedBundles::destroyEachOffTheMessageThread (make, 300), 300);
}

// MIDI notes in the host's block reach the plug-in through its event input, at their samples.
TEST (Vst3Bundle, FollowsTheNotesInTheHostsMidi)
{
    using TestSignals::noteHz;
    constexpr double rate = 48000;
    constexpr int blockSize = 480;
    const struct
    {
        float choice;
        double sungHz;
        std::vector<int> notes;
        double expectedHz;
    } cases[] = {
        { 1.0f, 240.0, { 60 }, noteHz (0, 4) },                                      // Exact: C4, not B3
        { 0.5f, TestSignals::detune (noteHz (4, 4), 30.0), { 62, 66 }, noteHz (6, 4) }, // Allowed: F#, not E
        { 0.0f, 240.0, { 60 }, noteHz (11, 3) },                                     // Off: the switches' B3
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.choice);
        auto instance = HostedBundles::loadVst3 (rate, blockSize);
        ASSERT_NE (instance, nullptr);
        EXPECT_TRUE (instance->acceptsMidi());
        auto* midiNotes = instance->getParameters()[21];
        ASSERT_EQ (midiNotes->getName (100), "MIDI notes");
        midiNotes->setValueNotifyingHost (c.choice);
        instance->prepareToPlay (rate, blockSize);

        std::vector<std::pair<size_t, juce::MidiMessage>> events;
        for (int note : c.notes)
            events.push_back ({ 1234, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
        const auto out = HostedBundles::runWithMidi (*instance, TestSignals::voice (rate, c.sungHz, 1.5), blockSize, events);
        instance->releaseResources();

        const auto window = (size_t) (rate * 0.4);
        const double hz = PitchMeter::frequencyHz (out, out.size() - window, window, rate);
        EXPECT_NEAR (TestSignals::centsBetween (hz, c.expectedHz), 0.0, 3.0) << hz << " Hz";
    }
}
