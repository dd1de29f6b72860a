#pragma once

#include "RetunerEditor.h"

/** The invisible resize grip in the window's lower right corner. Only the lower right triangle
    of its square takes presses, so what lies near the corner stays clickable. It resizes through
    the editor's constrainer, so the grip keeps the same limits and aspect as the host. */
class RetunerEditor::Grip : public juce::ResizableCornerComponent
{
public:
    Grip (juce::Component& editor, juce::ComponentBoundsConstrainer* editorConstrainer);
    ~Grip() override;

    /** True below the diagonal: x + y at least 0.7 times the side. */
    bool hitTest (int x, int y) override;
    /** Draws nothing: the plate shows the grip. */
    void paint (juce::Graphics&) override;
};
