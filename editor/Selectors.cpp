/*
 * Holds the fixed table of the three selectors and works out, in design units, where each one's
 * face, glass pane, entry bands, drawer and shadow lie. Every function looks up selector j in the
 * one static table from all(), so j must be 0, 1 or 2. While a list opens, openingProgress turns
 * elapsed time into a value from 0 to 1. revealedAt turns that value into units shown.
 * drawerOutline, shadowBox and openingChange turn those units into areas to draw or repaint.
 */
#include "Selectors.h"

namespace Selectors
{
namespace
{
    // The list's height beyond its entries: 16 above them, 24 below.
    constexpr int listMargins = 40;
    // The glass pane leaves the drawer's walls showing on either side.
    constexpr int glassLeft = 26, glassNarrower = 58;
    // The shadow reaches past the drawer: 46 to each side, 68 below (a 46 blur moved down 22).
    constexpr int shadowSide = 46, shadowBelow = 68;
} // namespace

const std::array<Selector, 3>& all()
{
    // Built once, on first call, and shared by every lookup below.
    static const std::array<Selector, 3> selectors { {
        { "Voice Type", "voiceType", { "Soprano", "Alto/Tenor", "Baritone/Bass", "Instrument" }, { 100, 399, 704, 161 }, 120, 535 },
        { "Key",
          "key",
          { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" },
          { 848, 399, 703, 160 },
          870,
          535 },
        { "Scale", "scale", { "Major", "Minor", "Chromatic" }, { 1600, 399, 706, 159 }, 1620, 540 },
    } };
    return selectors;
}

int entryCount (int j)
{
    return all()[(size_t) j].labels.size();
}

juce::Rectangle<int> faceArea (int j, bool dark)
{
    const auto& s = all()[(size_t) j];
    // The dark skin's face is taller and starts higher than the light one's.
    return dark ? juce::Rectangle<int> (s.faceX, 420, s.faceWidth, 120) : juce::Rectangle<int> (s.faceX, 434, s.faceWidth, 90);
}

float faceCentreX (int j)
{
    const auto& s = all()[(size_t) j];
    return (float) s.faceX + (float) s.faceWidth / 2.0f;
}

int listHeight (int j)
{
    return entryCount (j) * entryHeight + listMargins;
}

juce::Rectangle<int> glassArea (int j)
{
    const auto a = all()[(size_t) j].anchor;
    // For scale (anchor 1600, 399, 706 wide), this gives x 1626, y 520, width 648, and height 3 ×
    // 80 + 40 + 10 = 290.
    return { a.getX() + glassLeft, a.getY() + listTop, a.getWidth() - glassNarrower, listHeight (j) + 10 };
}

juce::Rectangle<int> entryBand (int j, int i)
{
    const auto a = all()[(size_t) j].anchor;
    return { a.getX() + glassLeft, a.getY() + firstEntry + entryHeight * i, a.getWidth() - glassNarrower, entryHeight };
}

int entryAt (int j, juce::Point<float> designPoint)
{
    for (int i = 0; i < entryCount (j); ++i)
        if (entryBand (j, i).toFloat().contains (designPoint))
            return i;
    return -1;
}

juce::Rectangle<float> drawerOutline (int j, float revealed)
{
    const auto a = all()[(size_t) j].anchor.toFloat();
    return a.withHeight (a.getHeight() + revealed);
}

juce::Rectangle<float> shadowBox (int j, float revealed)
{
    const auto a = all()[(size_t) j].anchor.toFloat();
    // The clamp keeps the box's height from going negative before the part below is added.
    return { a.getX() - shadowSide, a.getY() + listTop, a.getWidth() + 2 * shadowSide,
             juce::jmax (a.getHeight() + revealed - listTop, 0.0f) + shadowBelow };
}

juce::Rectangle<float> openingChange (int j, float fromRevealed, float toRevealed)
{
    const auto before = shadowBox (j, fromRevealed), after = shadowBox (j, toRevealed);
    const float listEdge = (float) all()[(size_t) j].anchor.getY() + (float) sliceBottom + fromRevealed;
    // The top is the higher of the old shadow's bottom rows and the old list edge, but never above
    // the old shadow's top; the bottom is kept at or below the top.
    const float top = juce::jmax (before.getY(), juce::jmin (before.getBottom() - shadowBottomRows, listEdge));
    return juce::Rectangle<float>::leftTopRightBottom (after.getX(), top, after.getRight(), juce::jmax (after.getBottom(), top));
}

float openingProgress (double elapsedMs) noexcept
{
    return (float) juce::jlimit (0.0, 1.0, elapsedMs / openingMs);
}

float revealedAt (float listUnits, float progress) noexcept
{
    const float rest = 1.0f - progress;
    // Cubic ease-out: at progress 0.5, rest is 0.5, so 87.5% of listUnits is shown.
    return listUnits * (1.0f - rest * rest * rest);
}

int nextHover (int hover, int count, bool down) noexcept
{
    // Down goes from none (-1) or the last entry to entry 0.
    if (down)
        return hover == -1 || hover == count - 1 ? 0 : hover + 1;
    // Up goes from none or entry 0 to the last entry.
    return hover <= 0 ? count - 1 : hover - 1;
}
} // namespace Selectors
