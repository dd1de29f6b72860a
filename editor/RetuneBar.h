#pragma once

#include "ImageSet.h"

#include <juce_graphics/juce_graphics.h>

/** The retune bar's pixels: the lit part of the bar up to its end, the bright cap at the end
    (shown only inside the bar's shape), and the light around it added in linear light: the glow
    along the lit part, the bloom around the end outside the bar's shape and the spill inside it.
    Pure pixel arithmetic, testable without a window. */
namespace RetuneBar
{
/** Where the bar and its light are composed: x 1530 to 2379, y 0 to 259. */
const juce::Rectangle<int> area { 1530, 0, 850, 260 };

/** Composes the bar with its end at design x barX into region of the design image (region is
    cut to area). Reads no pixel outside a picture: a missing one adds nothing. */
void compose (juce::Image::BitmapData& design, const ImageSet& pictures, juce::Rectangle<int> region, int barX);
} // namespace RetuneBar
