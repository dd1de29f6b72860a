#pragma once

#include "CardControl.h"

#include <memory>

/**
    The reference A4 box of the expression card: a drag up or right raises it, the wheel and the
    arrow keys step it, the arrows drawn at its ends step it on a click, and a double-click (or
    Return) opens a field to type a value; an Alt-click or Delete returns it to 440 Hz.
*/
class ReferenceBox : public CardControl
{
public:
    explicit ReferenceBox (ExpressionCard& owner);
    ~ReferenceBox() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Ends typing: the typed value applies when keep is set and it names a number. */
    void finishTyping (bool keep);
    bool isTyping() const noexcept { return field != nullptr; }

private:
    /** -1 over the arrow at the left end, +1 over the one at the right, else 0. */
    int arrowAt (float x) const noexcept;
    void startTyping();

    bool fine = false, gestureOpen = false;
    float startValue = 0.0f, travel = 0.0f;
    juce::Point<float> last;
    std::unique_ptr<juce::TextEditor> field;
};
