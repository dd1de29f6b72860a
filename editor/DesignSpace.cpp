/*
 * Maps design units to window pixels: the height that keeps a skin's aspect at a given width,
 * rounded placement of a design rectangle, and outward-rounded pixel bounds for repaint and
 * resample areas.
 */
#include "DesignSpace.h"

namespace DesignSpace
{
int windowHeightFor (bool dark, int windowWidth) noexcept
{
    // In double before rounding: dark skin at 750 pixels gives 1628 × 750 / 2400 = 508.75, so 509.
    return juce::roundToInt ((double) heightOf (dark) * windowWidth / width);
}

juce::Rectangle<int> place (juce::Rectangle<int> designArea, float k) noexcept
{
    // At k = 0.3125, x 100 gives 31.25 → 31 and width 50 gives 15.625 → 16.
    return { juce::roundToInt ((float) designArea.getX() * k), juce::roundToInt ((float) designArea.getY() * k),
             juce::roundToInt ((float) designArea.getWidth() * k), juce::roundToInt ((float) designArea.getHeight() * k) };
}

juce::Rectangle<int> touchedPixels (juce::Rectangle<float> designArea, float k, int margin) noexcept
{
    return (designArea * k).getSmallestIntegerContainer().expanded (margin);
}

juce::Rectangle<int> touchedPixels (juce::Rectangle<int> designArea, float k, int margin) noexcept
{
    return touchedPixels (designArea.toFloat(), k, margin);
}
} // namespace DesignSpace
