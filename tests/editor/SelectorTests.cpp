// The three selectors and their glass lists: geometry, opening, pointer and keyboard in a real
// window, what the host sees, and lists that close or go with their window.
#include "DesignSpace.h"
#include "EditorProbe.h"
#include "HandComposition.h"
#include "HostLog.h"
#include "MessageLoop.h"
#include "PeerInput.h"
#include "ProcessorHarness.h"
#include "RealWindow.h"
#include "Parameters.h"
#include "Selectors.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Probe = RetunerEditorProbe;

juce::Point<float> onWindow (RetunerEditor& editor, juce::Point<float> design)
{
    return design * ((float) editor.getWidth() / (float) DesignSpace::width);
}

juce::Point<float> faceCentre (RetunerEditor& editor, int selector)
{
    return onWindow (editor, Selectors::all()[(size_t) selector].anchor.toFloat().getCentre());
}

juce::Point<float> entryCentre (RetunerEditor& editor, int selector, int entry)
{
    return onWindow (editor, Selectors::entryBand (selector, entry).toFloat().getCentre());
}

/** Real X events: a left click at a window point. */
bool clickOn (RetunerEditor& editor, juce::Point<float> p)
{
    return clickAt (editor, p.roundToInt(), 1);
}

/** The notes of a key and scale as a 12-bit mask. */
int maskOf (int key, int scale)
{
    int mask = 0;
    const auto on = Parameters::scaleNoteMask (key, scale);
    for (int i = 0; i < 12; ++i)
        mask |= on[(size_t) i] ? 1 << i : 0;
    return mask;
}

bool isOpen (RetunerEditor& editor)
{
    auto* menu = Probe::openMenu (editor);
    return menu != nullptr && menu->isVisible() && Probe::progress (*menu) >= 1.0f;
}

/** A window on the display with the host listening. */
class SelectorWindow : public HostedEditorTest
{
protected:
    void open() { showWithHost(); }

    /** Clicks a selector's face with real events and waits until its list is fully open. */
    ::testing::AssertionResult openList (int selector)
    {
        if (! clickOn (*editor, faceCentre (*editor, selector)))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! runMessageLoopUntil ([&] { return isOpen (*editor); }, 2000))
            return ::testing::AssertionFailure() << "the list did not open";
        if (Probe::openMenu (*editor)->getSelector() != selector)
            return ::testing::AssertionFailure() << "another list opened";
        return ::testing::AssertionSuccess();
    }

    /** The host's events for one parameter only (a key or scale change also rewrites the notes). */
    juce::String eventsFor (const char* id)
    {
        const auto index = " " + juce::String (parameterIndex (*processor, id));
        juce::StringArray mine;
        for (const auto& e : host->events)
            if (e.endsWith (index))
                mine.add (e);
        return mine.joinIntoString (", ");
    }
};
} // namespace

TEST (Selectors, ListsFitTheirPicturesAndOpenOverTime)
{
    const auto skin = getSharedSkin();
    const int heights[] = { 360, 1000, 280 };
    for (const bool dark : { false, true })
    {
        const auto& pictures = skin->getImages (dark);
        for (int j = 0; j < 3; ++j)
        {
            SCOPED_TRACE (testing::Message() << (dark ? "dark" : "light") << ", selector " << j);
            EXPECT_EQ (Selectors::listHeight (j), heights[j]);
            EXPECT_EQ (Selectors::glassArea (j).getWidth(), pictures.glass[j].getWidth());
            EXPECT_EQ (Selectors::glassArea (j).getHeight(), pictures.glass[j].getHeight());
            ASSERT_EQ ((int) pictures.faces[j].size(), Selectors::entryCount (j));
            for (const auto& face : pictures.faces[j])
                EXPECT_EQ (face.getBounds(), Selectors::faceArea (j, dark).withZeroOrigin());
        }
    }

    // Entries are 80 units apart from 137 below the anchor; the last one ends 24 above the list's end.
    EXPECT_EQ (Selectors::entryAt (1, { 900.0f, 399.0f + 137.0f }), 0);
    EXPECT_EQ (Selectors::entryAt (1, { 900.0f, 399.0f + 137.0f + 80.0f * 11.5f }), 11);
    EXPECT_EQ (Selectors::entryAt (1, { 900.0f, 399.0f + 137.0f + 80.0f * 12.0f }), -1);
    EXPECT_EQ (Selectors::entryAt (1, { 848.0f + 25.0f, 700.0f }), -1) << "the drawer's wall";

    EXPECT_EQ (Selectors::openingProgress (-3.0), 0.0f);
    EXPECT_EQ (Selectors::openingProgress (110.0), 0.5f);
    EXPECT_EQ (Selectors::openingProgress (220.0), 1.0f);
    EXPECT_EQ (Selectors::openingProgress (1000.0), 1.0f);
    EXPECT_EQ (Selectors::revealedAt (1000.0f, 0.5f), 875.0f);
    EXPECT_EQ (Selectors::revealedAt (1000.0f, 1.0f), 1000.0f);

    const struct
    {
        int hover;
        bool down;
        int next;
    } keys[] = { { -1, true, 0 }, { 11, true, 0 }, { 4, true, 5 }, { -1, false, 11 }, { 0, false, 11 }, { 4, false, 3 } };
    for (const auto& k : keys)
        EXPECT_EQ (Selectors::nextHover (k.hover, 12, k.down), k.next) << k.hover << (k.down ? " down" : " up");
}

