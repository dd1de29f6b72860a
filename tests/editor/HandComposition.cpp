/*
 * Builds by hand the image the editor is expected to draw, and provides helpers that scale,
 * compare and mask images for tests. compose lays the plate, keys, preset strip, faces and
 * expression tag onto one ARGB image with source-over. composeBar then reworks the retune-bar
 * region, and the halos of sounding black keys are added last, in linear light. read and write
 * move pixels to and from Channels, while decode and encode convert between sRGB bytes and linear
 * light. Order matters: each step reads the pixels the earlier steps left, so the bar blends over
 * the tag and the halos land over the bar.
 */
#include "HandComposition.h"

#include <cmath>

namespace HandComposition
{
namespace
{
    struct Channels
    {
        // Channels are plain ints so the blending sums can run without byte overflow; over clamps
        // each result to 255.
        int a, r, g, b;
    };

    Channels read (const juce::Image::BitmapData& data, int x, int y)
    {
        // An opaque window's snapshot is RGB: three bytes a pixel, no alpha.
        if (data.pixelFormat == juce::Image::RGB)
        {
            const auto* p = reinterpret_cast<const juce::PixelRGB*> (data.getPixelPointer (x, y));
            return { 255, p->getRed(), p->getGreen(), p->getBlue() };
        }

        const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
        return { p->getAlpha(), p->getRed(), p->getGreen(), p->getBlue() };
    }

    // Always stores ARGB layout, so the target must be an ARGB image, as the ones created by
    // compose and resample are; callers pass channels already within 0 to 255.
    void write (juce::Image::BitmapData& data, int x, int y, Channels c)
    {
        auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
        *p = juce::PixelARGB ((juce::uint8) c.a, (juce::uint8) c.r, (juce::uint8) c.g, (juce::uint8) c.b);
    }

    // The sRGB transfer curve from a byte to linear light: 0 gives 0, 255 gives 1.
    float decode (int byte)
    {
        const double c = byte / 255.0;
        return (float) (c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4));
    }

    int encode (float linear)
    {
        // Linear light is clamped at 1 and rounded to the nearest 1/4096 before the sRGB curve is
        // applied. For example, 0.5 gives j = 2048, v = 0.5 and e ≈ 0.7354, which becomes byte
        // 188.
        const int j = (int) (std::min (linear, 1.0f) * 4096.0f + 0.5f);
        const double v = j / 4096.0;
        const double e = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow (v, 1.0 / 2.4) - 0.055;
        return juce::jlimit (0, 255, (int) std::round (e * 255.0));
    }

    Channels over (Channels d, Channels s)
    {
        // Source-over on premultiplied channels: s + d·(256 − s.a)/256. With s.a = 255, a
        // destination byte shifts to 0, so the source replaces it; a zero source leaves d
        // unchanged.
        const auto blend = [&s] (int dc, int sc) { return std::min (255, sc + ((dc * (256 - s.a)) >> 8)); };
        return { blend (d.a, s.a), blend (d.r, s.r), blend (d.g, s.g), blend (d.b, s.b) };
    }

    /** A picture's pixel, transparent black outside it. */
    Channels pixelOf (const juce::Image& picture, int x, int y)
    {
        // The zeroed Channels returned here blend through over as a no-op.
        if (x < 0 || y < 0 || x >= picture.getWidth() || y >= picture.getHeight())
            return {};
        const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
        return read (data, x, y);
    }

