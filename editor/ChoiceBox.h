#pragma once

#include "CardControl.h"

/** The MIDI notes box of the expression card: a click opens the list, the wheel and the arrow
    keys step the choice, a double-click, an Alt-click or Delete returns it to Off. */
class MidiBox : public CardControl
{
public:
    explicit MidiBox (ExpressionCard& owner);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
};
