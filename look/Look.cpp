/*
 * Supplies the editor's typeface and its tooltip style. The constructor loads the embedded font,
 * falling back to the default font when it cannot be read, and sets the three tooltip colours.
 * getTooltipBounds and drawTooltip both size everything from the scale field, so the box and its
 * text grow together. Example: at scale 2 the text is 26 high, the box 48 high and 40 below the
 * pointer.
 */
#include "Look.h"

#include "BinaryData.h"
#include "UiFont.h"

Look::Look()
{
    int size = 0;

    if (const auto* data = BinaryData::getNamedResource ("poppins_semibold_ttf", size))
    {
        typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

        // The Linux font back end returns an object even for data it cannot read.
        if (typeface != nullptr && typeface->getName().isEmpty())
            typeface = nullptr;
    }

    constexpr juce::uint32 accent = 0xff35b8e8;
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff111418));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xffc9e9f6));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (accent).withAlpha (0.35f));
}

Look::~Look()
{
    typeface = nullptr;
}

juce::Font Look::getFont (float height) const
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    // Without the embedded typeface, tooltips use the framework's default font at the same height.
    return juce::Font (height);
}

juce::Rectangle<int> Look::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                             juce::Rectangle<int> parentArea)
{
    // Nominal sizes at scale 1: 13 high text, 11 each side of it, a 24 high box 20 below the pointer.
    const auto font = getFont (13.0f * scale);
    // The text is measured with the same font that drawTooltip uses, so the box fits the drawn
    // text.
    const int w = juce::roundToInt (lineWidth (font, tipText) + 22.0f * scale);
    const int h = juce::roundToInt (24.0f * scale);

    // constrainedWithin shifts the box, keeping its size, so a tip near a screen edge stays fully
    // visible.
    return juce::Rectangle<int> (screenPos.x - w / 2, screenPos.y + juce::roundToInt (20.0f * scale), w, h)
        .constrainedWithin (parentArea);
}

void Look::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    const float cornerSize = 5.0f * scale;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, cornerSize);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The half-pixel inset centres the 1-pixel outline on the edge pixels, and jmax keeps a
    // zero-sized box from getting a negative rectangle.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1),
                            cornerSize, 1.0f);

    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.setFont (getFont (13.0f * scale));
    g.drawText (text, bounds, juce::Justification::centred, false);
}
