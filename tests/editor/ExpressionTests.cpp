// The expression controls: their arithmetic, and the header tag and the card in a real window,
// driven by real X input and counted as the host sees them.
#include "DesignSpace.h"
#include "EditorProbe.h"
#include "Expression.h"
#include "ExpressionCard.h"
#include "HostLog.h"
#include "LookSetting.h"
#include "MessageLoop.h"
#include "PeerInput.h"
#include "ProcessorHarness.h"
#include "RealWindow.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Probe = RetunerEditorProbe;
using Expression::Control;

TEST (ExpressionArithmetic, StepsLimitsTextsAndTypedValues)
{
    const struct
    {
        Control control;
        float from;
        int direction;
        bool fine;
        float expected;
    } steps[] = {
        { Control::noteHold, 12.5f, 1, false, 13.0f },   // between steps: the next whole one that way
        { Control::noteHold, 12.5f, -1, false, 12.0f },
        { Control::noteHold, 12.0f, 1, true, 12.1f },
        { Control::noteHold, 50.0f, 1, false, 50.0f },   // stays at its end
        { Control::amount, 0.0f, -1, false, 0.0f },
        { Control::referencePitch, 440.0f, -1, true, 439.9f },
        { Control::referencePitch, 479.5f, 1, false, 480.0f },
        { Control::midiNotes, 1.0f, 1, true, 2.0f },      // a choice steps by one entry, fine or not
        { Control::midiNotes, 2.0f, 1, false, 2.0f },
        { Control::formant, 0.0f, 1, true, 1.0f },
        { Control::formant, 0.0f, -1, false, 0.0f },
        { Control::formantShift, 0.0f, -1, true, -0.1f }, // either side of 0
        { Control::formantShift, -0.1f, -1, false, -1.0f },
        { Control::formantShift, -2.5f, 1, false, -2.0f },
        { Control::formantShift, -12.0f, -1, false, -12.0f },
        { Control::formantShift, 11.95f, 1, true, 12.0f },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (testing::Message() << Expression::nameOf (s.control) << " from " << s.from << " by " << s.direction);
        EXPECT_FLOAT_EQ (Expression::stepped (s.control, s.from, s.direction, s.fine), s.expected);
    }

    EXPECT_EQ (Expression::textOf (Control::referencePitch, 442.0f), "442.0 Hz");
    EXPECT_EQ (Expression::textOf (Control::noteHold, 12.5f), "12.5 cents");
    EXPECT_EQ (Expression::textOf (Control::amount, 100.0f), "100 %");
    EXPECT_EQ (Expression::textOf (Control::midiNotes, 2.0f), "Exact");
    EXPECT_EQ (Expression::textOf (Control::formant, 1.0f), "Preserve");
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    const struct
    {
        float semitones;
        juce::String text;
    } shifts[] = { { 3.5f, "+3.5 st" }, { -3.5f, minus + "3.5 st" }, { 12.0f, "+12 st" }, { -0.1f, minus + "0.1 st" },
                   { 0.0f, "0 st" }, { -0.0f, "0 st" } };
    for (const auto& row : shifts)
        EXPECT_EQ (Expression::textOf (Control::formantShift, row.semitones), row.text) << row.semitones;

    float v = 0.0f;
    EXPECT_TRUE (Expression::parseTyped (Control::referencePitch, " 432.5 Hz", v));
    EXPECT_FLOAT_EQ (v, 432.5f);
    EXPECT_TRUE (Expression::parseTyped (Control::referencePitch, "900", v));
    EXPECT_FLOAT_EQ (v, 480.0f) << "limited to the range";
    for (const char* nonsense : { "", "Hz", "abc", " " })
        EXPECT_FALSE (Expression::parseTyped (Control::referencePitch, nonsense, v)) << nonsense;
    EXPECT_FLOAT_EQ (Expression::limited (Control::humanize, std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // A bar's ends hold its range's ends, and the pointer maps back to the value drawn there;
    // the formant shift's light rests at its centre, 0.
    const Control barControls[] = { Control::noteHold, Control::amount, Control::humanize, Control::formantShift };
    ASSERT_EQ (Expression::numBars, 4);
    for (int bar = 0; bar < Expression::numBars; ++bar)
    {
        const auto c = barControls[bar];
        EXPECT_EQ (Expression::barControl (bar), c);
        const float low = Expression::lowestOf (c), high = Expression::highestOf (c);
        EXPECT_FLOAT_EQ (Expression::barValueAt (bar, (float) Expression::barX0), low);
        EXPECT_FLOAT_EQ (Expression::barValueAt (bar, (float) Expression::barX1 + 50.0f), high);
        EXPECT_NEAR (Expression::barValueAt (bar, Expression::barXFor (bar, low + 0.3f * (high - low))), low + 0.3f * (high - low), 1.0e-3f);
    }
    EXPECT_FLOAT_EQ (Expression::barRestOf (3), 0.0f);
    EXPECT_FLOAT_EQ (Expression::barXFor (3, 0.0f), (float) (Expression::barX0 + Expression::barX1) / 2.0f);

    // Each setting away from its default by its smallest step lights the tag; the formant shift
    // acts only with Formant on "Preserve".
    std::array<float, Expression::numControls> values { 440.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    EXPECT_FALSE (Expression::differsFromDefaults (values));
    const float away[] = { 440.1f, 0.1f, 99.9f, 0.1f, 1.0f, 1.0f, -0.1f };
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto changed = values;
        changed[i] = away[i];
        EXPECT_TRUE (Expression::differsFromDefaults (changed)) << Expression::nameOf ((Control) i);
    }
    EXPECT_FALSE (Expression::isAvailable (Control::formantShift, values));
    EXPECT_TRUE (Expression::isAvailable (Control::noteHold, values));
    values[(size_t) Control::formant] = 1.0f;
    EXPECT_TRUE (Expression::isAvailable (Control::formantShift, values));
}

/** The window's pixels differ somewhere inside area, and nowhere outside it. */
::testing::AssertionResult differOnlyInside (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";
    bool inside = false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                if (! area.contains (x, y))
                    return ::testing::AssertionFailure() << "a pixel outside differs at " << x << ", " << y;
                inside = true;
            }
    return inside ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "nothing inside differs";
}

/** Both pictures have the same size and pixels. */
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

class ExpressionWindow : public HostedEditorTest
{
protected:
    void open (int width = 1000)
    {
        processor->setWindowWidth (width);
        showWithHost();
    }

    ExpressionControl& expression() { return Probe::expression (*editor); }
    ExpressionCard& card() { return expression().card(); }

    juce::Point<float> tagCentre()
    {
        return Expression::headerTag.toFloat().getCentre() * ((float) editor->getWidth() / (float) DesignSpace::width);
    }

    /** Opens the card with a real click on the header tag. */
    ::testing::AssertionResult openCard()
    {
        const int paints = editor->paints;
        if (! clickAt (*editor, tagCentre().roundToInt(), 1))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (! runMessageLoopUntil ([&] { return expression().isCardOpen() && editor->paints > paints; }, 2000))
            return ::testing::AssertionFailure() << "the card did not open";
        pumpMessages (100);
        return ::testing::AssertionSuccess();
    }

    /** A window point at a card point (card units). */
    juce::Point<float> onCard (juce::Point<float> cardPoint)
    {
        return (cardPoint + juce::Point<int> (Expression::cardX, card().getCardTop()).toFloat()).transformedBy (card().getTransform());
    }

    /** A window point on bar b's groove at a value. */
    juce::Point<float> onBar (int bar, float value)
    {
        return onCard ({ Expression::barXFor (bar, value), (float) Expression::barY[(size_t) bar] });
    }

    juce::Point<float> centreOf (juce::Rectangle<int> cardArea) { return onCard (cardArea.toFloat().getCentre()); }

    /** The card's control whose accessible title names it ("Formant: Shift" is the Formant box). */
    juce::Component* controlNamed (const juce::String& name)
    {
        for (auto* child : card().getChildren())
            if (child->getTitle().startsWith (name + ": "))
                return child;
        return nullptr;
    }

    /** The centre of entry i of the Formant list, in the window's pixels. */
    juce::Point<float> formantEntry (int i)
    {
        return onCard ({ (float) Expression::formantList.getCentreX(),
                         (float) (Expression::formantList.getY() + Expression::listTop + Expression::listEntryHeight * i)
                             + 0.5f * (float) Expression::listEntryHeight });
    }

    /** The host's gestures for one parameter only. */
    juce::String gesturesOf (const char* id)
    {
        const auto n = juce::String (parameterIndex (*processor, id));
        HostLog only (*processor);
        juce::StringArray kept;
        for (const auto& e : host->events)
            if (e.endsWith (" " + n))
                kept.add (e);
        only.events = kept;
        return only.gestures();
    }

    juce::String once (const char* id)
    {
        const auto n = juce::String (parameterIndex (*processor, id));
        return "begin " + n + ", change " + n + ", end " + n;
    }

    float value (const char* id) { return getParameter (*processor, id); }
};
} // namespace

