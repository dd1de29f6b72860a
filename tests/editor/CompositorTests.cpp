// The compositor's pixel arithmetic, without a window: tables, blend rules, clipping to the
// picture, and the resample onto the screen cache.
#include "Compositor.h"
#include "HandComposition.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using juce::PixelARGB;

// Every pixel is written through the bitmap data rather than drawn, so the stored value is exactly
// the one given; the tests use such images both as destinations and as the unchanged reference
// they are compared against.
juce::Image filled (int w, int h, PixelARGB value)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y)) = value;
    return image;
}

// Reads the stored pixel straight from the bitmap data, so comparisons see the exact premultiplied
// bytes that the compositor wrote.
PixelARGB pixel (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return *reinterpret_cast<const PixelARGB*> (data.getPixelPointer (x, y));
}

/** Premultiplied noise, seeded, with every alpha from transparent to opaque. */
juce::Image noise (int w, int h, unsigned seed)
{
    // A fixed seed gives the same picture on every run, so a failing pixel can be reproduced.
    std::mt19937 random (seed);
    juce::Image image (juce::Image::ARGB, w, h, false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto a = (juce::uint8) (random() % 256);
            // Each colour byte is drawn from 0 to alpha, so the pixel stays a valid premultiplied
            // value; an alpha of 0 forces all colour bytes to 0.
            const auto c = [&] { return (juce::uint8) (a == 0 ? 0 : random() % (a + 1u)); };
            *reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y)) = PixelARGB (a, c(), c(), c());
        }
    return image;
}

// Comparing the packed 32-bit value checks all four bytes at once and prints one number when the
// check fails.
juce::uint32 argb (PixelARGB p) { return p.getNativeARGB(); }

// Destinations are filled with this opaque colour, so any pixel that still holds it was not
// written.
const PixelARGB marker (255, 1, 2, 3);
} // namespace

TEST (Compositor, TablesFollowTheSrgbCurve)
{
    // The decoding table has one entry per byte value, from 0.0 for byte 0 up to 1.0 for byte 255.
    const auto& linear = Compositor::toLinear();
    EXPECT_EQ (linear[0], 0.0f);
    EXPECT_NEAR (linear[10], 0.0030353, 1e-7) << "the straight part: 10 / 255 / 12.92";
    EXPECT_NEAR (linear[128], 0.2158605, 1e-7) << "((128 / 255 + 0.055) / 1.055) ^ 2.4";
    EXPECT_EQ (linear[255], 1.0f);

    // The encoding table is indexed by linear light in steps of 1/4096, with entries 0 to 4096;
    // index 2048, for example, is a linear value of 0.5.
    const auto& srgb = Compositor::toSrgb();
    EXPECT_EQ (srgb[0], 0);
    EXPECT_EQ (srgb[12], 10) << "12 / 4096 is on the straight part: 0.0029 * 12.92 * 255 = 9.66";
    EXPECT_EQ (srgb[2048], 188) << "1.055 * 0.5 ^ (1 / 2.4) - 0.055 = 0.7354, * 255 = 187.5 rounds up";
    EXPECT_EQ (srgb[4096], 255);

    for (int b = 0; b < 256; ++b)
        ASSERT_EQ (Compositor::encode (linear[(size_t) b]), b) << "every byte survives decoding and encoding";
    EXPECT_EQ (Compositor::encode (2.5f), 255) << "light above white saturates";
    EXPECT_EQ (Compositor::encode (-0.5f), 0);
}