    /** The retune bar with its end at X, pixel by pixel over x 1530 to 2379, y 0 to 259. */
    void composeBar (juce::Image::BitmapData& out, const ImageSet& set, int X)
    {
        for (int y = 0; y < 260; ++y)
            for (int x = 1530; x < 2380; ++x)
            {
                auto d = read (out, x, y);
                const bool barRows = y >= 80 && y < 142;
                // The lit picture's alpha both masks the cap and weights spill against bloom;
                // outside the bar rows it is 0.
                const int shape = barRows ? pixelOf (set.barLit, x - 1530, y - 80).a : 0;

                // The lit part stops 30 short of the end; the cap runs from 60 before it to 6 after,
                // each of its channels scaled by (shape alpha + 1) / 256.
                if (barRows && x < X - 30)
                    d = over (d, pixelOf (set.barLit, x - 1530, y - 80));
                // The cap is 66 columns wide, its first column at X − 60. With X = 2294, the lit
                // part fills x < 2264 and the cap covers 2234 to 2299.
                if (barRows && x >= X - 60 && x < X + 6)
                {
                    auto c = pixelOf (set.barCap, x - (X - 60), y - 80);
                    // A shape of 255 keeps the cap whole, since ·256 >> 8 is exact; a shape of 0
                    // shifts every channel to 0.
                    c = { (c.a * (shape + 1)) >> 8, (c.r * (shape + 1)) >> 8, (c.g * (shape + 1)) >> 8, (c.b * (shape + 1)) >> 8 };
                    d = over (d, c);
                }

                // The glow weight is 1 up to x = X − 20 and 0 from x = X + 5. With X = 2294 and x
                // = 2289, it is (5 + 5)/25 = 0.4.
                const float g = std::clamp ((float) (X - x + 5) / 25.0f, 0.0f, 1.0f);
                const auto glow = pixelOf (set.barGlow, x - 1530, y);
                float sum[3] = { g * decode (glow.r), g * decode (glow.g), g * decode (glow.b) };
                // Spill and bloom are read from a 300-wide window centred on X. Lit pixels take
                // spill and unlit ones bloom, so outside the bar rows only bloom is used.
                if (x >= X - 150 && x < X + 150)
                {
                    const float c = (float) shape / 255.0f;
                    const auto spill = pixelOf (set.barSpill, x - X + 150, y);
                    const auto bloom = pixelOf (set.barBloom, x - X + 150, y);
                    sum[0] += c * decode (spill.r) + (1.0f - c) * decode (bloom.r);
                    sum[1] += c * decode (spill.g) + (1.0f - c) * decode (bloom.g);
                    sum[2] += c * decode (spill.b) + (1.0f - c) * decode (bloom.b);
                }
                // Only pixels that receive light are decoded, re-encoded and made opaque; the rest
                // keep their exact bytes and alpha.
                if (sum[0] > 0.0f || sum[1] > 0.0f || sum[2] > 0.0f)
                    d = { 255, encode (decode (d.r) + sum[0]), encode (decode (d.g) + sum[1]), encode (decode (d.b) + sum[2]) };

                write (out, x, y, d);
            }
    }

    /** Places a picture at (x, y), visiting every pixel of it that lies inside the image. */
    template <typename Visit>
    void place (juce::Image::BitmapData& out, const juce::Image& picture, int x0, int y0, Visit visit)
    {
        // Only the right and bottom edges are clipped; every corner passed here is non-negative.
        const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (x0 + x < out.width && y0 + y < out.height)
                    write (out, x0 + x, y0 + y, visit (read (out, x0 + x, y0 + y), read (src, x, y)));
    }
} // namespace

juce::Image compose (const ImageSet& set, bool dark, const std::array<bool, 12>& noteOn, int activeNote,
                     const Controls& controls)
{
    // Key pictures' top left corners and which keys are black, C to B.
    const int keyX[12] = { 158, 324, 458, 625, 758, 1058, 1224, 1353, 1519, 1649, 1819, 1945 };
    const int keyY[12] = { 1025, 676, 1025, 676, 1027, 1027, 676, 1027, 676, 1027, 676, 1027 };
    const bool black[12] = { false, true, false, true, false, false, true, false, true, false, true, false };
    const int haloX[12] = { 0, 164, 0, 465, 0, 0, 1062, 0, 1360, 0, 1660, 0 };

    // The image starts cleared to transparent black, and the dark design is shorter.
    juce::Image out (juce::Image::ARGB, 2400, dark ? 1628 : 1792, true);
    juce::Image::BitmapData data (out, juce::Image::BitmapData::readWrite);

    // The plate is copied verbatim, alpha included, so the composition starts from its pixels.
    place (data, set.plate, 0, 0, [] (Channels, Channels s) { return s; });

    for (int i = 0; i < 12; ++i)
    {
        // 0 means off, 1 on, and 2 on and active; an activeNote whose key is off still gets state
        // 0.
        const int state = ! noteOn[(size_t) i] ? 0 : (i == activeNote ? 2 : 1);
        place (data, set.keys[i][state], keyX[i], keyY[i], over);
    }

    // presetStrip and selection index the picture sets directly, so they must lie within them.
    place (data, set.presetStrips[controls.presetStrip], 300, dark ? 1420 : 1495, over);

    const int faceX[3] = { 120, 870, 1620 };
    for (int j = 0; j < 3; ++j)
        place (data, set.faces[j][(size_t) controls.selection[(size_t) j]], faceX[j], dark ? 420 : 434, over);

    place (data, set.expressionTag[controls.expressionLit ? 1 : 0], 1140, 168, over);

    // The bar goes after the tag, since its pixels read whatever lies beneath them.
    composeBar (data, set, controls.barX);

    for (int i = 0; i < 12; ++i)
    {
        // Only sounding black keys get a halo, so the zero haloX entries of white keys are never
        // used.
        if (! black[i] || ! noteOn[(size_t) i])
            continue;
        const float factor = i == activeNote ? 1.5f : 1.0f;
        place (data, set.halo, haloX[i], 514, [factor] (Channels d, Channels s) {
            // Pure black source pixels add nothing, so the destination is kept untouched, alpha
            // included.
            if (s.r == 0 && s.g == 0 && s.b == 0)
                return d;
            // The active note's halo counts 1.5 times; encode caps each sum at 1.
            const auto add = [factor] (int dc, int sc) { return encode (decode (dc) + factor * decode (sc)); };
            return Channels { 255, add (d.r, s.r), add (d.g, s.g), add (d.b, s.b) };
        });
    }

    return out;
}