TEST_F (ExpressionWindow, TheTagOpensTheCardAndCloseAClickOutsideAndEscapeCloseIt)
{
    open();
    auto& c = card();
    EXPECT_FALSE (c.isVisible());
    const auto before = grabWindow (*editor);

    struct Way { const char* name; std::function<bool()> close; };
    const Way ways[] = {
        { "Close", [&] { return clickAt (*editor, centreOf (Expression::closeButton).roundToInt(), 1); } },
        { "a click outside", [&] { return clickAt (*editor, { 8, editor->getHeight() - 40 }, 1); } },
        { "Escape", [&] { return pressKeys ({ "Escape" }); } },
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        ASSERT_TRUE (openCard());

        // The card covers the window and dims it around itself.
        EXPECT_EQ (c.getBoundsInParent().withZeroOrigin().getRight() / 10, editor->getWidth() / 10);
        const auto open = grabWindow (*editor);
        for (const auto& p : { juce::Point<int> (20, 20), juce::Point<int> (980, 700) })
            EXPECT_LT (open.getPixelAt (p.x, p.y).getBrightness(), 0.55f * before.getPixelAt (p.x, p.y).getBrightness() + 0.01f);
        EXPECT_EQ (editor->getComponentAt (tagCentre().roundToInt()), &c) << "the card takes the clicks now";

        // A click on the card itself keeps it open.
        ASSERT_TRUE (clickAt (*editor, onCard ({ 700.0f, 900.0f }).roundToInt(), 1));
        pumpMessages (100);
        EXPECT_TRUE (c.isVisible());

        ASSERT_TRUE (way.close());
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! c.isVisible(); }, 2000));
        pumpMessages (600); // no double click with the next press
    }

    EXPECT_EQ (host->events.size(), 0) << "opening and closing changes nothing: " << host->gestures();
    pumpMessages (200);
    EXPECT_TRUE (samePixels (before, grabWindow (*editor))) << "the window is as before";
}

