#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A push button drawn from the panel's button picture (lit or plain), its ends kept in
    proportion to its height. The picture is drawn once per screen scale and size and reused.
    Message thread. */
class GlassButton : public juce::Button
{
public:
    /** The text is also the component's name; lit chooses the highlighted picture. */
    GlassButton (const juce::String& buttonText, bool isLit);
    ~GlassButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const bool lit;
    juce::Image buttonImage;
    float imageScale = 0.0f;
    juce::Rectangle<int> imageBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassButton)
};
