/*
 * Decodes the compiled-in PNG resources into ARGB images and fills an ImageSet by building each
 * resource name from the skin prefix and a fixed naming scheme. The helper toArgb expands opaque
 * RGB pictures pixel by pixel with full alpha, and other formats use the framework's conversion.
 * Unknown or undecodable names give a 1 x 1 transparent image, so every field ends up valid.
 */
#include "ImageSet.h"

#include "BinaryData.h"

namespace
{
/** The picture as ARGB with every pixel written. The framework's own conversion leaves the
    alpha of an opaque picture's pixels to its renderer, which does not promise to set each. */
juce::Image toArgb (const juce::Image& picture)
{
    // Only RGB pictures need the manual copy below. Formats that already carry alpha use the
    // framework's conversion.
    if (picture.getFormat() != juce::Image::RGB)
        return picture.convertedToFormat (juce::Image::ARGB);

    const auto w = picture.getWidth();
    const auto h = picture.getHeight();
    // The image is left uncleared because the loop below writes every pixel.
    juce::Image argb (juce::Image::ARGB, w, h, false);

    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target (argb, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto* from = reinterpret_cast<const juce::PixelRGB*> (source.getPixelPointer (x, y));
            reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x, y))
                ->setARGB (0xff, from->getRed(), from->getGreen(), from->getBlue());
        }
    }

    return argb;
}
} // namespace

juce::Image loadSkinPicture (const juce::String& resourceName)
{
    int size = 0;

    if (const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size))
    {
        auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

        if (image.isValid())
            return toArgb (image);
    }

    return juce::Image (juce::Image::ARGB, 1, 1, true);
}

void loadImageSet (ImageSet& set, const juce::String& prefix)
{
    // Every name below gets the prefix, except the expression tag at the end. Example: key 3,
    // state 1 with prefix "d_" loads "d_k03_on_png".
    const auto load = [&prefix] (const juce::String& name) { return loadSkinPicture (prefix + name); };

    set.plate = load ("plate_png");
    set.halo = load ("halo_png");

    const char* const states[] = { "off", "on", "act" };

    for (int key = 0; key < 12; ++key)
        for (int state = 0; state < 3; ++state)
            // Not formatted's %s: on Windows it reads a wide string and the names came out empty.
            set.keys[key][state] = load (juce::String::formatted ("k%02d_", key) + states[state] + "_png");

    for (int i = 0; i < 4; ++i)
        set.presetStrips[i] = load (juce::String::formatted ("fx%d_png", i));

    const int entryCounts[] = { 4, 12, 3 };

    for (int list = 0; list < 3; ++list)
    {
        // Clearing first lets the same set be reloaded, for example on a skin switch, without
        // appending duplicate faces.
        set.faces[list].clear();

        for (int entry = 0; entry < entryCounts[list]; ++entry)
            set.faces[list].push_back (load (juce::String::formatted ("m%d_%02d_png", list, entry)));

        set.glass[list] = load (juce::String::formatted ("mgl%d_png", list));
    }

    set.barLit = load ("bar_lit_png");
    set.barCap = load ("bar_cap_png");
    set.barGlow = load ("bar_glow_png");
    set.barBloom = load ("bar_bloom_png");
    set.barSpill = load ("bar_spill_png");

    // These names take no prefix, so both skins load the same two pictures.
    set.expressionTag[0] = loadSkinPicture ("xp_tag_png");
    set.expressionTag[1] = loadSkinPicture ("xp_tag_lit_png");
}
