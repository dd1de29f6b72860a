#pragma once

#include <juce_graphics/juce_graphics.h>

/** The coordinate space the window is laid out in: 2400 units wide and as high as the skin's
    plate. A window w pixels wide shows it at k = w / 2400 pixels per unit. Pure functions. */
namespace DesignSpace
{
constexpr int width = 2400;
constexpr int lightHeight = 1792;
constexpr int darkHeight = 1628;

/** Window widths the editor accepts, and the width it opens at when none is stored. */
constexpr int minWindowWidth = 450;
constexpr int maxWindowWidth = 1500;
constexpr int defaultWindowWidth = 750;

/** Side of the resize grip's square in the lower right corner, in units. */
constexpr int gripSize = 112;

/** Design height of the dark or light skin. */
constexpr int heightOf (bool dark) noexcept { return dark ? darkHeight : lightHeight; }

/** The whole design space of a skin. */
inline juce::Rectangle<int> boundsOf (bool dark) noexcept { return { 0, 0, width, heightOf (dark) }; }

/** Window height that keeps the plate's aspect at a window width (rounded half to even). */
int windowHeightFor (bool dark, int windowWidth) noexcept;

/** Where a design rectangle lies in a window of k pixels per unit: each of the four numbers is
    scaled and rounded on its own, so neighbouring areas keep their shared edges. */
juce::Rectangle<int> place (juce::Rectangle<int> designArea, float k) noexcept;

/** The pixels a design rectangle touches at k pixels per unit (scaled as floats and rounded
    outwards), grown by margin pixels on every side. Used for repaint and resample areas. */
juce::Rectangle<int> touchedPixels (juce::Rectangle<float> designArea, float k, int margin) noexcept;
/** The same for a whole-unit design rectangle. */
juce::Rectangle<int> touchedPixels (juce::Rectangle<int> designArea, float k, int margin) noexcept;
} // namespace DesignSpace
