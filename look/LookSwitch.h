#pragma once

#include "LookSetting.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The info panel's "DARK MODE" switch: a lit dot when the dark skin is chosen, a faint one when
    not. A click toggles the shared setting, which writes "Look.txt" and tells every open window.
    Message thread. */
class LookSwitch : public juce::Component
{
public:
    /** Reads and toggles the setting, which must outlive the switch. */
    explicit LookSwitch (LookSetting& settingToUse);
    ~LookSwitch() override;

    /** Sets the title ("Dark mode: on" or "Dark mode: off") from the setting and repaints. */
    void update();

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** What the switch reads. */
    static const char* const text;

private:
    LookSetting* setting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookSwitch)
};