TEST_F (SelectorWindow, AClickOpensTheKeyListAndAClickOnAnEntryChoosesIt)
{
    open();
    const auto key = juce::String (parameterIndex (*processor, "key"));

    ASSERT_TRUE (openList (1));
    auto* menu = Probe::openMenu (*editor);
    EXPECT_EQ (Probe::entries (*menu), 12);
    EXPECT_EQ (Probe::listUnits (*menu), 1000.0f);
    EXPECT_TRUE (menu->hasKeyboardFocus (false));
    EXPECT_EQ (menu->getBounds(), editor->getLocalBounds());

    // G, with a real click: one gesture, the list hides at once and goes on the next loop turn.
    ASSERT_TRUE (clickOn (*editor, entryCentre (*editor, 1, 7)));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return getParameter (*processor, "key") == 7.0f; }));
    EXPECT_TRUE (Probe::openMenu (*editor) == nullptr || ! Probe::openMenu (*editor)->isVisible());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::openMenu (*editor) == nullptr; }));
    pumpMessages (100);
    EXPECT_EQ (eventsFor ("key"), "begin " + key + ", change " + key + ", end " + key);
    EXPECT_EQ (Probe::selection (*editor)[1], 7);

    // The face shows G, composed as by hand.
    const auto& design = Probe::designImage (*editor);
    const auto expected = HandComposition::compose (Probe::images (*editor), false, {}, -1, { 0, { 1, 7, 0 }, 2294 });
    EXPECT_EQ (HandComposition::maxDifference (design, expected, Selectors::faceArea (1, false)), 0);
}

TEST_F (SelectorWindow, ASecondClickAnywhereClosesTheListWithoutAChange)
{
    open();

    // On the face itself.
    ASSERT_TRUE (openList (1));
    ASSERT_TRUE (clickOn (*editor, faceCentre (*editor, 1)));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::openMenu (*editor) == nullptr; }));

    // On a note key far from the list: the list takes the click, the note stays.
    ASSERT_TRUE (openList (2));
    ASSERT_TRUE (clickOn (*editor, onWindow (*editor, { 2100.0f, 1300.0f })));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::openMenu (*editor) == nullptr; }));

    pumpMessages (100);
    EXPECT_TRUE (host->events.isEmpty()) << host->events.joinIntoString (", ");
    EXPECT_EQ (Probe::selection (*editor), (std::array<int, 3> { 1, 0, 0 }));
}

