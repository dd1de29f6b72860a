#pragma once

#include "CardControl.h"

/** A choice box of the expression card (MIDI notes, Formant): a click opens its list, the wheel
    and the arrow keys step the choice, a double-click, an Alt-click or Delete returns it to its
    default. */
class ChoiceBox : public CardControl
{
public:
    ChoiceBox (ExpressionCard& owner, Expression::Control which);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
};