TEST_F (ExpressionWindow, EachBarTakesAPressADragTheWheelKeysAndADoubleClickEachAsOneGesture)
{
    open();
    ASSERT_TRUE (openCard());

    const char* ids[] = { "noteHold", "correctionAmount", "humanize" };
    for (int bar = 0; bar < 3; ++bar)
    {
        const auto control = (Control) (bar + 1);
        const char* id = ids[bar];
        SCOPED_TRACE (id);
        const float top = Expression::highestOf (control);

        // A press puts the light's end under the pointer.
        host->events.clear();
        ASSERT_TRUE (clickAt (*editor, onBar (bar, 0.3f * top).roundToInt(), 1));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return host->events.contains ("end " + juce::String (parameterIndex (*processor, id))); }));
        EXPECT_NEAR (value (id), 0.3f * top, 0.02f * top);
        EXPECT_EQ (gesturesOf (id), once (id));
        EXPECT_EQ (card().valueOf (control), value (id)) << "the card shows the value";
        pumpMessages (600);

        // A drag follows the pointer, in one gesture.
        host->events.clear();
        ASSERT_TRUE (xdotool (moveTo (*editor, onBar (bar, 0.2f * top), { "mousedown", "1" })));
        for (const float f : { 0.3f, 0.5f, 0.6f })
        {
            ASSERT_TRUE (xdotool (moveTo (*editor, onBar (bar, f * top))));
            pumpMessages (40);
        }
        ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
        const auto n = juce::String (parameterIndex (*processor, id));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return host->events.contains ("end " + n); }));
        EXPECT_NEAR (value (id), 0.6f * top, 0.02f * top);
        EXPECT_EQ (gesturesOf (id), "begin " + n + ", changes " + n + ", end " + n);
        pumpMessages (600);

        // A wheel notch up, then a key (the bar has the focus since the press): one step each.
        const float before = value (id);
        host->events.clear();
        ASSERT_TRUE (xdotool (moveTo (*editor, onBar (bar, 0.6f * top), { "click", "4" })));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return value (id) != before; }));
        EXPECT_FLOAT_EQ (value (id), Expression::stepped (control, before, 1, false));
        ASSERT_TRUE (pressKeys ({ "Left", "shift+Right" }));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return host->events.size() >= 9; }));
        EXPECT_NEAR (value (id), before + 0.1f, 0.001f);
        EXPECT_EQ (gesturesOf (id), once (id) + ", " + once (id) + ", " + once (id));

        // A double-click returns it to its default.
        pumpMessages (600);
        ASSERT_TRUE (xdotool (moveTo (*editor, onBar (bar, 0.9f * top), { "click", "--repeat", "2", "--delay", "80", "1" })));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return value (id) == Expression::defaultOf (control); }));
        pumpMessages (600);
    }

    // Shift makes a drag relative and ten times finer: a press moves nothing.
    setParameter (*processor, "noteHold", 20.0f);
    pumpMessages (50);
    PeerInput mouse (*editor);
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const auto from = onBar (0, 40.0f);
    const float unitsPerCent = (float) (Expression::barX1 - Expression::barX0 - 2 * Expression::barHalf) / 50.0f;
    const float k = (float) editor->getWidth() / 2400.0f;
    mouse.move (from);
    mouse.press (from, shift);
    EXPECT_FLOAT_EQ (value ("noteHold"), 20.0f);
    mouse.drag (from + juce::Point<float> (10.0f * unitsPerCent * k, 0.0f), shift);
    mouse.release (from + juce::Point<float> (10.0f * unitsPerCent * k, 0.0f));
    EXPECT_NEAR (value ("noteHold"), 21.0f, 0.11f);

    // Alt-click: the default, as a double-click.
    mouse.hold (600);
    mouse.press (from, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    mouse.release (from);
    EXPECT_FLOAT_EQ (value ("noteHold"), 0.0f);
}

