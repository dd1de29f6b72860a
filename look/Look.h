#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look: the editor draws almost everything itself from its skins, so this changes
    only the tooltips, and it hands out the editor's Poppins SemiBold fonts. Message thread. */
struct Look : public juce::LookAndFeel_V4
{
    /** Creates the SemiBold typeface from the compiled-in font and sets the tooltip colours. */
    Look();
    ~Look() override;

    /** Poppins SemiBold at a height (the default typeface if the font could not be created). */
    juce::Font getFont (float height) const;

    /** Centred below the pointer, 24 x scale high, kept inside parentArea. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    /** A rounded dark box with a thin accent outline and the text centred. */
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    /** Poppins SemiBold, created with the look. */
    juce::Typeface::Ptr typeface;
    /** Tooltip size factor: 1 at the default window width of 750 pixels; the editor sets it to
        its width / 750. */
    float scale = 1.0f;
};