TEST_F (SelectorWindow, ClicksDuringTheOpeningCloseInsteadOfChoosing)
{
    open();
    PeerInput mouse (*editor);

    mouse.click (faceCentre (*editor, 0));
    auto* menu = Probe::openMenu (*editor);
    ASSERT_NE (menu, nullptr);
    ASSERT_LT (Probe::progress (*menu), 1.0f);
    EXPECT_EQ (menu->itemAt (entryCentre (*editor, 0, 2)), -1) << "no hit testing while opening";

    // Whatever the time the first paint took, the next events come early in the opening.
    menu->startOpening (juce::Time::getMillisecondCounterHiRes());
    mouse.move (entryCentre (*editor, 0, 2));
    EXPECT_EQ (Probe::hover (*menu), -1) << "nor hover";
    mouse.press (entryCentre (*editor, 0, 2));
    mouse.release (entryCentre (*editor, 0, 2));
    EXPECT_FALSE (menu->isVisible());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::openMenu (*editor) == nullptr; }));
    EXPECT_TRUE (host->events.isEmpty()) << host->events.joinIntoString (", ");
    EXPECT_EQ (getParameter (*processor, "voiceType"), 1.0f);
}

TEST_F (SelectorWindow, KeysMoveTheHoverAndReturnPicksOrResets)
{
    // The notes of C major with C# added by hand.
    setParameter (*processor, "note1", 1.0f);
    open();

    // Up from none goes to the last entry, Down from the last wraps to the first.
    ASSERT_TRUE (openList (2));
    auto* menu = Probe::openMenu (*editor);
    ASSERT_TRUE (pressKeys ({ "Up" }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::hover (*menu) == 2; }));
    ASSERT_TRUE (pressKeys ({ "Down" }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::hover (*menu) == 0; }));
    ASSERT_TRUE (pressKeys ({ "Escape" }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::openMenu (*editor) == nullptr; }));
    EXPECT_EQ (switchMask (*processor), maskOf (0, 0) | 2) << "Escape changes nothing";

    // Return with no hover re-picks the scale in force: the notes go back to C major.
    ASSERT_TRUE (openList (2));
    ASSERT_TRUE (pressKeys ({ "Return" }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return switchMask (*processor) == maskOf (0, 0); }));
    EXPECT_EQ (getParameter (*processor, "scale"), 0.0f);
    EXPECT_EQ (eventsFor ("scale"), "");
    const auto note1 = juce::String (parameterIndex (*processor, "note1"));
    EXPECT_EQ (eventsFor ("note1"), "begin " + note1 + ", change " + note1 + ", end " + note1)
        << "the switch went back as a gesture";

    // Down twice and Return: Minor.
    ASSERT_TRUE (openList (2));
    ASSERT_TRUE (pressKeys ({ "Down", "Down", "Return" }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return switchMask (*processor) == maskOf (0, 1); }));
    EXPECT_EQ (getParameter (*processor, "scale"), 1.0f);

    // On the voice list Return with no hover just closes.
    host->events.clear();
    ASSERT_TRUE (openList (0));
    EXPECT_TRUE (Probe::openMenu (*editor)->hasKeyboardFocus (false));
    ASSERT_TRUE (pressKeys ({ "Return" }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::openMenu (*editor) == nullptr; }))
        << (Probe::openMenu (*editor) != nullptr ? Probe::openMenu (*editor)->isVisible() : -1);
    pumpMessages (200);
    EXPECT_TRUE (host->events.isEmpty()) << host->events.joinIntoString (", ");
}

TEST_F (SelectorWindow, AHostKeyChangeRecomposesOnlyTheKeyFace)
{
    // Chromatic: a key change rewrites no note switch, so nothing but the face has reason to change.
    setParameter (*processor, "scale", 2.0f);
    setSwitches (*processor, 0xfff);
    open();
    editor->createComponentSnapshot (editor->getLocalBounds()); // nothing left to resample
    Probe::poisonDesign (*editor);
    const auto face = Selectors::faceArea (1, false);
    const auto onlyTheFace = [&] {
        const auto& design = Probe::designImage (*editor);
        return HandComposition::pixelsOtherThan (design, juce::PixelARGB (0, 0, 0, 0)) == HandComposition::maskOf (design, { face });
    };

    // From the host's automation thread, the value it has: nothing.
    std::thread sameValue ([this] { setParameter (*processor, "key", 0.0f); });
    sameValue.join();
    pumpMessages (100);
    EXPECT_TRUE (HandComposition::pixelsOtherThan (Probe::designImage (*editor), juce::PixelARGB (0, 0, 0, 0))
                 == std::vector<bool> ((size_t) (2400 * 1792)));
    EXPECT_TRUE (Probe::dirtyRect (*editor).isEmpty());

    // G: the face alone is recomposed and marked for the screen, and stays the only change.
    setParameter (*processor, "key", 7.0f);
    EXPECT_EQ (Probe::selection (*editor)[1], 7);
    EXPECT_TRUE (onlyTheFace());
    EXPECT_EQ (Probe::dirtyRect (*editor), DesignSpace::touchedPixels (face, (float) editor->getWidth() / 2400.0f, 3));
    pumpMessages (300);
    EXPECT_TRUE (onlyTheFace()) << "after the note switches had their turn";
}

