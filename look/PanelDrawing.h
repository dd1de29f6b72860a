#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Colours and drawing shared by the info panel and its controls. All sizes are design units
    unless a scale is given. Message thread. */
namespace panel
{
/** The accent blue of the lights and glows. */
const juce::Colour accent { 0xff35b8e8 };
/** Small texts at rest. */
const juce::Colour paleText { 0xffa4dff5 };
/** Small texts under the pointer, and lit texts. */
const juce::Colour brightText { 0xffe6fbff };
/** The filled letters of the product word. */
const juce::Colour titleFill { 0xffa9e2f6 };
/** Dims the whole window behind the card. */
const juce::Colour backdrop { 0xb0000000 };

/** Poppins SemiBold 29 with wide letter spacing: the version tag, the manual link and the
    dark-mode switch, and the measure of their widths. */
juce::Font tagFont();

/** Width of a text in the tag font, in design units rounded up to a whole unit: what the small
    controls and the window's update tag are sized by. */
int tagTextWidth (const juce::String& text);

/** Draws text three times for a pressed-in look: black at alpha 0.5 x alpha 1.5 units higher,
    white at alpha 0.12 x alpha 1.5 units lower, then colour c in r (no ellipsis). */
void drawEmbossedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, juce::Colour c,
                       juce::Justification j, float alpha);

/** A small light: white at its centre fading through the accent; a level above 1 adds a wide
    halo, a level below 1 dims it. */
void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float radius, float level);

/** Draws img split at the given insets into nine pieces onto dest: the corners keep their
    proportions at scale, the edges and the centre stretch. */
void drawNineSlice (juce::Graphics& g, const juce::Image& img, int left, int top, int right, int bottom,
                    juce::Rectangle<int> dest, float scale);

/** The card's slab picture around the card rectangle (design units), into an image whose top
    left corner is origin and which holds s pixels per design unit. */
void drawCardSlab (juce::Graphics& g, juce::Rectangle<int> card, juce::Point<int> origin, float s);

/** A compiled-in panel picture (decoded once and cached); a single transparent pixel when it is
    missing or does not decode. */
juce::Image panelPicture (const char* resourceName);

/** Lays an overlay over an editor's bounds (which must have a width): 2400 design units wide and
    as high as the editor in design units, scaled onto it by its transform. height is set to
    that height first, so the overlay's resized already lays its children out at it. */
void coverEditor (juce::Component& overlay, juce::Rectangle<int> editorBounds, int& height);

/** True when a mouse release completes a click on the component: the pointer was not dragged
    since the press (however long the button was held) and is still inside it. */
bool isClickRelease (const juce::Component& c, const juce::MouseEvent& e);
} // namespace panel
