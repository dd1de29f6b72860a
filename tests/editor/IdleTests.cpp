// An open window that nobody touches: nothing of ours runs on a timer, the tooltips check the
// pointer only while it is over the window, and nothing is repainted. Whatever the controls set
// moving runs the timer until it ends, and no longer. What has to be looked for all the time (the
// note to light, key changes automated on the audio thread) is looked for on the display's
// frames, which wake the message thread anyway.
#include "DesignSpace.h"
#include "EditorProbe.h"
#include "MessageLoop.h"
#include "NoteKeys.h"
#include "ProcessorHarness.h"
#include "RealWindow.h"
#include "RetuneSpeed.h"
#include "Selectors.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Probe = RetunerEditorProbe;

/** Moves the real pointer to a point of the screen (waiting for the move, which never comes
    where the pointer is already). */
bool movePointerTo (juce::Point<int> screenPoint)
{
    if (juce::Desktop::getMousePosition() == screenPoint)
        return true;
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

TEST_F (EditorTest, TheControlsRunTheTimerOnlyUntilTheirMotionEnds)
{
    const juce::Point<int> away { 1900, 1150 };
    ASSERT_TRUE (movePointerTo (away));
    auto editor = openEditor();
    ASSERT_TRUE (showOnDisplay (*editor, { 40, 40 }));
    const float k = (float) editor->getWidth() / DesignSpace::width;
    const auto onWindow = [&] (juce::Point<float> design) { return (design * k).roundToInt(); };
    const auto timerOff = [&] { return ! Probe::timerRunning (*editor); };

    // Over the bar the readout fades in, then holds without the timer; away from it, it fades out.
    ASSERT_TRUE (movePointerTo (editor->localPointToGlobal (onWindow ({ 2000.0f, 111.0f }))));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::readoutOpacity (*editor) == 1.0f && timerOff(); }, 1000));
    ASSERT_TRUE (movePointerTo (away));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::readoutOpacity (*editor) == 0.0f && timerOff(); }, 2000));

    // A preset click: the bar glides to 25 ms and the readout shows, then fades.
    ASSERT_TRUE (clickAt (*editor, onWindow (RetuneSpeed::presetArea (2, false).toFloat().getCentre()), 1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return Probe::presetIndex (*editor) == 2; }, 1000));
    ASSERT_TRUE (movePointerTo (away));
    EXPECT_TRUE (runMessageLoopUntil (
        [&] { return ! Probe::isGliding (*editor) && Probe::readoutOpacity (*editor) == 0.0f && timerOff(); }, 3000));
    EXPECT_EQ (Probe::barX (*editor), RetuneSpeed::barEndFor (25.0f));

    // The key list opens to its end and stays open.
    ASSERT_TRUE (clickAt (*editor, onWindow (Selectors::all()[1].anchor.toFloat().getCentre()), 1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return Probe::openMenu (*editor) != nullptr; }, 1000));
    ASSERT_TRUE (movePointerTo (away));
    EXPECT_TRUE (runMessageLoopUntil (
        [&] {
            auto* menu = Probe::openMenu (*editor);
            return menu != nullptr && menu->isVisible() && Probe::progress (*menu) >= 1.0f && timerOff();
        },
        2000));

    // Then, once the last frame is on the screen, nothing moves and nothing is painted.
    pumpMessages (200);
    const int paintsBefore = editor->paints;
    pumpMessages (1000);
    EXPECT_EQ (editor->paints, paintsBefore);
    EXPECT_FALSE (Probe::timerRunning (*editor));
}

TEST_F (EditorTest, TheDisplaysFramesServeKeyChangesAutomatedOnAnotherThread)
{
    const auto automateKey = [&] (int key) {
        std::thread automation ([&] { setParameter (*processor, "key", (float) key); });
        automation.join();
        ASSERT_TRUE (processor->isUpdatePending());
    };
    auto editor = openEditor();

    // One frame rewrites the switches, with no message delivered in between.
    automateKey (4);
    Probe::frame (*editor);
    EXPECT_FALSE (processor->isUpdatePending());
    EXPECT_EQ (switchMask (*processor), notes ({ 1, 3, 4, 6, 8, 9, 11 }));

    // The real frames of a window on the screen do it too, and it stays idle after.
    ASSERT_TRUE (showOnDisplay (*editor, { 40, 40 }));
    automateKey (2);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! processor->isUpdatePending(); }, 1000));
    EXPECT_EQ (switchMask (*processor), notes ({ 1, 2, 4, 6, 7, 9, 11 }));
    pumpMessages (200);
    const int paintsBefore = editor->paints;
    pumpMessages (1000);
    EXPECT_EQ (editor->paints, paintsBefore);
}
