/*
 * Checks Skin against the catalogue: each of its two ImageSets, index 0 light and 1 dark, is
 * decoded only on its first getImages call, as ARGB pictures at the catalogue's sizes. fieldsOf
 * pairs every field with its unprefixed file name so fields and catalogue entries meet in one map.
 * Missing resources come back as one transparent pixel, and getSharedSkin hands one Skin to all
 * holders until the last one lets go.
 */
#include "Skin.h"
#include "SkinCatalogue.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** The set's fields with the file names they come from (without the skin prefix). */
std::vector<std::pair<juce::String, const juce::Image*>> fieldsOf (const ImageSet& set)
{
    // Yields 2 + 36 keys + 4 strips + 19 faces + 3 glass + 5 bar = 69 entries; the catalogue's
    // xp_card.png has no field here, which is why a skin lists 70 pictures but 69 are checked.
    std::vector<std::pair<juce::String, const juce::Image*>> out { { "plate.png", &set.plate }, { "halo.png", &set.halo } };
    const char* const states[] = { "off", "on", "act" };

    for (int key = 0; key < 12; ++key)
        for (int state = 0; state < 3; ++state)
            out.push_back ({ juce::String::formatted ("k%02d_", key) + states[state] + ".png", &set.keys[key][state] });
    for (int i = 0; i < 4; ++i)
        out.push_back ({ juce::String::formatted ("fx%d.png", i), &set.presetStrips[i] });
    for (int list = 0; list < 3; ++list)
    {
        // Face names follow the set's own vector sizes, so they line up with the catalogue only
        // when expectFaceCounts holds.
        for (size_t e = 0; e < set.faces[list].size(); ++e)
            out.push_back ({ juce::String::formatted ("m%d_%02d.png", list, (int) e), &set.faces[list][e] });
        out.push_back ({ juce::String::formatted ("mgl%d.png", list), &set.glass[list] });
    }
    out.push_back ({ "bar_lit.png", &set.barLit });
    out.push_back ({ "bar_cap.png", &set.barCap });
    out.push_back ({ "bar_glow.png", &set.barGlow });
    out.push_back ({ "bar_bloom.png", &set.barBloom });
    out.push_back ({ "bar_spill.png", &set.barSpill });
    return out;
}

void expectFaceCounts (const ImageSet& set)
{
    // These match the catalogue's entries { 4, 12, 3 }.
    EXPECT_EQ (set.faces[0].size(), 4u);
    EXPECT_EQ (set.faces[1].size(), 12u);
    EXPECT_EQ (set.faces[2].size(), 3u);
}
} // namespace

TEST (Skin, LoadsEachSkinOnFirstUseAsArgbAtItsDesignSizes)
{
    Skin skin;
    EXPECT_FALSE (skin.sets[0].plate.isValid());
    EXPECT_FALSE (skin.sets[1].plate.isValid());

    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        auto& set = skin.getImages (dark);
        EXPECT_EQ (&set, &skin.sets[dark ? 1 : 0]);
        if (! dark)
        {
            EXPECT_FALSE (skin.sets[1].plate.isValid()) << "the dark skin is not decoded until asked for";
        }

        expectFaceCounts (set);
        std::map<juce::String, ExpectedPicture> expected;
        for (const auto& p : expectedSkinPictures (dark))
            expected[p.fileName.fromFirstOccurrenceOf (dark ? "d_" : "", false, false)] = p;

        const auto fields = fieldsOf (set);
        ASSERT_EQ (fields.size(), 69u);

        for (const auto& [name, image] : fields)
        {
            SCOPED_TRACE (name.toStdString());
            // Each field must name exactly one catalogue picture.
            ASSERT_EQ (expected.count (name), 1u);
            EXPECT_EQ (image->getFormat(), juce::Image::ARGB);
            EXPECT_EQ (image->getWidth(), expected[name].width);
            EXPECT_EQ (image->getHeight(), expected[name].height);
        }

        // Asking again neither reloads nor moves the set.
        const auto plate = set.plate;
        EXPECT_EQ (&skin.getImages (dark), &set);
        // juce::Image equality compares the shared pixel data, so true here means there was no
        // second decode.
        EXPECT_TRUE (skin.getImages (dark).plate == plate) << "the same decoded picture";
    }
}

TEST (Skin, MissingPicturesBecomeOneTransparentPixel)
{
    ImageSet set;
    // No resource carries this prefix, so every picture falls back.
    loadImageSet (set, "missing_");
    expectFaceCounts (set);

    for (const auto& [name, image] : fieldsOf (set))
    {
        SCOPED_TRACE (name.toStdString());
        ASSERT_TRUE (image->isValid());
        EXPECT_EQ (image->getFormat(), juce::Image::ARGB);
        EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (1, 1));
        EXPECT_EQ (image->getPixelAt (0, 0).getAlpha(), 0);
    }

    // A stand-in plate is valid, so the set counts as loaded and is not decoded again and again.
    Skin skin;
    skin.sets[0] = set;
    // Width 1 shows that getImages kept the copied set, because its valid plate marks it as
    // loaded.
    EXPECT_EQ (skin.getImages (false).plate.getWidth(), 1);

    for (const char* name : { "", "plate.png", "poppins_semibold_ttf" })
    {
        SCOPED_TRACE (name);
        // An empty name, a file name that still has its dot, and a resource that is not a picture
        // all give the 1x1 fallback.
        const auto image = loadSkinPicture (name);
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (1, 1)) << "unknown or not a picture";
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    }
}

TEST (Skin, SharedWhileHeldAndNewAfterTheLastHolderLetsGo)
{
    std::weak_ptr<Skin> first;
    {
        auto a = getSharedSkin();
        auto b = getSharedSkin();
        ASSERT_NE (a, nullptr);
        EXPECT_EQ (a, b);
        a->getImages (false);
        EXPECT_TRUE (b->sets[0].plate.isValid()) << "one object behind both holders";
        first = a;
    }

    // With both holders gone the weak pointer expires, so the next call builds a Skin with nothing
    // decoded.
    EXPECT_TRUE (first.expired());
    auto fresh = getSharedSkin();
    EXPECT_FALSE (fresh->sets[0].plate.isValid()) << "a new Skin that decodes its pictures again";
}
