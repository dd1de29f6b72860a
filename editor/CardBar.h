#pragma once

#include "CardControl.h"

/**
    A glass bar of the expression card (note hold, amount, humanize, formant shift): a press puts
    the light's end under the pointer, a drag follows it (with Shift, relative and ten times
    finer), the wheel and the arrow keys step it; a double-click, an Alt-click or Delete returns it
    to its default. The light runs from the bar's lowest value, or from 0 on a bar either side of
    it. Disabled (while its setting has no effect) it is drawn dimmed and takes no input.
*/
class CardBar : public CardControl
{
public:
    CardBar (ExpressionCard& owner, int barIndex);
    ~CardBar() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void enablementChanged() override;

private:
    float designX (const juce::MouseEvent& e) const;

    const int bar;
    bool fine = false, resetting = false;
    float lastX = 0.0f;
    /** Where a relative drag has brought the value, before rounding. */
    float position = 0.0f;
};
