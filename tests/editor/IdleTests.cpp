// An open window that nobody touches: nothing of ours runs on a timer, the tooltips check the
// pointer only while it is over the window, and nothing is repainted.
#include "DesignSpace.h"
#include "EditorProbe.h"
#include "MessageLoop.h"
#include "NoteKeys.h"
#include "RealWindow.h"

#include <gtest/gtest.h>

namespace
{
using Probe = RetunerEditorProbe;

/** Moves the real pointer to a point of the screen. */
bool movePointerTo (juce::Point<int> screenPoint)
{
    return xdotool ({ "mousemove", "--sync", juce::String (screenPoint.x), juce::String (screenPoint.y) });
}
} // namespace

TEST_F (EditorTest, IdleWindowRunsNoTimerAndWatchesThePointerOnlyWhileItIsOver)
{
    ASSERT_TRUE (movePointerTo ({ 2000, 1500 }));
    auto editor = openEditor();
    ASSERT_TRUE (showOnDisplay (*editor, { 40, 40 }));

    EXPECT_FALSE (Probe::timerRunning (*editor));
    EXPECT_FALSE (Probe::tooltipsWatching (*editor)) << "the pointer is elsewhere";

    // Onto a key (a child), onto the info area, where its tip shows, onto the plate (the editor
    // itself), then away.
    const auto key = editor->localPointToGlobal (DesignSpace::place (NoteKeys::keys[4].hit, (float) editor->getWidth() / DesignSpace::width).getCentre());
    ASSERT_TRUE (movePointerTo (key));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::tooltipsWatching (*editor); }, 1000));
    juce::Component* withTip = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (child);
            client != nullptr && child->isVisible() && client->getTooltip().isNotEmpty())
            withTip = child;
    ASSERT_NE (withTip, nullptr);
    // Tips show only in the application that has the focus, which a bare X server gives no one.
    ASSERT_TRUE (xdotool ({ "windowfocus", "--sync", windowId (*editor) }));
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::Process::isForegroundProcess(); }, 1000));
    ASSERT_TRUE (movePointerTo (withTip->localPointToGlobal (withTip->getLocalBounds().getCentre())));
    const auto tipShowing = [&] {
        for (auto* child : editor->getChildren())
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (child); tip != nullptr && tip->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE (runMessageLoopUntil (tipShowing, 3000)) << "the tip shows while the pointer rests there";
    ASSERT_TRUE (movePointerTo (editor->localPointToGlobal (juce::Point<int> (5, 5))));
    pumpMessages (200);
    EXPECT_TRUE (Probe::tooltipsWatching (*editor)) << "still over the window";
    ASSERT_TRUE (movePointerTo ({ 2000, 1500 }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! Probe::tooltipsWatching (*editor); }, 1000));

    // Left alone, it paints nothing.
    const int paintsBefore = editor->paints;
    pumpMessages (1000);
    EXPECT_EQ (editor->paints, paintsBefore);
    EXPECT_FALSE (Probe::timerRunning (*editor));
}
