#pragma once

#include <juce_graphics/juce_graphics.h>

/** The compiled-in Poppins typeface at a height in design units; weight 0 Regular, 1 Medium,
    2 SemiBold (values outside 0 to 2 are clamped). Falls back to the default typeface when the
    font cannot be created. The typefaces are created once per process, on first use. */
juce::Font uiFont (float height, int weight);

/** Width of text laid out on one line in a font, as the text is measured for layout. */
float lineWidth (const juce::Font& font, const juce::String& text);
