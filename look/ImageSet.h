#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One skin's pictures, decoded from the compiled-in PNG files and converted to ARGB, so the
    editor's compositor can read their pixels directly. Every field starts null (or empty). */
struct ImageSet
{
    /** The whole background; its size is the skin's design space (2400 x 1792 or 2400 x 1628). */
    juce::Image plate;
    /** Soft light added around a lit black key. */
    juce::Image halo;
    /** Note keys 0 (C) to 11 (B), each in the states 0 off, 1 on, 2 act (currently targeted). */
    juce::Image keys[12][3];
    /** The retune-preset strip with preset 0, 1 or 2 lit, or none lit (3). */
    juce::Image presetStrips[4];
    /** Selector faces: voice type (4), key (12), scale (3). */
    std::vector<juce::Image> faces[3];
    /** Glass backgrounds of the three drop-down lists. */
    juce::Image glass[3];
    /** The retune bar's lit shape, end cap, and the light layers added around it. */
    juce::Image barLit, barCap, barGlow, barBloom, barSpill;
    /** The header's expression tag, unlit (0) and lit (1); the same in both skins. */
    juce::Image expressionTag[2];
};

/** Fills a set from the compiled-in pictures; prefix "d_" for the dark skin, "" for the light. */
void loadImageSet (ImageSet& set, const juce::String& prefix);

/** Decodes one compiled-in picture as ARGB; a single transparent pixel stands in when the name
    is unknown or its data does not decode. */
juce::Image loadSkinPicture (const juce::String& resourceName);
