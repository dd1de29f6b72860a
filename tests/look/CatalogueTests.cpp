/*
 * Checks the embedded resources against the picture catalogue and the three fonts. Each expected
 * picture must be a PNG whose header and decoded image agree with its listed size and alpha, that
 * is not one flat colour and, for added light, has a black border. The resource list must hold
 * exactly the catalogue's names, each found under its file name with dots turned into underscores.
 * The fonts must load as the Poppins weights that uiFont picks. The bar bloom must be opaque black
 * wherever the bar region clips it.
 */
#include "BinaryData.h"
#include "SkinCatalogue.h"
#include "UiFont.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <set>

namespace
{
// Indexed by weight 0 to 2 in the font test, and added to the catalogue's names, giving 148
// pictures plus 3 fonts = 151.
const char* const fontResources[] = { "poppins_regular_ttf", "poppins_medium_ttf", "poppins_semibold_ttf" };

// Reads four bytes most significant first, so bytes 00 01 00 00 give 0x00010000; the caller must
// have at least four bytes there.
juce::uint32 bigEndian32 (const char* p)
{
    const auto* b = reinterpret_cast<const juce::uint8*> (p);
    return ((juce::uint32) b[0] << 24) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 8) | b[3];
}

// Each flag starts true and summarise can only clear it, so it stays true only if every pixel
// checked keeps it.
struct PixelSummary
{
    bool allTransparent = true;
    bool oneColour = true;
    bool borderBlack = true;
};

PixelSummary summarise (const juce::Image& image)
{
    PixelSummary s;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Every pixel is compared with the top-left one, so the image must have at least one pixel.
    const auto first = data.getPixelColour (0, 0).getARGB();

    for (int y = 0; y < data.height; ++y)
    {
        for (int x = 0; x < data.width; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            s.allTransparent = s.allTransparent && c.getAlpha() == 0;
            s.oneColour = s.oneColour && c.getARGB() == first;

            const bool border = x == 0 || y == 0 || x == data.width - 1 || y == data.height - 1;
            // Only the colour channels are tested, so a border pixel counts as black at any alpha
            // but fails with any red, green or blue.
            if (border && (c.getRed() | c.getGreen() | c.getBlue()) != 0)
                s.borderBlack = false;
        }
    }

    return s;
}
} // namespace

TEST (Catalogue, EveryPictureIsAPngOfItsSizeAndKindAndShowsSomething)
{
    const auto pictures = expectedPictures();
    ASSERT_EQ (pictures.size(), 148u);

    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.fileName.toStdString());
        int size = -1;
        const char* data = BinaryData::getNamedResource (p.resourceName().toRawUTF8(), size);
        ASSERT_NE (data, nullptr);
        // 8 signature bytes, a 4-byte length, the 4-byte "IHDR" type, 13 header bytes and a 4-byte
        // CRC make 33, so every offset read below lies inside the data.
        ASSERT_GT (size, 33);

        // PNG signature and header: width, height, 8 bits per channel, RGBA (6) or RGB (2).
        ASSERT_EQ (juce::MemoryBlock (data, 8), juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8));
        ASSERT_EQ (juce::String (data + 12, 4), "IHDR");
        // The IHDR data starts at byte 16: width at 16, height at 20, bit depth at 24 and colour
        // type at 25.
        EXPECT_EQ ((int) bigEndian32 (data + 16), p.width);
        EXPECT_EQ ((int) bigEndian32 (data + 20), p.height);
        EXPECT_EQ ((int) data[24], 8) << "bit depth";
        EXPECT_EQ ((int) data[25], p.alpha ? 6 : 2) << "colour type";

        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
        EXPECT_EQ (image.hasAlphaChannel(), p.alpha);

        const auto s = summarise (image);
        // A single colour would also be an image whose every pixel matches the top-left one, which
        // this rules out.
        EXPECT_FALSE (s.oneColour) << "a picture of a single colour";
        if (p.alpha)
        {
            EXPECT_FALSE (s.allTransparent);
        }
        if (isAddedLight (p.fileName))
        {
            EXPECT_TRUE (s.borderBlack) << "added light must fade to black at the border, or its edge shows";
        }
    }
}