TEST (Compositor, BlendRulesMatchHandComputedPixels)
{
    const struct
    {
        const char* what;
        PixelARGB dst, src, expected;
    } over[] = {
        { "half-covering source", { 255, 200, 100, 50 }, { 128, 64, 32, 0 }, { 255, 164, 82, 25 } },
        { "opaque source replaces", { 255, 200, 100, 50 }, { 255, 9, 8, 7 }, { 255, 9, 8, 7 } },
        { "transparent source keeps", { 90, 80, 70, 60 }, { 0, 0, 0, 0 }, { 90, 80, 70, 60 } },
        { "sums above 255 clamp", { 255, 200, 100, 50 }, { 10, 250, 0, 0 }, { 255, 255, 96, 48 } },
    };
    // Worked case, half-covering: red is 200 × (255 − 128) / 255 = 99.6, plus 64 gives 163.6,
    // which rounds to 164. In the clamping case, red is 200 × 245 / 255 + 250 = 442, which is held
    // at 255.
    for (const auto& c : over)
        EXPECT_EQ (argb (Compositor::sourceOver (c.dst, c.src)), argb (c.expected)) << c.what;

    const struct
    {
        const char* what;
        PixelARGB dst, src;
        float factor;
        PixelARGB expected;
    } light[] = {
        // 128 decodes to 0.21586; 2.5 times that is 0.53965 (index 2210), which encodes to 194;
        // twice it is index 1768, 176. 10 decodes to 0.0030353; 1.5 times that encodes to 15.
        { "factor 1.5", { 255, 128, 0, 255 }, { 255, 128, 10, 0 }, 1.5f, { 255, 194, 15, 255 } },
        { "factor 1", { 255, 128, 0, 0 }, { 255, 128, 0, 0 }, 1.0f, { 255, 176, 0, 0 } },
        { "result is opaque", { 200, 100, 0, 0 }, { 255, 0, 0, 1 }, 1.0f, { 255, 100, 0, 1 } },
        { "colour bytes all zero leave the key below, alpha included", { 200, 90, 80, 70 }, { 255, 0, 0, 0 }, 1.5f,
          { 200, 90, 80, 70 } },
    };
    // In these cases the destination's linear value plus factor times the source's is encoded back
    // to a byte; the blue channel of the first case, 255 plus 0, stays 255.
    for (const auto& c : light)
        EXPECT_EQ (argb (Compositor::addLight (c.dst, c.src, c.factor)), argb (c.expected)) << c.what;
}

TEST (Compositor, BlendingAPictureIsTheRuleAtEveryPixel)
{
    // Noise over noise, with runs of transparent and of opaque pixels (which a picture is mostly
    // made of) and, in the last rows, colour above alpha, which the rule's clamp must catch; odd
    // widths and offsets leave pixels over at every row's end.
    auto picture = noise (67, 23, 11);
    {
        // The columns fall into bands of 8: in x / 8 % 3 == 1 (columns 8 to 15, 32 to 39, …)
        // pixels are transparent; in band 2 (16 to 23, …) they are made opaque on even rows.
        // Raising alpha keeps the colour bytes at or below it.
        juce::Image::BitmapData data (picture, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 67; ++x)
            {
                auto& p = *reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y));
                if (x / 8 % 3 == 1)
                    p = PixelARGB (0, 0, 0, 0);
                else if (x / 8 % 3 == 2 && y % 2 == 0)
                    p.setAlpha (255);
                // Rows 20 to 22 are overwritten after the bands, so there the colour bytes exceed
                // alpha whatever the band.
                if (y >= 20)
                    p = PixelARGB ((juce::uint8) (x * 3), 250, (juce::uint8) (x * 5), 200);
            }
    }

    // The first pair puts the picture at the origin inside a larger region, so only the picture's
    // own size limits it. The second cuts it on both sides: (3, 2, 67, 23) meets (5, 1, 61, 27) in
    // (5, 2, 61, 23).
    for (const auto& [area, region] : { std::pair { juce::Rectangle<int> { 0, 0, 67, 23 }, juce::Rectangle<int> { 0, 0, 80, 30 } },
                                        std::pair { juce::Rectangle<int> { 3, 2, 67, 23 }, juce::Rectangle<int> { 5, 1, 61, 27 } } })
    {
        SCOPED_TRACE (area.toString() + " in " + region.toString());
        const auto under = noise (80, 30, 5);
        auto out = under.createCopy();
        {
            juce::Image::BitmapData data (out, juce::Image::BitmapData::readWrite);
            Compositor::blendOver (data, picture, area, region);
        }
        const auto covered = area.getIntersection (region);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
            {
                // The expected value comes from the single-pixel rule at the offset picture
                // position, and ASSERT_EQ demands that the whole-picture path agrees with it
                // exactly.
                const auto expected = covered.contains (x, y)
                                          ? Compositor::sourceOver (pixel (under, x, y), pixel (picture, x - area.getX(), y - area.getY()))
                                          : pixel (under, x, y);
                ASSERT_EQ (argb (pixel (out, x, y)), argb (expected)) << x << ", " << y;
            }
    }
}