TEST_F (ExpressionWindow, TheReferenceBoxTakesDragsTheWheelItsArrowsKeysAndATypedValue)
{
    open();
    ASSERT_TRUE (openCard());
    const auto box = centreOf (Expression::referenceBox);
    const auto n = juce::String (parameterIndex (*processor, "referencePitch"));

    // A drag up raises it in whole hertz, in one gesture; a click that moves nothing is no gesture.
    ASSERT_TRUE (clickAt (*editor, box.roundToInt(), 1));
    pumpMessages (600);
    EXPECT_EQ (host->events.size(), 0);
    ASSERT_TRUE (xdotool (moveTo (*editor, box, { "mousedown", "1" })));
    for (const float dy : { -20.0f, -40.0f, -50.0f })
    {
        ASSERT_TRUE (xdotool (moveTo (*editor, box + juce::Point<float> (0.0f, dy))));
        pumpMessages (40);
    }
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return host->events.contains ("end " + n); }));
    // 50 window pixels are 120 design units at 1000 px: 6 Hz.
    EXPECT_FLOAT_EQ (value ("referencePitch"), 446.0f);
    EXPECT_EQ (gesturesOf ("referencePitch"), "begin " + n + ", changes " + n + ", end " + n);
    pumpMessages (600);

    // The wheel, and with Shift a tenth; the arrows at the box's ends step it on a click.
    host->events.clear();
    ASSERT_TRUE (xdotool (moveTo (*editor, box, { "click", "5" })));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("referencePitch") == 445.0f; }));
    PeerInput mouse (*editor);
    mouse.wheel (box, 0.2f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_FLOAT_EQ (value ("referencePitch"), 445.1f);
    mouse.hold (600);
    mouse.click (onCard ({ (float) Expression::referenceBox.getRight() - 30.0f, (float) Expression::referenceBox.getCentreY() }));
    EXPECT_FLOAT_EQ (value ("referencePitch"), 446.0f);
    mouse.hold (600);
    mouse.click (onCard ({ (float) Expression::referenceBox.getX() + 30.0f, (float) Expression::referenceBox.getCentreY() }));
    EXPECT_FLOAT_EQ (value ("referencePitch"), 445.0f);
    EXPECT_EQ (gesturesOf ("referencePitch"), once ("referencePitch") + ", " + once ("referencePitch") + ", "
                                                  + once ("referencePitch") + ", " + once ("referencePitch"));

    // A double-click opens a field; a typed value applies on Return as one gesture.
    host->events.clear();
    pumpMessages (600);
    ASSERT_TRUE (xdotool (moveTo (*editor, box, { "click", "--repeat", "2", "--delay", "80", "1" })));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return card().isTyping(); }));
    EXPECT_FLOAT_EQ (value ("referencePitch"), 445.0f) << "opening the field changes nothing";
    ASSERT_TRUE (pressKeys ({ "4", "3", "2", "period", "5", "Return" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! card().isTyping(); }));
    EXPECT_FLOAT_EQ (value ("referencePitch"), 432.5f);
    EXPECT_EQ (gesturesOf ("referencePitch"), once ("referencePitch"));

    // Escape leaves the field without a change, and the card stays open; nonsense changes nothing.
    pumpMessages (600);
    ASSERT_TRUE (xdotool (moveTo (*editor, box, { "click", "--repeat", "2", "--delay", "80", "1" })));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return card().isTyping(); }));
    ASSERT_TRUE (pressKeys ({ "4", "7", "0", "Escape" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! card().isTyping(); }));
    EXPECT_FLOAT_EQ (value ("referencePitch"), 432.5f);
    EXPECT_TRUE (card().isVisible());

    // Keys on the focused box: Up steps, Delete returns it to 440.
    host->events.clear();
    ASSERT_TRUE (pressKeys ({ "Up" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("referencePitch") == 433.0f; }));
    ASSERT_TRUE (pressKeys ({ "Delete" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("referencePitch") == 440.0f; }));
    EXPECT_EQ (gesturesOf ("referencePitch"), once ("referencePitch") + ", " + once ("referencePitch"));
}

