#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

/**
    The pixel arithmetic behind the editor's pictures: the sRGB tables, the two blend rules the
    layers use, and the resample of the design image into the screen cache.

    Pictures are premultiplied ARGB. A picture is placed at the origin of its design area and
    drawn only where the area, the region being composed, the destination and the picture's own
    pixels overlap: a missing picture (the loader's 1 x 1 transparent stand-in) or one of another
    size never causes a read outside its pixels, and a picture that is not ARGB draws nothing.
*/
namespace Compositor
{
/** sRGB byte i decoded to linear light (0 to 1). Built once per process; any thread. */
const std::array<float, 256>& toLinear();

/** Linear light j / 4096 encoded to an sRGB byte, j = 0 to 4096. Built once per process. */
const std::array<std::uint8_t, 4097>& toSrgb();

/** An sRGB byte for a linear value; values above 1 give 255, below 0 give 0. */
std::uint8_t encode (float linear) noexcept;

/** encode with the table already at hand, for loops over many pixels. */
inline std::uint8_t encodeWith (const std::array<std::uint8_t, 4097>& srgb, float linear) noexcept
{
    if (! (linear > 0.0f)) // also catches NaN
        return srgb[0];
    return srgb[(size_t) (std::min (linear, 1.0f) * 4096.0f + 0.5f)];
}

/** Source-over of premultiplied pixels: per channel src + ((dst * (256 - src alpha)) >> 8),
    clamped to 255. */
juce::PixelARGB sourceOver (juce::PixelARGB dst, juce::PixelARGB src) noexcept;

/** Linear-light add: each colour channel becomes encode (decode (dst) + factor * decode (src))
    and alpha 255; a source whose colour bytes are all zero leaves dst as it is, alpha included. */
juce::PixelARGB addLight (juce::PixelARGB dst, juce::PixelARGB src, float factor) noexcept;

/** The part of region that a picture placed at area covers: area, region, the destination's
    bounds and the picture's own size at area's origin, intersected. */
juce::Rectangle<int> coverage (const juce::Image& picture, juce::Rectangle<int> area, juce::Rectangle<int> region,
                               juce::Rectangle<int> destinationBounds) noexcept;

/** Copies the picture into the region of area (no blending); what of area and region the
    picture does not cover becomes opaque black. */
void copy (juce::Image::BitmapData& dst, const juce::Image& picture, juce::Rectangle<int> area, juce::Rectangle<int> region);

/** Blends the picture source-over into the region of area. */
void blendOver (juce::Image::BitmapData& dst, const juce::Image& picture, juce::Rectangle<int> area,
                juce::Rectangle<int> region);

/** Adds the picture's light into the region of area with the linear-light rule. */
void addLight (juce::Image::BitmapData& dst, const juce::Image& picture, juce::Rectangle<int> area,
               juce::Rectangle<int> region, float factor);

/** Resamples source stretched over the whole of destination, writing only destArea (clipped to
    destination). Each destination pixel is the average of the source area it covers, weighted
    by coverage, so a reduction keeps every detail's share of light and an enlargement stays sharp.
    destination may be ARGB or RGB (which keeps the colour bytes and drops alpha). */
void resample (const juce::Image& source, juce::Image& destination, juce::Rectangle<int> destArea);

/** Copies the ARGB pixels of area (clipped to the picture) into kept, to compare with later. */
void keep (const juce::Image& picture, juce::Rectangle<int> area, std::vector<juce::uint32>& kept);

/** The smallest rectangle holding every pixel of area (clipped to the picture, as keep clipped
    it) that differs from what keep stored; empty when none does. */
juce::Rectangle<int> changedSince (const juce::Image& picture, juce::Rectangle<int> area,
                                   const std::vector<juce::uint32>& kept);
} // namespace Compositor
