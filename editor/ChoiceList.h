#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ExpressionCard;

/** The MIDI notes list of the expression card: a glass pane below the box that opens from the
    top down; a click or Return chooses an entry, the arrow keys move between them. */
class MidiList : public juce::Component
{
public:
    explicit MidiList (ExpressionCard& owner);

    /** Starts opening at nowMs (the millisecond counter). */
    void open (double nowMs);
    /** Moves the opening on; true while it is not finished. */
    bool advance (double nowMs);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    int hoveredEntry() const noexcept { return hover; }
    bool isOpening() const noexcept { return isVisible() && progress < 1.0f; }

private:
    juce::Rectangle<float> rowArea (int i) const;
    int entryAt (juce::Point<float>) const;
    void setHover (int i);
    void choose (int i);

    ExpressionCard& card;
    double openedAt = 0.0;
    float progress = 1.0f;
    int hover = -1;
};