TEST (Compositor, ReadsOnlyInsideThePictureAndWritesOnlyInsideTheRegion)
{
    // The pictures are windows onto a red sheet: reading a pixel outside one would bring red in.
    auto sheet = filled (60, 60, PixelARGB (255, 255, 0, 0));
    // The clipped image shares the sheet's pixels, so filling that square blue below gives a blue
    // picture that has red pixels all around it.
    const auto blue = sheet.getClippedImage ({ 20, 20, 10, 10 });
    {
        juce::Graphics g (sheet);
        g.setColour (juce::Colours::blue);
        g.fillRect (20, 20, 10, 10);
    }

    const struct
    {
        const char* what;
        juce::Rectangle<int> area, region, expectedBlue;
    } cases[] = {
        { "picture smaller than its area", { 5, 5, 30, 30 }, { 0, 0, 50, 50 }, { 5, 5, 10, 10 } },
        { "picture larger than its area", { 5, 5, 4, 6 }, { 0, 0, 50, 50 }, { 5, 5, 4, 6 } },
        { "region cuts the picture", { 5, 5, 10, 10 }, { 8, 0, 50, 7 }, { 8, 5, 7, 2 } },
        { "area off the destination's edge", { 45, -5, 10, 10 }, { -10, -10, 100, 100 }, { 45, 0, 5, 5 } },
    };

    // Expected blue squares: a 10 × 10 picture in a 30 × 30 area covers only 10 × 10 at (5, 5); a
    // 4 × 6 area shows only 4 × 6 of the picture; area (5, 5, 10, 10) and region (8, 0, 50, 7)
    // meet in (8, 5, 7, 2); and (45, −5, 10, 10) cut to the 50 × 50 destination is (45, 0, 5, 5).
    for (const auto& c : cases)
        for (const bool light : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.what << (light ? ", added as light" : ", blended"));
            auto out = filled (50, 50, marker);
            {
                juce::Image::BitmapData data (out, juce::Image::BitmapData::readWrite);
                if (light)
                    Compositor::addLight (data, blue, c.area, c.region, 1.0f);
                else
                    Compositor::blendOver (data, blue, c.area, c.region);
            }
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 50; ++x)
                {
                    const auto p = pixel (out, x, y);
                    if (c.expectedBlue.contains (x, y))
                    {
                        ASSERT_EQ (p.getBlue(), 255) << x << ", " << y;
                        // A blue source pixel has red 0, and the marker's red is 1, so red
                        // reaching 255 can only come from a sheet pixel outside the picture.
                        ASSERT_LT (p.getRed(), 255) << x << ", " << y << ": read outside the picture";
                    }
                    else
                    {
                        ASSERT_EQ (argb (p), argb (marker)) << x << ", " << y << ": written outside";
                    }
                }
        }

    // A missing plate's 1 x 1 stand-in: the plate's place shows black, not what was there before.
    const juce::Image standIn (juce::Image::ARGB, 1, 1, true);
    // A 1 × 1 transparent picture copied into a 40 × 40 area puts its one pixel at the area's
    // corner and opaque black everywhere else that the area and the region share; (39, 29) is the
    // last pixel inside both.
    auto out = filled (50, 50, marker);
    {
        juce::Image::BitmapData data (out, juce::Image::BitmapData::readWrite);
        Compositor::copy (data, standIn, { 0, 0, 40, 40 }, { 0, 0, 50, 30 });
    }
    EXPECT_EQ (argb (pixel (out, 0, 0)), 0u) << "the stand-in's own transparent pixel";
    EXPECT_EQ (argb (pixel (out, 39, 29)), argb (PixelARGB (255, 0, 0, 0)));
    EXPECT_EQ (argb (pixel (out, 40, 0)), argb (marker)) << "outside the area";
    EXPECT_EQ (argb (pixel (out, 0, 30)), argb (marker)) << "outside the region";

    // A picture in another pixel format is not read at all.
    auto untouched = filled (50, 50, marker);
    {
        juce::Image::BitmapData data (untouched, juce::Image::BitmapData::readWrite);
        // Both operations are given a picture in RGB format, and the destination must match a
        // fresh marker fill byte for byte.
        const juce::Image rgb (juce::Image::RGB, 40, 40, true);
        Compositor::blendOver (data, rgb, { 0, 0, 40, 40 }, { 0, 0, 50, 50 });
        Compositor::addLight (data, rgb, { 0, 0, 40, 40 }, { 0, 0, 50, 50 }, 1.0f);
    }
    EXPECT_EQ (HandComposition::maxDifference (untouched, filled (50, 50, marker), { 50, 50 }), 0);
}