TEST_F (ExpressionWindow, TheMidiNotesListOpensPicksAndTheBoxStepsAndResets)
{
    open();
    ASSERT_TRUE (openCard());
    auto& c = card();
    const auto box = centreOf (Expression::midiBox);

    ASSERT_TRUE (clickAt (*editor, box.roundToInt(), 1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return Probe::listOpened (c); }));
    EXPECT_EQ (host->events.size(), 0) << "opening the list is no gesture";

    // A real click on "Exact" picks it and closes the list.
    ASSERT_TRUE (clickAt (*editor, Probe::midiEntryCentre (c, 2).roundToInt(), 1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("midiNotes") == 2.0f; }));
    EXPECT_FALSE (c.isListOpen());
    EXPECT_TRUE (c.isVisible());
    EXPECT_EQ (gesturesOf ("midiNotes"), once ("midiNotes"));

    // Escape closes an open list, not the card; a second Escape closes the card.
    pumpMessages (600);
    ASSERT_TRUE (clickAt (*editor, box.roundToInt(), 1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return Probe::listOpened (c); }));
    ASSERT_TRUE (pressKeys ({ "Up", "Return" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("midiNotes") == 1.0f; }));
    EXPECT_FALSE (c.isListOpen());
    ASSERT_TRUE (pressKeys ({ "Down" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("midiNotes") == 2.0f; }));

    // The wheel steps it; a double-click returns it to Off.
    host->events.clear();
    ASSERT_TRUE (xdotool (moveTo (*editor, box, { "click", "4" })));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("midiNotes") == 1.0f; }));
    pumpMessages (600);
    ASSERT_TRUE (xdotool (moveTo (*editor, box, { "click", "--repeat", "2", "--delay", "80", "1" })));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("midiNotes") == 0.0f; }));
    pumpMessages (200);
    EXPECT_FALSE (c.isListOpen()) << "the double-click's second press closes the list its first opened";
    EXPECT_EQ (gesturesOf ("midiNotes"), once ("midiNotes") + ", " + once ("midiNotes"));

    ASSERT_TRUE (pressKeys ({ "Escape" }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! c.isVisible(); }));
}

