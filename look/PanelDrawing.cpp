/*
 * Shared drawing and layout helpers for the panel, in design units unless a scale factor is
 * passed. drawCardSlab is built from panelPicture and drawNineSlice. tagTextWidth measures with
 * the same font the small controls paint with, so their sizes and texts agree. coverEditor maps a
 * design space 2400 units wide onto an editor's pixels.
 */
#include "PanelDrawing.h"

#include "BinaryData.h"
#include "UiFont.h"

#include <cmath>

namespace panel
{
juce::Font tagFont()
{
    return uiFont (29.0f, 2).withExtraKerningFactor (0.14f);
}

int tagTextWidth (const juce::String& text)
{
    // Rounding up keeps the whole-unit width at least as wide as the measured text.
    return (int) std::ceil (lineWidth (tagFont(), text));
}

void drawEmbossedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, juce::Colour c,
                       juce::Justification j, float alpha)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f * alpha));
    g.drawText (text, r.translated (0.0f, -1.5f), j, false);
    g.setColour (juce::Colours::white.withAlpha (0.12f * alpha));
    g.drawText (text, r.translated (0.0f, 1.5f), j, false);
    g.setColour (c);
    g.drawText (text, r, j, false);
}

void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float radius, float level)
{
    // Only levels above 1 get the halo, 2.6 times the radius: radius 13 gives a halo of radius
    // 33.8, fading from alpha 0.35 to clear.
    if (level > 1.0f)
    {
        const float haloRadius = 2.6f * radius;
        g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.35f), centre, accent.withAlpha (0.0f),
                                                 centre.translated (haloRadius, 0.0f), true));
        g.fillEllipse (centre.x - haloRadius, centre.y - haloRadius, 2.0f * haloRadius, 2.0f * haloRadius);
    }

    // The core is capped at full strength, so 1.2 draws the same core as 1.0 plus the halo, while
    // 0.25 scales the core's white and accent alphas to a quarter.
    const float l = juce::jmin (level, 1.0f);
    juce::ColourGradient core (juce::Colours::white.withAlpha (l), centre, accent.withAlpha (0.0f),
                               centre.translated (radius, 0.0f), true);
    core.addColour (0.35, accent.withAlpha (0.95f * l));
    g.setGradientFill (core);
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

void drawNineSlice (juce::Graphics& g, const juce::Image& img, int left, int top, int right, int bottom,
                    juce::Rectangle<int> dest, float scale)
{
    const int iw = img.getWidth(), ih = img.getHeight();
    // Source cut lines in image pixels: a 200-wide image with left 44 and right 44 splits at 0,
    // 44, 156 and 200.
    const int sx[] = { 0, left, iw - right, iw };
    const int sy[] = { 0, top, ih - bottom, ih };
    // Only the insets are scaled. The middle column takes whatever is left and is zero or negative
    // when dest is narrower than the scaled insets.
    const int dx[] = { dest.getX(), dest.getX() + juce::roundToInt ((float) left * scale),
                       dest.getRight() - juce::roundToInt ((float) right * scale), dest.getRight() };
    const int dy[] = { dest.getY(), dest.getY() + juce::roundToInt ((float) top * scale),
                       dest.getBottom() - juce::roundToInt ((float) bottom * scale), dest.getBottom() };

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (int column = 0; column < 3; ++column)
    {
        const int destWidth = dx[column + 1] - dx[column];

        // A column that scaled to no width is skipped rather than drawn with a negative width.
        if (destWidth <= 0)
            continue;

        for (int row = 0; row < 3; ++row)
        {
            const int destHeight = dy[row + 1] - dy[row];
            const int sourceHeight = sy[row + 1] - sy[row];

            if (destHeight <= 0 || sourceHeight <= 0)
                continue;

            g.drawImage (img, dx[column], dy[row], destWidth, destHeight, sx[column], sy[row],
                         sx[column + 1] - sx[column], sourceHeight, false);
        }
    }
}

void drawCardSlab (juce::Graphics& g, juce::Rectangle<int> card, juce::Point<int> origin, float s)
{
    // The slab's picture has a 5-pixel margin around the card's edge for its rim.
    constexpr int margin = 5;
    // Slab edges are the card plus its margin, relative to origin, times s, rounded outwards. For
    // card x 100, origin x 0 and s 0.5, the left edge is (100 - 5) * 0.5 = 47.5, floored to 47.
    const float left = (float) (card.getX() - origin.x - margin) * s;
    const float top = (float) (card.getY() - origin.y - margin) * s;
    const int x0 = (int) std::floor (left);
    const int y0 = (int) std::floor (top);
    const int x1 = (int) std::ceil (left + (float) (card.getWidth() + 2 * margin) * s);
    const int y1 = (int) std::ceil (top + (float) (card.getHeight() + 2 * margin) * s);

    // The insets are in the picture's own pixels, and drawNineSlice scales them by s along with
    // the destination.
    drawNineSlice (g, panelPicture ("sheet_slab_png"), 44, 40, 44, 44, { x0, y0, x1 - x0, y1 - y0 }, s);
}

juce::Image panelPicture (const char* resourceName)
{
    int size = 0;

    if (const auto* data = BinaryData::getNamedResource (resourceName, size))
    {
        auto image = juce::ImageCache::getFromMemory (data, size);

        if (image.isValid())
            return image;
    }

    // The fallback is a fresh cleared 1x1 image, so callers can draw the result without checking
    // it.
    return juce::Image (juce::Image::ARGB, 1, 1, true);
}

void coverEditor (juce::Component& overlay, juce::Rectangle<int> editorBounds, int& height)
{
    // s is editor pixels per design unit: an editor 1200 wide and 800 high gives s 0.5 and a
    // height of 1600.
    const float s = (float) editorBounds.getWidth() / 2400.0f;
    height = juce::roundToInt ((float) editorBounds.getHeight() / s);
    // Bounds are set in design units before the transform, so the overlay lays out at 2400 by
    // height, and only the transform maps it to the editor's position and size.
    overlay.setBounds (0, 0, 2400, height);
    overlay.setTransform (juce::AffineTransform::scale (s).translated ((float) editorBounds.getX(), (float) editorBounds.getY()));
}

bool isClickRelease (const juce::Component& c, const juce::MouseEvent& e)
{
    // Only a real drag counts against the click: the framework's own "dragged" flag is also set
    // by a press held longer than 300 ms, and a slow click on a link should still open it.
    return ! e.source.hasMovedSignificantlySincePressed() && c.getLocalBounds().toFloat().contains (e.position);
}
} // namespace panel
