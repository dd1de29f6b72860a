#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the update tag at the top of the window lies in the design space. When it shows and
    what it reads come from the info panel's version tag (offersDownload, updateAvailableText);
    the editor's tag behaviour (refresh, drawing, click) is in UpdateTag.cpp. */
namespace UpdateTag
{
/** Where the parts of a tag whose text is textWidth units wide lie, in design units. The whole
    tag is centred on x = 1296, so a longer version grows it to both sides. */
struct Geometry
{
    /** The text's box; the text starts at its left edge. */
    juce::Rectangle<float> text;
    /** Centre of the glowing dot before the text. */
    juce::Point<float> dot;
    /** The clickable area: dot, text and a margin around them. */
    juce::Rectangle<float> hitArea;
    /** Everything the tag draws, its glow included. */
    juce::Rectangle<float> drawnArea;
};

Geometry layoutFor (int textWidth) noexcept;

/** The part of the header that a change of the update state repaints. */
const juce::Rectangle<int> headerRegion { 880, 60, 730, 160 };
} // namespace UpdateTag
