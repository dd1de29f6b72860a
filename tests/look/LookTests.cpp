/*
 * Checks what Look hands to JUCE: a Poppins SemiBold font at the asked height, three tooltip
 * colours, tooltip bounds that scale with Look::scale and stay inside a parent area, and a tooltip
 * drawing checked pixel by pixel. The expected tooltip sizes are 24 px tall, 20 px below the
 * pointer and 22 px wider than the text, each multiplied by scale.
 */
#include "Look.h"

#include <gtest/gtest.h>

namespace
{
const juce::String tip ("Retune speed 25 ms");
// Large enough that a tooltip centred on (700, 400) fits at scale 1 and 2, so no clamping moves
// it.
const juce::Rectangle<int> screen (0, 0, 2000, 1500);
} // namespace

TEST (Look, HandsOutPoppinsSemiBoldAndSetsTheTooltipColours)
{
    Look look;
    const auto font = look.getFont (48.0f);
    EXPECT_EQ (font.getTypefaceName(), "Poppins");
    EXPECT_EQ (font.getTypefaceStyle(), "SemiBold");
    EXPECT_FLOAT_EQ (font.getHeight(), 48.0f);

    EXPECT_EQ (look.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xff111418u);
    EXPECT_EQ (look.findColour (juce::TooltipWindow::textColourId).getARGB(), 0xffc9e9f6u);
    EXPECT_EQ (look.findColour (juce::TooltipWindow::outlineColourId).getARGB(), 0x5935b8e8u);
    EXPECT_FLOAT_EQ (look.scale, 1.0f);
}

TEST (Look, TooltipSitsBelowThePointerAndGrowsWithTheWindow)
{
    Look look;
    const juce::Point<int> pointer (700, 400);
    juce::Rectangle<int> bounds[2];

    for (int i = 0; i < 2; ++i)
    {
        const float scale = (float) (i + 1);   // window width 750, then 1500
        SCOPED_TRACE (testing::Message() << "scale " << scale);
        look.scale = scale;
        const auto r = look.getTooltipBounds (tip, pointer, screen);
        const float textWidth = look.getFont (13.0f * scale).getStringWidthFloat (tip);

        // At scale 2 this is height 48 and a top at 400 + 40 = 440.
        EXPECT_EQ (r.getHeight(), 24 * (i + 1));
        EXPECT_EQ (r.getY(), pointer.y + 20 * (i + 1));
        EXPECT_NEAR ((float) r.getWidth() - textWidth, 22.0f * scale, 1.0f) << "11 on each side of the text";
        EXPECT_NEAR (r.getCentreX(), pointer.x, 1) << "centred on the pointer";
        bounds[i] = r;
    }

    // Each width is rounded on its own, hence 2 px of slack.
    EXPECT_NEAR (bounds[1].getWidth(), 2 * bounds[0].getWidth(), 2);
    EXPECT_GT (bounds[0].getWidth(), 100) << "the text really was measured";
}

TEST (Look, TooltipIsKeptInsideTheParentArea)
{
    Look look;
    look.scale = 2.0f;
    const auto free = look.getTooltipBounds (tip, { 1000, 400 }, screen);

    // Centred on x 1990 the box would cross 2000, so it must slide left while keeping its size and
    // height.
    const auto right = look.getTooltipBounds (tip, { 1990, 400 }, screen);
    EXPECT_EQ (right.getRight(), screen.getRight()) << "shifted left";
    EXPECT_EQ (right.getWidth(), free.getWidth());
    EXPECT_EQ (right.getY(), free.getY());

    const auto left = look.getTooltipBounds (tip, { 5, 400 }, screen);
    EXPECT_EQ (left.getX(), 0);

    // 1490 + 40 would put the top below the bottom edge at 1500.
    const auto bottom = look.getTooltipBounds (tip, { 1000, 1490 }, screen);
    EXPECT_EQ (bottom.getBottom(), screen.getBottom()) << "moved up to stay on screen";
    EXPECT_EQ (bottom.getHeight(), 48);

    // Smaller than the tooltip both ways (48 tall at scale 2, over 200 wide), so the result is the
    // parent itself.
    const juce::Rectangle<int> narrow (300, 300, 120, 30);
    const auto cut = look.getTooltipBounds (tip, { 350, 310 }, narrow);
    EXPECT_EQ (cut, narrow) << "cut to a parent smaller than the tooltip";
}

TEST (Look, DrawsADarkRoundedBoxWithAnOutlineAndCentredText)
{
    Look look;
    look.scale = 1.25f;
    const int w = 240, h = 30;
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        look.drawTooltip (g, "Note C#", w, h);
    }

    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128) << "rounded corner";
    EXPECT_EQ (image.getPixelAt (12, h / 2).getARGB(), 0xff111418u) << "background away from text and edge";

    const auto edge = image.getPixelAt (w / 2, 0);
    EXPECT_GT (edge.getBlue(), 0x30) << "accent outline over the background";
    EXPECT_GT (edge.getBlue(), edge.getRed());

    // The text: light pixels, centred horizontally.
    int count = 0, minX = w, maxX = 0;
    // A 2 px border is skipped so the outline is not taken for text.
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
            {
                ++count;
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
            }

    EXPECT_GT (count, 40);
    // The midpoint of the light pixels must lie within 3 px of 120.
    EXPECT_NEAR ((minX + maxX) / 2.0, w / 2.0, 3.0);
}
