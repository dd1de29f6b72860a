#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class RetuneSpeedControl;

/** The invisible strip over the retune bar that sets the speed: a press puts the bar's end under
    the pointer, a drag follows it (with Shift, relative and ten times finer), the wheel steps it.
    A press-drag-release is one gesture for the host; a wheel step is one of its own. While the
    pointer is over it or dragging, the readout under the bar shows. It lies on the window, whose
    width is the design space's. Message thread. */
class RetuneSlider : public juce::Component
{
public:
    explicit RetuneSlider (RetuneSpeedControl& control);
    /** Ends a gesture still open, so the host never sees a begin without its end. */
    ~RetuneSlider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    /** The event's x in design units. */
    float designX (const juce::MouseEvent&) const;

    RetuneSpeedControl& control;
    bool dragging = false;
    /** Set once a drag has turned relative (Shift held); it stays so until release. */
    bool fine = false;
    /** The pointer's design x at the last press or drag. */
    float lastX = 0.0f;
    /** Where a relative drag has brought the bar, 0 (100 ms) to 1 (0 ms). */
    float position = 0.0f;
};