TEST (Compositor, ResampleAveragesTheAreaUnderEachPixel)
{
    const auto source = noise (240, 179, 7);
    const struct
    {
        int w, h;
    } sizes[] = { { 75, 56 }, { 150, 112 }, { 240, 179 }, { 300, 224 }, { 77, 57 } };

    // The sizes cover halving, quartering, the same size, enlarging, and 77 × 57, whose ratio to
    // the source is not a whole number; each result may differ from the hand-made reference by at
    // most 1.
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (testing::Message() << size.w << " x " << size.h);
        auto out = filled (size.w, size.h, marker);
        Compositor::resample (source, out, out.getBounds());
        EXPECT_LE (HandComposition::maxDifference (out, HandComposition::resample (source, size.w, size.h), out.getBounds()), 1);
    }

    // Part of the destination, partly outside it: only the part inside is written.
    auto out = filled (100, 75, marker);
    // The area runs past the 100 × 75 destination, so only (60, 50, 40, 25) is compared with the
    // reference, and the rows above 50 and the columns left of 60 must still hold the marker
    // exactly.
    Compositor::resample (source, out, { 60, 50, 100, 100 });
    const auto expected = HandComposition::resample (source, 100, 75);
    EXPECT_LE (HandComposition::maxDifference (out, expected, { 60, 50, 40, 25 }), 1);
    EXPECT_EQ (HandComposition::maxDifference (out, filled (100, 75, marker), { 0, 0, 100, 50 }), 0);
    EXPECT_EQ (HandComposition::maxDifference (out, filled (100, 75, marker), { 0, 0, 60, 75 }), 0);
}

TEST (Compositor, ResampleIntoRgbKeepsTheColourBytes)
{
    // The screen cache is RGB: the same colours as an ARGB destination, and nothing written
    // past the area, although whole 32-bit words are stored.
    const auto source = noise (240, 179, 11);
    for (const int w : { 77, 150, 300 })
    {
        SCOPED_TRACE (w);
        // The height keeps the source's proportions, rounded down: 77 gives 57, 150 gives 111, and
        // 300 gives 223.
        const int h = w * 179 / 240;
        auto argbOut = filled (w, h, marker);
        Compositor::resample (source, argbOut, argbOut.getBounds());

        juce::Image rgbOut (juce::Image::RGB, w, h, true);
        rgbOut.clear (rgbOut.getBounds(), juce::Colours::red);
        // The area leaves 3 columns on the left, 7 on the right and 2 rows at top and bottom, all
        // of which must stay red.
        const juce::Rectangle<int> area (3, 2, w - 10, h - 4);
        Compositor::resample (source, rgbOut, area);

        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto expected = area.contains (x, y) ? pixel (argbOut, x, y) : PixelARGB (255, 255, 0, 0);
                const auto got = rgbOut.getPixelAt (x, y);
                // Only the colour bytes are compared, since an RGB image keeps no alpha of its
                // own.
                wrong += got.getRed() != expected.getRed() || got.getGreen() != expected.getGreen()
                                 || got.getBlue() != expected.getBlue()
                             ? 1
                             : 0;
            }
        EXPECT_EQ (wrong, 0);
    }
}

TEST (Compositor, FindsTheBoundsOfWhatChanged)
{
    const struct
    {
        const char* what;
        // Each case expects the smallest rectangle holding every changed pixel inside the area, or
        // an empty one when none changed.
        juce::Rectangle<int> area;
        std::vector<juce::Point<int>> changes;
        juce::Rectangle<int> expected;
    } cases[] = {
        { "nothing changed", { 5, 5, 30, 20 }, {}, {} },
        { "one pixel", { 5, 5, 30, 20 }, { { 12, 9 } }, { 12, 9, 1, 1 } },
        { "the area's corners", { 5, 5, 30, 20 }, { { 5, 24 }, { 34, 5 } }, { 5, 5, 30, 20 } },
        { "a change outside the area is not looked at", { 5, 5, 30, 20 }, { { 40, 40 }, { 20, 10 } }, { 20, 10, 1, 1 } },
        { "an area past the picture's edge", { 30, 40, 50, 50 }, { { 49, 49 }, { 31, 45 } }, { 31, 45, 19, 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto picture = noise (50, 50, 3);
        std::vector<juce::uint32> kept;
        Compositor::keep (picture, c.area, kept);
        for (const auto& p : c.changes)
        {
            const auto was = picture.getPixelAt (p.x, p.y);
            // Switching between red and blue guarantees that each listed pixel differs from its
            // kept value, even where the noise happened to be red already.
            picture.setPixelAt (p.x, p.y, was == juce::Colours::red ? juce::Colours::blue : juce::Colours::red);
        }
        EXPECT_EQ (Compositor::changedSince (picture, c.area, kept), c.expected);
    }
}