TEST_F (ExpressionWindow, TheFormantBoxPicksTheMethodAndTheShiftBarTakesInputOnlyWhilePreserving)
{
    open();
    ASSERT_TRUE (openCard());
    auto& c = card();
    auto& shiftBar = Probe::bar (c, 3);
    auto* formantBox = controlNamed ("Formant");
    ASSERT_NE (formantBox, nullptr);
    const auto n = juce::String (parameterIndex (*processor, "formantShift"));
    const auto box = centreOf (Expression::formantBox);
    // The shift's values are tenths as the parameter holds them, within float rounding.
    const auto shiftIs = [&] (float semitones) { return std::abs (value ("formantShift") - semitones) < 1.0e-3f; };

    // On "Shift" the bar is dimmed and deaf: a press, a drag, the wheel and keys change nothing.
    EXPECT_EQ (formantBox->getTitle(), "Formant: Shift");
    EXPECT_EQ (shiftBar.getTitle(), "Formant shift: 0 st");
    EXPECT_FALSE (shiftBar.isEnabled());
    ASSERT_TRUE (xdotool (moveTo (*editor, onBar (3, 6.0f), { "mousedown", "1" })));
    ASSERT_TRUE (xdotool (moveTo (*editor, onBar (3, 9.0f), { "mouseup", "1", "click", "4" })));
    ASSERT_TRUE (pressKeys ({ "Right", "End" }));
    pumpMessages (300);
    EXPECT_EQ (host->events.size(), 0) << host->gestures();
    EXPECT_FLOAT_EQ (value ("formantShift"), 0.0f);
    EXPECT_FALSE (shiftBar.hasKeyboardFocus (false));
    const auto dimmed = grabWindow (*editor);

    // A real click opens the Formant list, a click on "Preserve" picks it, as one gesture.
    ASSERT_TRUE (clickAt (*editor, box.roundToInt(), 1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return c.isListOpen() && ! c.isListOpening(); }));
    EXPECT_EQ (c.openListChoice(), Control::formant);
    ASSERT_TRUE (clickAt (*editor, formantEntry (1).roundToInt(), 1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("formant") == 1.0f; }));
    EXPECT_FALSE (c.isListOpen());
    EXPECT_EQ (gesturesOf ("formant"), once ("formant"));
    EXPECT_EQ (formantBox->getTitle(), "Formant: Preserve");
    EXPECT_TRUE (shiftBar.isEnabled());
    EXPECT_TRUE (expression().isLit());
    pumpMessages (600);

    // The bar, no longer dimmed, shows it: its groove and scale are brighter (light skin) and
    // more contrasted than under the veil.
    const auto groove = juce::Rectangle<float> (onCard ({ (float) Expression::barX0, (float) Expression::barY[3] - 60.0f }),
                                                onCard ({ (float) Expression::barX1, (float) Expression::barY[3] + 60.0f }))
                            .toNearestInt();
    const auto spread = [&] (const juce::Image& shot) {
        float lo = 1.0f, hi = 0.0f;
        for (int y = groove.getY(); y < groove.getBottom(); ++y)
            for (int x = groove.getX(); x < groove.getRight(); ++x)
            {
                const float b = shot.getPixelAt (x, y).getBrightness();
                lo = juce::jmin (lo, b);
                hi = juce::jmax (hi, b);
            }
        return hi - lo;
    };
    const auto enabled = grabWindow (*editor);
    EXPECT_GT (spread (enabled), spread (dimmed) + 0.2f) << "dimmed " << spread (dimmed) << ", enabled " << spread (enabled);

    // Now it takes input either side of 0: a press, the wheel, a fine key, a double-click.
    host->events.clear();
    ASSERT_TRUE (clickAt (*editor, onBar (3, -3.0f).roundToInt(), 1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return host->events.contains ("end " + n); }));
    EXPECT_NEAR (value ("formantShift"), -3.0f, 0.51f);
    EXPECT_TRUE (shiftIs (std::round (value ("formantShift")))) << "a press lands on a whole semitone";
    EXPECT_EQ (shiftBar.getTitle(), "Formant shift: " + Expression::textOf (Control::formantShift, value ("formantShift")));
    pumpMessages (600);
    const float pressed = std::round (value ("formantShift"));
    ASSERT_TRUE (xdotool (moveTo (*editor, onBar (3, pressed), { "click", "4" })));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shiftIs (pressed + 1.0f); }));
    ASSERT_TRUE (pressKeys ({ "shift+Left" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shiftIs (pressed + 0.9f); }));
    EXPECT_EQ (gesturesOf ("formantShift"), once ("formantShift") + ", " + once ("formantShift") + ", " + once ("formantShift"));
    pumpMessages (600);
    ASSERT_TRUE (xdotool (moveTo (*editor, onBar (3, 8.0f), { "click", "--repeat", "2", "--delay", "80", "1" })));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shiftIs (0.0f); }));
    pumpMessages (600);

    // The host turns Formant back to "Shift" from another thread in the middle of a drag: the
    // bar dims and the drag's gesture ends there; the release that follows changes nothing.
    ASSERT_TRUE (xdotool (moveTo (*editor, onBar (3, 2.0f), { "mousedown", "1" })));
    ASSERT_TRUE (xdotool (moveTo (*editor, onBar (3, 4.0f))));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shiftIs (4.0f); }));
    host->events.clear();
    std::thread automation ([&] { setParameter (*processor, "formant", 0.0f); });
    automation.join();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! shiftBar.isEnabled(); }));
    EXPECT_EQ (gesturesOf ("formantShift"), "end " + n);
    ASSERT_TRUE (xdotool (moveTo (*editor, onBar (3, 10.0f))));
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    pumpMessages (200);
    EXPECT_TRUE (shiftIs (4.0f)) << value ("formantShift");
    EXPECT_EQ (gesturesOf ("formantShift"), "end " + n);
    EXPECT_EQ (formantBox->getTitle(), "Formant: Shift");

    // Automation moves the dimmed bar too; the box's keys step the method and Delete resets it.
    std::thread shift ([&] { setParameter (*processor, "formantShift", -12.0f); });
    shift.join();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return std::abs (c.valueOf (Control::formantShift) + 12.0f) < 1.0e-3f; }));
    EXPECT_EQ (shiftBar.getTitle(), "Formant shift: " + Expression::textOf (Control::formantShift, -12.0f));
    formantBox->grabKeyboardFocus();
    host->events.clear();
    ASSERT_TRUE (pressKeys ({ "Down" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("formant") == 1.0f && shiftBar.isEnabled(); }));
    ASSERT_TRUE (pressKeys ({ "Delete" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("formant") == 0.0f && ! shiftBar.isEnabled(); }));
    EXPECT_EQ (gesturesOf ("formant"), once ("formant") + ", " + once ("formant"));

    // A double-click on the box returns it to "Shift" and leaves no list open.
    setParameter (*processor, "formant", 1.0f);
    pumpMessages (600);
    ASSERT_TRUE (xdotool (moveTo (*editor, box, { "click", "--repeat", "2", "--delay", "80", "1" })));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return value ("formant") == 0.0f; }));
    pumpMessages (200);
    EXPECT_FALSE (c.isListOpen());
}

