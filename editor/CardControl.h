#pragma once

#include "Expression.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ExpressionCard;

/**
    A control of the expression card: a component that works one expression setting through the
    card, named with its value in its title and tooltip, stepped by the wheel. What the card's
    controls draw and read alike (the value in a glass box, the focus ring, wheel and arrow
    directions, the reset keys) lives here too. Message thread only.
*/
class CardControl : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    /** wheelSense -1 steps down with the wheel turned up, as a list scrolls. */
    CardControl (ExpressionCard& owner, Expression::Control which, const juce::String& hint, int wheelSense = 1);

    /** Sets the title and tooltip for the value now in force. */
    void describe();

    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    /** One step for each wheel move, a tenth with Shift; none during a drag or while disabled. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The values' text on the card: dark on the light card, pale on the dark one. */
    static juce::Colour valueColour (bool dark);
    /** A value in a glass box: bright letters fading to the accent's pale blue, as the selectors'. */
    static void drawBoxValue (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area);
    /** A thin accent ring around a control that has the keyboard focus. */
    static void drawFocusRing (juce::Graphics&, juce::Rectangle<float> area, float corner);
    /** The direction of a wheel move: +1 up or right, -1 down or left, 0 none. */
    static int wheelDirection (const juce::MouseWheelDetails&);
    /** Up or right +1, down or left -1, else 0. */
    static int arrowDirection (const juce::KeyPress&);
    /** Delete and Backspace return a control to its default. */
    static bool isResetKey (const juce::KeyPress&);

protected:
    float value() const noexcept;

    ExpressionCard& card;
    const Expression::Control control;
    const juce::String usage;
    const int sense;
    /** Set from a press that a drag may follow until its release. */
    bool dragging = false;
};