TEST_F (SelectorWindow, AnotherListAResizeASkinSwitchOrTheInfoPanelClosesTheOpenList)
{
    open();

    Probe::toggleMenu (*editor, 1);
    auto* keyList = Probe::openMenu (*editor);
    ASSERT_NE (keyList, nullptr);
    const juce::Component::SafePointer<juce::Component> keyListAlive (keyList);
    Probe::toggleMenu (*editor, 2);
    EXPECT_EQ (keyListAlive.getComponent(), nullptr) << "deleted at once";
    ASSERT_NE (Probe::openMenu (*editor), nullptr);
    EXPECT_EQ (Probe::openMenu (*editor)->getSelector(), 2);

    editor->setBoundsConstrained (editor->getBounds().withWidth (900));
    EXPECT_EQ (Probe::openMenu (*editor), nullptr);

    Probe::toggleMenu (*editor, 0);
    ASSERT_NE (Probe::openMenu (*editor), nullptr);
    getSharedLookSetting()->toggle();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return Probe::isDark (*editor); }));
    EXPECT_EQ (Probe::openMenu (*editor), nullptr);

    // The info panel, which opens over everything, takes the place of an open list.
    Probe::toggleMenu (*editor, 2);
    ASSERT_NE (Probe::openMenu (*editor), nullptr);
    auto* infoArea = Probe::hitAreaTitled (*editor, "Info panel");
    ASSERT_NE (infoArea, nullptr);
    infoArea->onClick();
    EXPECT_EQ (Probe::openMenu (*editor), nullptr);
}

TEST_F (EditorTest, EachFrameOfTheOpeningChangesOnlyTheAreaItRepaints)
{
    auto editor = openEditor();
    editor->setVisible (true);
    for (const int selector : { 1, 2 })
    {
        Probe::toggleMenu (*editor, selector);
        auto* menu = Probe::openMenu (*editor);
        const auto revealedAt = [selector] (double ms) {
            return Selectors::revealedAt ((float) Selectors::listHeight (selector), Selectors::openingProgress (ms));
        };

        // Frames at 60 Hz, and a late one (a display that skipped some).
        const double frames[][2] = { { 0, 16 }, { 16, 33 }, { 100, 117 }, { 200, 220 }, { 50, 180 } };
        for (const float scale : { 1.0f, 2.0f })
            for (const auto& f : frames)
            {
                SCOPED_TRACE (testing::Message() << "selector " << selector << ", scale " << scale << ", " << f[0] << " to " << f[1] << " ms");
                const auto shotAt = [&] (double ms) {
                    menu->startOpening (0.0);
                    menu->advanceOpening (ms);
                    return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
                };
                const auto before = shotAt (f[0]), after = shotAt (f[1]);

                const float k = (float) editor->getWidth() / 2400.0f;
                const auto repainted = (Selectors::openingChange (selector, revealedAt (f[0]), revealedAt (f[1])) * k)
                                           .getSmallestIntegerContainer()
                                           .expanded (2);
                int outside = 0, inside = 0;
                for (int y = 0; y < after.getHeight(); ++y)
                    for (int x = 0; x < after.getWidth(); ++x)
                        if (after.getPixelAt (x, y) != before.getPixelAt (x, y))
                            ++(repainted.contains ((float) x / scale, (float) y / scale) ? inside : outside);
                EXPECT_EQ (outside, 0);
                EXPECT_GT (inside, 0);
            }
        Probe::toggleMenu (*editor, selector);
    }
}