TEST_F (ExpressionWindow, AutomationMovesTheControlsAndTheTagLightsExactlyWhileASettingDiffers)
{
    open();
    auto* tag = Probe::hitAreaTitled (*editor, "Expression: defaults");
    ASSERT_NE (tag, nullptr);
    const auto tagArea = DesignSpace::touchedPixels (Expression::headerTag, (float) editor->getWidth() / 2400.0f, 3);
    const auto unlit = grabWindow (*editor);
    const auto designAtDefaults = Probe::designImage (*editor).createCopy();

    const struct
    {
        const char* id;
        Control control;
        float away;
    } rows[] = { { "referencePitch", Control::referencePitch, 432.0f }, { "noteHold", Control::noteHold, 0.1f },
                 { "correctionAmount", Control::amount, 60.0f }, { "humanize", Control::humanize, 100.0f },
                 { "midiNotes", Control::midiNotes, 2.0f }, { "formant", Control::formant, 1.0f },
                 { "formantShift", Control::formantShift, -3.5f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        // From the host, off the message thread, as automation comes.
        std::thread automation ([&] { setParameter (*processor, row.id, row.away); });
        automation.join();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return card().valueOf (row.control) == row.away; }));
        EXPECT_TRUE (expression().isLit());
        EXPECT_EQ (tag->getTitle(), "Expression: changed");
        pumpMessages (100);
        const auto lit = grabWindow (*editor);
        EXPECT_TRUE (differOnlyInside (unlit, lit, tagArea)) << "only the tag shows a change on the main view";

        setParameter (*processor, row.id, Expression::defaultOf (row.control));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! expression().isLit(); }));
        EXPECT_EQ (tag->getTitle(), "Expression: defaults");
        pumpMessages (100);
        EXPECT_TRUE (samePixels (unlit, grabWindow (*editor))) << "back as it was";
    }

    // Two settings away: lit until both are back.
    setParameter (*processor, "humanize", 50.0f);
    setParameter (*processor, "noteHold", 10.0f);
    pumpMessages (50);
    setParameter (*processor, "humanize", 0.0f);
    pumpMessages (50);
    EXPECT_TRUE (expression().isLit());

    // The controls show the host's values: titles name the value, and of the window's picture
    // only the tag changed.
    setParameter (*processor, "correctionAmount", 42.5f);
    pumpMessages (50);
    EXPECT_EQ (Probe::bar (card(), 1).getTitle(), "Amount: 42.5 %");
    EXPECT_EQ (Probe::bar (card(), 0).getTitle(), "Note hold: 10 cents");
    EXPECT_EQ (Probe::referenceBox (card()).getTitle(), "Reference A4: 440.0 Hz");
    EXPECT_EQ (Probe::midiBox (card()).getTitle(), "MIDI notes: Off");
    EXPECT_EQ (Probe::bar (card(), 3).getTitle(), "Formant shift: 0 st");
    const auto& design = Probe::designImage (*editor);
    for (int y = 0; y < design.getHeight(); y += 7)
        for (int x = 0; x < design.getWidth(); x += 3)
            if (! Expression::headerTag.contains (x, y))
                ASSERT_EQ (design.getPixelAt (x, y), designAtDefaults.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (ExpressionWindow, AChangeRepaintsOnlyItsControlAndAnIdleCardPaintsNothing)
{
    open();
    setParameter (*processor, "noteHold", 10.0f); // the tag is lit already and stays so
    ASSERT_TRUE (openCard());
    pumpMessages (300);

    editor->paintedAreas.clear();
    const int paintsBefore = editor->paints;
    pumpMessages (700);
    EXPECT_EQ (editor->paints, paintsBefore) << "nothing repaints while nothing changes";
    EXPECT_EQ (card().getCardRenderCount(), 1);

    setParameter (*processor, "humanize", 30.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->paints > paintsBefore; }));
    pumpMessages (100);
    const auto bar = Probe::bar (card(), 2).getScreenBounds().translated (-editor->getScreenX(), -editor->getScreenY());
    for (const auto& area : editor->paintedAreas)
        EXPECT_TRUE (bar.expanded (2).contains (area)) << area.toString() << " outside " << bar.toString();
    EXPECT_EQ (card().getCardRenderCount(), 1) << "the card's picture is not drawn again";
}

TEST_F (ExpressionWindow, TheCardFollowsResizingAndTheSkinSwitchWhileOpen)
{
    open (900);
    ASSERT_TRUE (openCard());
    auto& c = card();
    const auto lookSetting = getSharedLookSetting();

    for (const bool dark : { false, true, false })
    {
        if (Probe::isDark (*editor) != dark)
        {
            lookSetting->toggle();
            ASSERT_TRUE (runMessageLoopUntil ([&] { return Probe::isDark (*editor) == dark; }));
        }
        for (int width : { 450, 1500, 777 })
        {
            SCOPED_TRACE (testing::Message() << (dark ? "dark " : "light ") << width);
            editor->setSize (width, DesignSpace::windowHeightFor (dark, width));
            pumpMessages (80);
            EXPECT_TRUE (c.isVisible());
            const auto covered = c.getBoundsInParent();
            EXPECT_EQ (covered.getPosition(), juce::Point<int> ());
            EXPECT_LE (std::abs (covered.getRight() - editor->getWidth()), 1);
            EXPECT_LE (std::abs (covered.getBottom() - editor->getHeight()), 1);
            EXPECT_NEAR (c.getCardTop(), Expression::cardTopFor (DesignSpace::heightOf (dark)), 1);

            // A real click on the Close button's place would close it: the controls are where they look.
            const auto bar = Probe::bar (c, 1).getBoundsInParent().toFloat().transformedBy (c.getTransform());
            EXPECT_NEAR (bar.getX(), (float) (Expression::cardX + Expression::barArea (1).getX()) * (float) width / 2400.0f, 1.0f);
            EXPECT_NEAR (bar.getY(), (float) (c.getCardTop() + Expression::barArea (1).getY()) * (float) width / 2400.0f, 1.0f);
            pumpMessages (120);
            const auto shot = grabWindow (*editor);
            // The card's slab at its centre: pale in the light skin, dark in the dark one.
            const auto middle = onCard ({ 950.0f, 750.0f }).roundToInt();
            const float brightness = shot.getPixelAt (middle.x, middle.y).getBrightness();
            EXPECT_TRUE (dark ? brightness < 0.3f : brightness > 0.6f) << brightness;
        }
    }
    EXPECT_TRUE (c.isVisible());
}

