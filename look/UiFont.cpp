/*
 * Builds fonts from compiled-in typeface data, one typeface per weight, and measures text by the
 * space its laid-out glyphs take on one line.
 */
#include "UiFont.h"

#include "BinaryData.h"

#include <array>

namespace
{
juce::Typeface::Ptr createTypeface (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);

    if (data == nullptr || size <= 0)
        return {};

    auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

    // The Linux font back end returns an object even for data it cannot read; such a typeface
    // has no family name.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return {};

    return typeface;
}
} // namespace

juce::Font uiFont (float height, int weight)
{
    // As a function-local static, the three typefaces are created once, on the first call. One
    // that failed stays null and falls back to the default font on every call.
    static const std::array<juce::Typeface::Ptr, 3> typefaces { createTypeface ("poppins_regular_ttf"),
                                                                createTypeface ("poppins_medium_ttf"),
                                                                createTypeface ("poppins_semibold_ttf") };

    const auto& typeface = typefaces[(size_t) juce::jlimit (0, 2, weight)];

    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (height);
}

float lineWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    // Passing true includes whitespace in the box, so leading and trailing spaces count toward the
    // width.
    return arrangement.getBoundingBox (0, -1, true).getWidth();
}
