#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    Tooltips for a window that check the pointer only while it is over the window.

    A tooltip window polls the pointer on two timers for as long as it exists (its own, and the
    desktop's for every global mouse listener), which an idle plug-in window should not pay for
    while the pointer is elsewhere. This keeps one only from the moment the pointer enters the
    owner or any of its children until it leaves the owner's bounds. Message thread only.
*/
class HoverTooltips : private juce::MouseListener
{
public:
    /** Watches owner and its children; a tip shows after delayMs of the pointer resting. */
    HoverTooltips (juce::Component& owner, int delayMs);
    ~HoverTooltips() override;

    /** True while a tooltip window exists, that is while the pointer is over the owner. */
    bool isWatching() const noexcept { return window != nullptr; }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void start();

    juce::Component& owner;
    const int delayMs;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};
