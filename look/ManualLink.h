#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The info panel's "USER MANUAL" link: a click opens the manual (userManualAddress) in the
    user's browser or PDF viewer. Message thread. */
class ManualLink : public juce::Component
{
public:
    /** Pointing-hand cursor; repaints as the pointer enters and leaves. */
    ManualLink();

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** What the link reads. */
    static const char* const text;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualLink)
};
