// The info panel in the built bundle's window, shown the way a host shows it: the host's window
// embeds the plug-in's own, and real X events go to whatever lies under the pointer.
#include "HostDisplay.h"
#include "HostedBundles.h"
#include "MessageLoop.h"
#include "XWindowTools.h"

#include <gtest/gtest.h>

namespace
{
// Before main, so before the first window.
const bool xlibReady = (tolerateXErrors(), true);

/** A point given in design units (the window is 2400 units wide), in window pixels. */
juce::Point<int> designPoint (juce::Component& window, float x, float y)
{
    const float k = (float) window.getWidth() / 2400.0f;
    return { juce::roundToInt (x * k), juce::roundToInt (y * k) };
}
} // namespace

TEST (Vst3Editor, InfoAreaOpensThePanelWhoseDarkModeSwitchSwitchesTheWindow)
{
    const ScopedConfigHome settings;
    auto instance = HostedBundles::loadVst3();
    ASSERT_NE (instance, nullptr);

    auto window = HostedBundles::showEditor (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getWidth() == 750; }, 5000));
    pumpMessages (500);

    // The product name at the top left (the info area, 100 88 500 172).
    const auto closed = grabWindow (*window);
    ASSERT_TRUE (clickAt (*window, designPoint (*window, 350.0f, 174.0f), 1));
    pumpMessages (600);
    const auto open = grabWindow (*window);
    ASSERT_TRUE (closed.isValid() && open.isValid());

    // Around the card the window is dimmed to a third.
    for (const auto& p : { designPoint (*window, 200.0f, 200.0f), designPoint (*window, 2300.0f, 1700.0f),
                           designPoint (*window, 200.0f, 900.0f) })
    {
        SCOPED_TRACE (p.toString());
        EXPECT_LT (open.getPixelAt (p.x, p.y).getBrightness(), 0.55f * closed.getPixelAt (p.x, p.y).getBrightness() + 0.01f);
    }

    // DARK MODE on the card's bottom row (the card's top is at 446 with the light skin): the
    // plug-in writes the setting and its window takes the dark skin's height at the same width.
    ASSERT_TRUE (clickAt (*window, designPoint (*window, 1523.0f, 446.0f + 822.0f), 1));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (window->getHeight() - 509) <= 1; }, 5000))
        << window->getBounds().toString();
    EXPECT_EQ (window->getWidth(), 750);
    EXPECT_EQ (settings.lookFile().loadFileAsString(), "dark");

    // The framework's embedding component posts calls to itself for the X events it receives;
    // let them all arrive before it goes.
    pumpMessages (300);
    instance->editorBeingDeleted (window.get());
    window.reset();
}