TEST_F (ExpressionWindow, ClosingTheWindowWithTheCardOpenEndsEveryGestureAndKeepsATypedValue)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        open();
        ASSERT_TRUE (openCard());

        if (round == 1)
        {
            // Mid-drag on a bar, as a host closes the window (last: the button is let go of
            // with no window to hear it).
            ASSERT_TRUE (xdotool (moveTo (*editor, onBar (1, 30.0f), { "mousedown", "1" })));
            ASSERT_TRUE (xdotool (moveTo (*editor, onBar (1, 40.0f))));
            const auto n = juce::String (parameterIndex (*processor, "correctionAmount"));
            ASSERT_TRUE (runMessageLoopUntil ([&] { return host->events.contains ("begin " + n); }));
            processor->editorBeingDeleted (editor.get());
            editor.reset();
            ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
            pumpMessages (50);
            EXPECT_TRUE (host->events.contains ("end " + n)) << host->gestures();

            // The framework heard no release, as no window of it was there: one click on a
            // window of its own lets it know the button is up, for the tests that follow.
            juce::Component scratch;
            scratch.setSize (200, 200);
            scratch.setTopLeftPosition (1500, 900);
            scratch.addToDesktop (0);
            scratch.setVisible (true);
            pumpMessages (300);
            ASSERT_TRUE (clickAt (scratch, { 100, 100 }, 1));
            pumpMessages (200);
            EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
        }
        else
        {
            // A value typed but not yet entered is the user's.
            ASSERT_TRUE (xdotool (moveTo (*editor, centreOf (Expression::referenceBox), { "click", "--repeat", "2", "--delay", "80", "1" })));
            ASSERT_TRUE (runMessageLoopUntil ([&] { return card().isTyping(); }));
            ASSERT_TRUE (pressKeys ({ "4", "4", "2" }));
            pumpMessages (100);
            processor->editorBeingDeleted (editor.get());
            editor.reset();
            pumpMessages (50);
            EXPECT_FLOAT_EQ (value ("referencePitch"), 442.0f);
        }
        host.reset();
    }
}

TEST_F (ExpressionWindow, WhatChangesUnderTheOpenCardShowsDimmedAndTheWindowIsWholeAgainOnClosing)
{
    open();
    const float k = (float) editor->getWidth() / 2400.0f;
    // The right half of the B key, beyond the card's shadow, in window pixels.
    const auto keyB = (juce::Rectangle<float> (2090.0f, 1100.0f, 130.0f, 280.0f) * k).toNearestInt();
    const auto brightness = [&] (const juce::Image& shot) {
        double sum = 0.0;
        for (int y = keyB.getY(); y < keyB.getBottom(); ++y)
            for (int x = keyB.getX(); x < keyB.getRight(); ++x)
                sum += shot.getPixelAt (x, y).getBrightness();
        return sum / (double) (keyB.getWidth() * keyB.getHeight());
    };

    const double litUndimmed = brightness (grabWindow (*editor));
    ASSERT_TRUE (openCard());
    const double litDimmed = brightness (grabWindow (*editor));
    EXPECT_LT (litDimmed, 0.5 * litUndimmed);

    // The host switches B off while the card is open: its key changes under the dim.
    const int paints = editor->paints;
    setParameter (*processor, "note11", 0.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->paints > paints; }));
    pumpMessages (100);
    const double offDimmed = brightness (grabWindow (*editor));
    EXPECT_GT (std::abs (offDimmed - litDimmed), 0.01) << "the key's change shows";
    EXPECT_LT (offDimmed, 0.6 * litUndimmed) << "and stays dimmed";

    // Closed, the window is exactly what it is with B off and no card ever opened.
    ASSERT_TRUE (pressKeys ({ "Escape" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! card().isVisible(); }));
    ASSERT_TRUE (xdotool ({ "mousemove", "1900", "1190" }));
    pumpMessages (300);
    const auto closed = grabWindow (*editor);
    processor->editorBeingDeleted (editor.get());
    editor = openEditor();
    ASSERT_TRUE (showOnDisplay (*editor));
    EXPECT_TRUE (samePixels (closed, grabWindow (*editor)));
}
