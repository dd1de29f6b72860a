// The info panel inside the real window: opened from the info area by real X events, laid over
// the editor at every size, switching the skin of every open window, and gone with the window.
#include "EditorProbe.h"
#include "InfoPanel.h"
#include "LocalUpdateServer.h"
#include "MessageLoop.h"
#include "PeerInput.h"
#include "RealWindow.h"

#include <gtest/gtest.h>

namespace
{
using Probe = RetunerEditorProbe;

InfoPanel* panelOf (RetunerEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* panel = dynamic_cast<InfoPanel*> (child))
            return panel;
    return nullptr;
}

juce::Component* panelChild (InfoPanel& panel, const char* name)
{
    for (auto* child : panel.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

/** The centre of the info area (the product name at the top left), in window pixels. */
juce::Point<int> infoAreaCentre (RetunerEditor& editor)
{
    const float k = (float) editor.getWidth() / 2400.0f;
    return (juce::Rectangle<float> (100.0f, 88.0f, 500.0f, 172.0f) * k).getCentre().toInt();
}

/** The centre of one of the panel's controls, in window pixels. */
juce::Point<int> centreOf (RetunerEditor& editor, juce::Component& control)
{
    return editor.getLocalPoint (&control, control.getLocalBounds().toFloat().getCentre()).toInt();
}

/** The panel covers the window exactly: its design space, mapped through its transform. */
void expectCovers (InfoPanel& panel, RetunerEditor& editor)
{
    const auto covered = panel.getBoundsInParent();
    EXPECT_EQ (covered.getX(), 0);
    EXPECT_EQ (covered.getY(), 0);
    EXPECT_LE (std::abs (covered.getRight() - editor.getWidth()), 1) << covered.toString();
    EXPECT_LE (std::abs (covered.getBottom() - editor.getHeight()), 1) << covered.toString();
}

int heightFor (bool dark, int width)
{
    return juce::roundToInt ((dark ? 1628.0 : 1792.0) * width / 2400.0);
}
} // namespace

TEST_F (EditorTest, InfoAreaOpensThePanelOverTheWindowAndThePanelFollowsItsSize)
{
    processor->setWindowWidth (1000);
    auto editor = openEditor();
    ASSERT_TRUE (showOnDisplay (*editor));
    auto* panel = panelOf (*editor);
    ASSERT_NE (panel, nullptr);
    EXPECT_FALSE (panel->isVisible());

    const auto before = grabWindow (*editor);
    ASSERT_TRUE (clickAt (*editor, infoAreaCentre (*editor), 1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->isVisible(); }));
    expectCovers (*panel, *editor);

    // The window is dimmed around the card.
    pumpMessages (300);
    const auto open = grabWindow (*editor);
    for (const auto& p : { juce::Point<int> (20, 20), juce::Point<int> (980, 660), juce::Point<int> (100, 400) })
    {
        SCOPED_TRACE (p.toString());
        EXPECT_LT (open.getPixelAt (p.x, p.y).getBrightness(), 0.55f * before.getPixelAt (p.x, p.y).getBrightness() + 0.01f);
    }
    EXPECT_EQ (editor->getComponentAt (infoAreaCentre (*editor)), panel) << "the panel takes the clicks now";

    // Resized by the host: the panel follows at every size.
    for (int width : { 1300, 450, 1500, 777 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, heightFor (false, width));
        pumpMessages (50);
        expectCovers (*panel, *editor);
        EXPECT_EQ (panel->getCardTop(), 446);
    }

    // A click outside the card closes it.
    ASSERT_TRUE (clickAt (*editor, { 5, 5 }, 1));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! panel->isVisible(); }));

    processor->editorBeingDeleted (editor.get());
}

TEST_F (EditorTest, DarkModeSwitchInThePanelSwitchesEveryOpenWindowEachKeepingItsWidth)
{
    auto otherProcessor = std::make_unique<RetunerProcessor>();
    processor->setWindowWidth (900);
    otherProcessor->setWindowWidth (700);
    auto first = openEditor();
    auto second = std::make_unique<WatchedEditor> (*otherProcessor);
    ASSERT_TRUE (showOnDisplay (*first, { 20, 20 }));
    ASSERT_TRUE (showOnDisplay (*second, { 1000, 20 }));

    ASSERT_TRUE (clickAt (*first, infoAreaCentre (*first), 1));
    auto* panel = panelOf (*first);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->isVisible(); }));
    pumpMessages (200);
    auto* lookSwitch = panelChild (*panel, "look");
    ASSERT_NE (lookSwitch, nullptr);

    struct Step { bool dark; const char* file; const char* title; };
    for (const auto& step : { Step { true, "dark", "Dark mode: on" }, Step { false, "light", "Dark mode: off" } })
    {
        SCOPED_TRACE (step.file);
        ASSERT_TRUE (clickAt (*first, centreOf (*first, *lookSwitch), 1));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return Probe::isDark (*first) == step.dark && Probe::isDark (*second) == step.dark; }));

        EXPECT_EQ (lookFile().loadFileAsString(), step.file);
        EXPECT_EQ (first->getBounds().withZeroOrigin(), juce::Rectangle<int> (900, heightFor (step.dark, 900)));
        EXPECT_EQ (second->getBounds().withZeroOrigin(), juce::Rectangle<int> (700, heightFor (step.dark, 700)));
        EXPECT_EQ (lookSwitch->getTitle(), step.title);
        // The panel is as high as the window in design units: 1628 (dark) and 1792 (light) give
        // or take the rounding of a 900 pixel window's height.
        EXPECT_NEAR (panel->getCardTop(), step.dark ? 364 : 446, 1);
        EXPECT_TRUE (panel->isVisible()) << "the switch lies on the card";
        expectCovers (*panel, *first);
        EXPECT_EQ (processor->getWindowWidth(), 900);
        EXPECT_EQ (otherProcessor->getWindowWidth(), 700);
        pumpMessages (200); // let the next click come well after this one
    }

    processor->editorBeingDeleted (first.get());
    otherProcessor->editorBeingDeleted (second.get());
    second.reset();
}

TEST_F (EditorTest, ClosingTheWindowWithThePanelOpenLeavesNothingBehind)
{
    LocalUpdateServer server;
    server.server.holdAnswers (true); // the check the window starts is still running when it goes
    processor->updateChecker = server.makeChecker();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = openEditor();
        ASSERT_TRUE (showOnDisplay (*editor));
        ASSERT_TRUE (clickAt (*editor, infoAreaCentre (*editor), 1));
        auto* panel = panelOf (*editor);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->isVisible(); }));

        // The pointer rests on the version tag, as a host closes the window.
        PeerInput mouse (*editor);
        auto* tag = panelChild (*panel, "version");
        ASSERT_NE (tag, nullptr);
        mouse.move (editor->getLocalPoint (tag, tag->getLocalBounds().getCentre()).toFloat());
        pumpMessages (100);

        processor->editorBeingDeleted (editor.get());
        editor.reset();
        pumpMessages (50);
    }

    // The answer arrives with no window left to hear it.
    server.server.holdAnswers (false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return processor->updateChecker->getStatus().state == UpdateChecker::State::updateAvailable; }, 10000));
    pumpMessages (200);
}
