#pragma once

#include "Expression.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ExpressionCard;

/** The list of a choice box of the expression card: a glass pane below the box that opens from
    the top down; a click or Return chooses an entry, the arrow keys move between them. */
class ChoiceList : public juce::Component
{
public:
    /** pictureName names the list's glass among the shared pictures. */
    ChoiceList (ExpressionCard& owner, Expression::Control which, const char* pictureName);

    /** Starts opening at nowMs (the millisecond counter). */
    void open (double nowMs);
    /** Moves the opening on; true while it is not finished. */
    bool advance (double nowMs);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    Expression::Control choice() const noexcept { return control; }
    int hoveredEntry() const noexcept { return hover; }
    bool isOpening() const noexcept { return isVisible() && progress < 1.0f; }

private:
    juce::Rectangle<float> rowArea (int i) const;
    int entryAt (juce::Point<float>) const;
    void setHover (int i);
    void choose (int i);

    ExpressionCard& card;
    const Expression::Control control;
    const char* const picture;
    double openedAt = 0.0;
    float progress = 1.0f;
    int hover = -1;
};