TEST_F (EditorTest, TheWindowLeavesOutOnlyWhatTheListCoversOpaquely)
{
    // Widths whose pixels do not fall on whole design units as well as ones that do.
    for (const bool dark : { false, true })
        for (const int width : { 1000, 1111 })
        {
            chooseSkin (dark ? "dark" : "light");
            processor->setWindowWidth (width);
            auto editor = openEditor();
            ASSERT_EQ (Probe::isDark (*editor), dark);
            editor->setVisible (true);
            for (int selector = 0; selector < 3; ++selector)
            {
                Probe::toggleMenu (*editor, selector);
                auto* menu = Probe::openMenu (*editor);
                for (const double ms : { 0.0, 30.0, 150.0, 219.0, 220.0 })
                    for (const float scale : { 1.0f, 1.5f, 2.0f })
                    {
                        SCOPED_TRACE (testing::Message() << (dark ? "dark" : "light") << ", width " << width << ", selector "
                                                         << selector << ", " << ms << " ms, scale " << scale);
                        menu->startOpening (0.0);
                        menu->advanceOpening (ms);
                        const auto covered = menu->coveredArea();
                        ASSERT_FALSE (covered.isEmpty());

                        // The list alone, on nothing.
                        juce::Image alone (juce::Image::ARGB, juce::roundToInt ((float) editor->getWidth() * scale),
                                           juce::roundToInt ((float) editor->getHeight() * scale), true);
                        {
                            juce::Graphics g (alone);
                            g.addTransform (juce::AffineTransform::scale (scale));
                            menu->paintEntireComponent (g, false);
                        }
                        const auto pixels = (covered.toFloat() * scale).getSmallestIntegerContainer();
                        int seeThrough = 0;
                        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
                            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                                seeThrough += alone.getPixelAt (x, y).getAlpha() < 255 ? 1 : 0;
                        EXPECT_EQ (seeThrough, 0);
                    }
                Probe::toggleMenu (*editor, selector);
            }
            processor->editorBeingDeleted (editor.get());
        }
}

TEST_F (SelectorWindow, ListsOpenAndCloseWhereNoVerticalBlankComes)
{
    open();
    Probe::toggleMenu (*editor, 1);
    Probe::silenceMenuVBlanks (*Probe::openMenu (*editor));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return isOpen (*editor); }, 1000)) << "the timer opens it";

    // A window that was never shown opens its lists too (its timer still runs).
    TearDown();
    auto hidden = openEditor();
    Probe::toggleMenu (*hidden, 2);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return isOpen (*hidden); }, 1000));
    Probe::openMenu (*hidden)->choose (1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::openMenu (*hidden) == nullptr; }));
    EXPECT_EQ (getParameter (*processor, "scale"), 1.0f);
}

TEST_F (SelectorWindow, ClosingTheWindowWithAListOpenOrClosingIsSafe)
{
    // Open, as a host closes a window: the list goes with it.
    open();
    ASSERT_TRUE (openList (1));
    TearDown();

    // Closing, its deletion still queued, when the window goes.
    open();
    ASSERT_TRUE (openList (0));
    Probe::openMenu (*editor)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_FALSE (Probe::openMenu (*editor)->isVisible());
    processor->editorBeingDeleted (editor.get());
    editor.reset();
    pumpMessages (100); // the queued deletion finds no window

    // Closing, and a new list opened before the queued deletion runs: the new one stays.
    open();
    ASSERT_TRUE (openList (1));
    Probe::openMenu (*editor)->close();
    Probe::toggleMenu (*editor, 1);
    auto* reopened = Probe::openMenu (*editor);
    ASSERT_NE (reopened, nullptr);
    EXPECT_TRUE (reopened->isVisible());
    pumpMessages (100);
    EXPECT_EQ (Probe::openMenu (*editor), reopened);
    EXPECT_TRUE (reopened->isVisible());

    // Chosen, then closed twice (a click and Escape in the same turn): deleted once.
    Probe::openMenu (*editor)->close();
    Probe::openMenu (*editor)->close();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::openMenu (*editor) == nullptr; }));
    pumpMessages (50);
}
