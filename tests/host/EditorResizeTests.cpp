// The built bundle's window, hosted and resized the way a host does it: the host's window asks
// the plug-in's view which size it accepts (checkSizeConstraint), takes that size and hands it
// back (onSize).
#include "HostDisplay.h"
#include "HostedBundles.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Before main, so before the first window.
const bool xlibReady = (tolerateXErrors(), true);

/** The "uiWidth" the plug-in keeps in its saved state, or -1. */
int storedWidth (juce::AudioPluginInstance& instance)
{
    // The host's block holds the plug-in's own state, base64-encoded, under "IComponent".
    juce::MemoryBlock hostBlock;
    instance.getStateInformation (hostBlock);
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return -1;

    juce::MemoryBlock pluginBlock;
    pluginBlock.fromBase64Encoding (component->getAllSubText());
    const auto state = juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize());
    return state != nullptr ? state->getIntAttribute ("uiWidth", -1) : -1;
}
} // namespace

TEST (Vst3Editor, HostResizeKeepsTheAspectAndTheLimits)
{
    const HostedBundles::ScratchSettings settings;
    auto instance = HostedBundles::loadVst3();
    ASSERT_NE (instance, nullptr);

    auto window = HostedBundles::showEditor (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getWidth() == 750; }, 5000)) << window->getBounds().toString();
    EXPECT_EQ (window->getHeight(), 560);

    const struct
    {
        int w, h;
        int expectedWidth;
    } requests[] = {
        { 1000, 1000, 1000 }, // too tall for its width: the height follows the width
        { 1200, 700, 938 },   // too wide for its height: the width follows the height (700 * 2400 / 1792 = 937.5)
        { 2000, 2000, 1500 }, { 300, 300, 450 }, { 900, 100000, 900 }, { 1300, 970, 1300 },
    };

    for (const auto& r : requests)
    {
        SCOPED_TRACE (testing::Message() << "host asks for " << r.w << " x " << r.h);
        window->setSize (r.w, r.h);
        pumpMessages (100);

        EXPECT_EQ (window->getWidth(), r.expectedWidth);
        // The wrapper rounds the height up from a float; the editor's own rounding is to nearest.
        EXPECT_NEAR (window->getHeight(), 1792.0 * window->getWidth() / 2400.0, 1.0);
        EXPECT_EQ (storedWidth (*instance), r.expectedWidth) << "the plug-in's editor took the width";
    }

    // The framework's embedding component posts calls to itself for the X events it receives;
    // let them all arrive before it goes.
    pumpMessages (300);
    instance->editorBeingDeleted (window.get());
    window.reset();
}