TEST (Catalogue, ResourcesAreNamedAfterTheirFilesAndFoundOnlyByThatName)
{
    std::set<juce::String> names;

    for (const auto& p : expectedPictures())
        names.insert (p.resourceName());
    for (auto* font : fontResources)
        names.insert (font);
    // Set insertion drops duplicates, so 151 also shows that no picture name repeats or collides
    // with a font name.
    ASSERT_EQ (names.size(), 151u);

    EXPECT_EQ (BinaryData::namedResourceListSize, 151) << "no resources beyond the catalogue";
    std::set<const char*> seenData;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        SCOPED_TRACE (name.toStdString());
        EXPECT_EQ (names.count (name), 1u) << "not in the catalogue";
        // Every dot is replaced, so a file "plate.png" must be listed as "plate_png" and nothing
        // else.
        EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename (name.toRawUTF8())).replaceCharacter ('.', '_'), name);

        int size = 0;
        const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        EXPECT_NE (data, nullptr);
        EXPECT_GT (size, 0);
        // Comparing data pointers catches two names that return the same bytes.
        EXPECT_TRUE (seenData.insert (data).second) << "two names for one resource";
    }

    // Lookups must match exactly: a file name, an empty string, a missing suffix, other case,
    // trailing space, extra prefix or suffix, and an unlisted weight all miss.
    for (const char* unknown : { "plate.png", "", "plate", "PLATE_PNG", "plate_png ", "d_plate_png_", "k12_on_png",
                                 "poppins_bold_ttf" })
    {
        SCOPED_TRACE (unknown);
        int size = 0;
        EXPECT_EQ (BinaryData::getNamedResource (unknown, size), nullptr);
    }

    int size = 0;
    // A null name must return null rather than match anything.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
}

/** Family and style as one name, "Poppins SemiBold": Windows' font system gives a typeface made
    from memory its full name and no style, Linux's gives the two apart. */
juce::String fullName (const juce::String& name, const juce::String& style)
{
    return style.isEmpty() ? name : name + " " + style;
}

TEST (Catalogue, FontsAreThePoppinsWeightsAndUiFontClampsTheWeight)
{
    const char* const styles[] = { "Regular", "Medium", "SemiBold" };

    for (int weight = 0; weight < 3; ++weight)
    {
        SCOPED_TRACE (fontResources[weight]);
        int size = 0;
        const char* data = BinaryData::getNamedResource (fontResources[weight], size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (bigEndian32 (data), 0x00010000u) << "a TrueType file";

        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (fullName (typeface->getName(), typeface->getStyle()), juce::String ("Poppins ") + styles[weight]);
    }

    struct Case { int weight; const char* style; };
    // Out-of-range weights clamp to the ends: -5 gives Regular, 3 and 99 give SemiBold.
    const Case cases[] = { { -5, "Regular" }, { 0, "Regular" }, { 1, "Medium" }, { 2, "SemiBold" }, { 3, "SemiBold" }, { 99, "SemiBold" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "weight " << c.weight);
        const auto font = uiFont (29.0f, c.weight);
        EXPECT_EQ (fullName (font.getTypefaceName(), font.getTypefaceStyle()), juce::String ("Poppins ") + c.style);
        // The requested height is kept, whatever weight is chosen.
        EXPECT_FLOAT_EQ (font.getHeight(), 29.0f);
    }

    // Heavier weights are wider: the three typefaces really differ.
    EXPECT_LT (lineWidth (uiFont (40.0f, 0), "UPDATE AVAILABLE"), lineWidth (uiFont (40.0f, 2), "UPDATE AVAILABLE"));
}

TEST (Catalogue, BarBloomFadesOutBeforeTheBarRegionClipsIt)
{
    // The editor centres the bloom on the bar end (1665 to 2294) and clips the bar's light to
    // x 1530 ... 2379, so at the two ends of the travel the bloom is cut 135 units left and 86
    // units right of its centre column 150: any light there would end in a visible edge.
    for (const char* name : { "bar_bloom_png", "d_bar_bloom_png" })
    {
        SCOPED_TRACE (name);
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr);
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        // A width of 300 puts the centre column at 150, which the clip distances in the comment
        // below are measured from.
        ASSERT_EQ (image.getWidth(), 300);

        // The x step runs 0 to 15, then jumps to 236 to 299. Those are the columns from 150 − 135
        // = 15 leftward and from 150 + 86 = 236 rightward, and every pixel there must be opaque
        // black.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); x = (x == 15 ? 236 : x + 1))
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0xff000000u) << "light at " << x << ", " << y;

        // Requiring light at the centre column keeps an all-black bloom from passing.
        EXPECT_NE (image.getPixelAt (150, 111).getARGB(), 0xff000000u) << "bright at the bar end";
    }
}
