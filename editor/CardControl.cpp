#include "CardControl.h"

#include "ExpressionCard.h"
#include "PanelDrawing.h"
#include "UiFont.h"

#include <cmath>

CardControl::CardControl (ExpressionCard& owner, Expression::Control which, const juce::String& hint, int wheelSense)
    : card (owner), control (which), usage (hint), sense (wheelSense)
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    describe();
}

void CardControl::describe()
{
    const auto text = juce::String (Expression::nameOf (control)) + ": " + Expression::textOf (control, card.valueOf (control));
    setTitle (text);
    setTooltip (text + ". " + usage);
}

void CardControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The framework hands a disabled component the pointer's events too.
    if (const int direction = wheelDirection (wheel); direction != 0 && ! dragging && isEnabled())
        card.setAsGesture (control, Expression::stepped (control, value(), sense * direction, e.mods.isShiftDown()));
}

float CardControl::value() const noexcept { return card.valueOf (control); }

juce::Colour CardControl::valueColour (bool dark) { return dark ? panel::brightText : juce::Colour (0xff34424e); }

void CardControl::drawBoxValue (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    g.setFont (uiFont (44.0f, 2));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawText (text, area.translated (0.0f, 2.0f), juce::Justification::centred, false);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe9faff), 0.0f, area.getCentreY() - 16.0f,
                                             juce::Colour (0xff9cd9f1), 0.0f, area.getCentreY() + 16.0f, false));
    g.drawText (text, area, juce::Justification::centred, false);
}

void CardControl::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    g.setColour (panel::accent.withAlpha (0.7f));
    g.drawRoundedRectangle (area, corner, 2.5f);
}

int CardControl::wheelDirection (const juce::MouseWheelDetails& wheel)
{
    float delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        delta = -delta;
    return delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);
}

int CardControl::arrowDirection (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return 1;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return -1;
    return 0;
}

bool CardControl::isResetKey (const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;
}