juce::Image resample (const juce::Image& source, int width, int height)
{
    juce::Image out (juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    // For example, 2400 to 1200 gives sx = 2, so each output pixel averages 2×2 source pixels of
    // weight 1 each.
    const double sx = (double) source.getWidth() / width;
    const double sy = (double) source.getHeight() / height;

    for (int oy = 0; oy < height; ++oy)
        for (int ox = 0; ox < width; ++ox)
        {
            const double x0 = ox * sx, x1 = (ox + 1) * sx, y0 = oy * sy, y1 = (oy + 1) * sy;
            double sum[4] = {}, total = 0.0;

            for (int y = (int) std::floor (y0); y < std::min ((int) std::ceil (y1), source.getHeight()); ++y)
                for (int x = (int) std::floor (x0); x < std::min ((int) std::ceil (x1), source.getWidth()); ++x)
                {
                    // The weight is the overlap area of source pixel and output footprint. With sx
                    // = 1.5 and ox = 1, the footprint spans 1.5 to 3, so pixel 1 weighs 0.5 and
                    // pixel 2 weighs 1.
                    const double w = (std::min (x1, x + 1.0) - std::max (x0, (double) x))
                                     * (std::min (y1, y + 1.0) - std::max (y0, (double) y));
                    const auto c = read (src, x, y);
                    sum[0] += w * c.a;
                    sum[1] += w * c.r;
                    sum[2] += w * c.g;
                    sum[3] += w * c.b;
                    total += w;
                }

            // Dividing by the summed weight normalises partial edge coverage.
            const auto mean = [&] (int k) { return (int) std::lround (sum[k] / total); };
            write (dst, ox, oy, { mean (0), mean (1), mean (2), mean (3) });
        }

    return out;
}

int maxDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, bool compareAlpha)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    // The area is clipped to both images, so every read stays inside each bitmap.
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    int worst = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pa = read (da, x, y), pb = read (db, x, y);
            // With compareAlpha false, alpha is ignored, which matters when one image is an RGB
            // snapshot that always reads 255.
            worst = std::max ({ worst, std::abs (pa.r - pb.r), std::abs (pa.g - pb.g), std::abs (pa.b - pb.b),
                                compareAlpha ? std::abs (pa.a - pb.a) : 0 });
        }
    return worst;
}

std::vector<bool> pixelsOtherThan (const juce::Image& image, juce::PixelARGB value)
{
    // Pixels are compared as packed native values, so all four channels must match.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // The mask is row-major: index y·width + x.
    std::vector<bool> mask ((size_t) (image.getWidth() * image.getHeight()));

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            mask[(size_t) (y * image.getWidth() + x)] =
                reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB() != value.getNativeARGB();
    return mask;
}

std::vector<bool> maskOf (const juce::Image& image, const std::vector<juce::Rectangle<int>>& areas)
{
    std::vector<bool> mask ((size_t) (image.getWidth() * image.getHeight()));
    for (const auto& a : areas)
    {
        // Each area is clipped to the image, and where areas overlap the pixel is simply set true
        // again.
        const auto inside = a.getIntersection (image.getBounds());
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                mask[(size_t) (y * image.getWidth() + x)] = true;
    }
    return mask;
}
} // namespace HandComposition
