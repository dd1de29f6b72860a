#pragma once

#include "ImageSet.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** What the window should show, computed the plain way, pixel by pixel, straight from the
    published rules and the key table, sharing no code with the editor's compositor. */
namespace HandComposition
{
/** What the controls other than the keys show; the defaults are a new plug-in's (0 ms, Alto/Tenor,
    C, Major). */
struct Controls
{
    /** The preset strip's picture: 0, 1, 2 lit, 3 none. */
    int presetStrip = 0;
    /** The faces' entries: voice type, key, scale. */
    std::array<int, 3> selection { 1, 0, 0 };
    /** The retune bar's end, design x. */
    int barX = 2294;
    /** The header's expression tag lit (a setting away from its default). */
    bool expressionLit = false;
};

/** The design image: the plate, the twelve keys source-over, the preset strip and the selector
    faces source-over, the expression tag source-over, the retune bar, then the halos of the allowed black keys added in linear
    light (factor 1.5 for the active note). */
juce::Image compose (const ImageSet& set, bool dark, const std::array<bool, 12>& noteOn, int activeNote,
                     const Controls& controls = {});

/** The source stretched to width x height, each pixel the coverage-weighted mean of the source
    area under it, integrated in double precision. */
juce::Image resample (const juce::Image& source, int width, int height);

/** The largest difference of any colour channel (and alpha, when compareAlpha) inside area. */
int maxDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, bool compareAlpha = true);

/** The pixels of image that differ from the given value, as a mask the size of the image. */
std::vector<bool> pixelsOtherThan (const juce::Image& image, juce::PixelARGB value);

/** The pixels of image inside any of the areas, as a mask the size of the image. */
std::vector<bool> maskOf (const juce::Image& image, const std::vector<juce::Rectangle<int>>& areas);
} // namespace HandComposition
