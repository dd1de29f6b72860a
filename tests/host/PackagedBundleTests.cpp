// The bundles of a release package, where a user's installation or the Debian package put them:
// stripped, and loaded through the framework's own VST3 and LV2 hosting like the built ones.
// tests/package/PackageTest.sh runs these with the bundles' paths and the release's version in
// VELOR_PACKAGED_VST3, VELOR_PACKAGED_LV2 and VELOR_PACKAGED_VERSION; without them there is no
// package to load, and they are skipped.
#include "HostedBundles.h"
#include "PitchMeter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace
{
juce::String fromEnvironment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String (value) : juce::String();
}

/** Cents between the pitch at the end of the instance's output and A3, for an input 30 cents
    below A3 (C major allows A; the default retune time of 0 ms snaps onto it). */
double centsFromTheNoteAfterADetunedTone (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.prepareToPlay (sampleRate, blockSize);
    const double targetHz = TestSignals::noteHz (9, 3);
    const auto input = TestSignals::voice (sampleRate, TestSignals::detune (targetHz, -30.0), 2.0);
    const auto out = HostedBundles::runBlocks (instance, input, blockSize, true);
    instance.releaseResources();

    const auto window = (size_t) (sampleRate / 2);
    const auto end = input.size() - input.size() % (size_t) blockSize;
    const double hz = PitchMeter::frequencyHz (out.left, end - window, window, sampleRate);
    return TestSignals::centsBetween (hz, targetHz);
}

class PackagedBundles : public testing::Test
{
protected:
    void SetUp() override
    {
        if (fromEnvironment ("VELOR_PACKAGED_VERSION").isEmpty())
            GTEST_SKIP() << "no release package given";
    }

    const juce::String version = fromEnvironment ("VELOR_PACKAGED_VERSION");
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
};
} // namespace

TEST_F (PackagedBundles, Vst3LoadsWithTheReleaseVersionAndCorrectsATone)
{
    const juce::File bundle (fromEnvironment ("VELOR_PACKAGED_VST3"));
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "VELOR");
    EXPECT_EQ (found[0]->version, version);

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_NEAR (centsFromTheNoteAfterADetunedTone (*instance, sampleRate, blockSize), 0.0, 5.0);
}

// The framework's LV2 hosting looks only in ~/.lv2 and the system's folders, so a home of its own
// holds the packaged bundle and nothing else. (LV2 descriptions carry no version string; the LV2
// tools' test reads the version the bundle states.)
TEST_F (PackagedBundles, Lv2LoadsAndCorrectsATone)
{
    const juce::File bundle (fromEnvironment ("VELOR_PACKAGED_LV2"));
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").existsAsFile()) << bundle.getFullPathName();

    struct HomeHoldingOnly
    {
        explicit HomeHoldingOnly (const juce::File& lv2Bundle)
        {
            home.getFile().getChildFile (".lv2").createDirectory();
            lv2Bundle.createSymbolicLink (home.getFile().getChildFile (".lv2/VELOR.lv2"), true);
            setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        }
        ~HomeHoldingOnly()
        {
            setenv ("HOME", savedHome.toRawUTF8(), 1);
            home.getFile().deleteRecursively();
        }
        const juce::String savedHome = fromEnvironment ("HOME");
        juce::TemporaryFile home;
    } home (bundle);

    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VELOR_LV2_URI);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "VELOR");

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_NEAR (centsFromTheNoteAfterADetunedTone (*instance, sampleRate, blockSize), 0.0, 5.0);
}
