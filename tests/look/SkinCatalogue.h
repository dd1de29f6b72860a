#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One picture of the compiled-in catalogue as the editor expects it. */
struct ExpectedPicture
{
    juce::String fileName;
    int width = 0, height = 0;
    bool alpha = false;

    /** The resource name: the file name with "." turned into "_". */
    juce::String resourceName() const { return fileName.replaceCharacter ('.', '_'); }
};

/** The 70 pictures of one skin, with the "d_" prefix for the dark skin. */
inline std::vector<ExpectedPicture> expectedSkinPictures (bool dark)
{
    static const int keySizes[12][2] = { { 298, 393 }, { 256, 318 }, { 294, 393 }, { 256, 318 },
                                         { 290, 392 }, { 285, 390 }, { 251, 318 }, { 287, 388 },
                                         { 257, 318 }, { 293, 391 }, { 256, 318 }, { 296, 391 } };
    const juce::String p = dark ? "d_" : "";
    const int faceHeight = dark ? 120 : 90;
    std::vector<ExpectedPicture> out;

    out.push_back ({ p + "plate.png", 2400, dark ? 1628 : 1792, false });
    out.push_back ({ p + "halo.png", 574, 642, false });

    for (int key = 0; key < 12; ++key)
        for (auto* state : { "off", "on", "act" })
            out.push_back ({ p + juce::String::formatted ("k%02d_", key) + state + ".png", keySizes[key][0], keySizes[key][1], true });

    for (int i = 0; i < 4; ++i)
        out.push_back ({ p + juce::String::formatted ("fx%d.png", i), 1800, dark ? 208 : 297, true });

    const int entries[] = { 4, 12, 3 };
    const int faceWidths[] = { 535, 535, 540 };

    for (int list = 0; list < 3; ++list)
        for (int e = 0; e < entries[list]; ++e)
            out.push_back ({ p + juce::String::formatted ("m%d_%02d.png", list, e), faceWidths[list], faceHeight, true });

    out.push_back ({ p + "mgl0.png", 646, 370, false });
    out.push_back ({ p + "mgl1.png", 645, 1010, false });
    out.push_back ({ p + "mgl2.png", 648, 290, false });
    out.push_back ({ p + "bar_lit.png", 850, 62, true });
    out.push_back ({ p + "bar_cap.png", 66, 62, true });
    out.push_back ({ p + "bar_glow.png", 850, 260, false });
    out.push_back ({ p + "bar_bloom.png", 300, 260, false });
    out.push_back ({ p + "bar_spill.png", 300, 260, false });
    out.push_back ({ p + "xp_card.png", 1720, 1310, true });
    return out;
}

/** All 148 pictures: both skins, the info panel's three and the expression controls' five. */
inline std::vector<ExpectedPicture> expectedPictures()
{
    auto out = expectedSkinPictures (false);
    const auto dark = expectedSkinPictures (true);
    out.insert (out.end(), dark.begin(), dark.end());
    out.push_back ({ "sheet_slab.png", 719, 169, true });
    out.push_back ({ "btn.png", 224, 158, true });
    out.push_back ({ "btn_lit.png", 224, 158, true });
    out.push_back ({ "xp_bar_lit.png", 790, 36, true });
    out.push_back ({ "xp_list.png", 500, 280, false });
    out.push_back ({ "xp_formant_list.png", 500, 200, false });
    out.push_back ({ "xp_tag.png", 312, 64, true });
    out.push_back ({ "xp_tag_lit.png", 312, 64, true });
    return out;
}

/** Light layers that the editor adds onto what lies below: black wherever they add nothing. */
inline bool isAddedLight (const juce::String& fileName)
{
    for (auto* name : { "halo.png", "bar_glow.png", "bar_bloom.png", "bar_spill.png" })
        if (fileName == name || fileName == juce::String ("d_") + name)
            return true;

    return false;
}
