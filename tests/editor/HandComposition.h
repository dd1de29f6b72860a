#pragma once

#include "ImageSet.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** What the window should show, computed the plain way, pixel by pixel, straight from the
    published rules and the key table, sharing no code with the editor's compositor. */
namespace HandComposition
{
/** The design image: the plate, the twelve keys source-over, then the halos of the allowed
    black keys added in linear light (factor 1.5 for the active note). */
juce::Image compose (const ImageSet& set, bool dark, const std::array<bool, 12>& noteOn, int activeNote);

/** The source stretched to width x height, each pixel the coverage-weighted mean of the source
    area under it, integrated in double precision. */
juce::Image resample (const juce::Image& source, int width, int height);

/** The largest difference of any colour channel (and alpha, when compareAlpha) inside area. */
int maxDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, bool compareAlpha = true);

/** The pixels of image that differ from the given value, as a mask the size of the image. */
std::vector<bool> pixelsOtherThan (const juce::Image& image, juce::PixelARGB value);
} // namespace HandComposition
