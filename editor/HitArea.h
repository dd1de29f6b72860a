#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** An invisible clickable area over the window's picture, with a tooltip: the picture shows the
    control, this takes its clicks. Acts on a left-button press. Message thread. */
class HitArea : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    HitArea();

    /** Called on a left-button press, before release. */
    std::function<void()> onClick;

private:
    void mouseDown (const juce::MouseEvent&) override;
};
