#include "Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Compositor
{
namespace
{
    using juce::PixelARGB;

    // Both tables follow the sRGB transfer function of IEC 61966-2-1, computed in double.
    std::array<float, 256> makeLinearTable()
    {
        std::array<float, 256> table {};
        for (int i = 0; i < 256; ++i)
        {
            const double c = i / 255.0;
            table[(size_t) i] = (float) (c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4));
        }
        return table;
    }

    std::array<std::uint8_t, 4097> makeSrgbTable()
    {
        std::array<std::uint8_t, 4097> table {};
        for (int j = 0; j <= 4096; ++j)
        {
            const double v = j / 4096.0;
            const double e = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow (v, 1.0 / 2.4) - 0.055;
            table[(size_t) j] = (std::uint8_t) juce::jlimit (0.0, 255.0, std::round (e * 255.0));
        }
        return table;
    }

    inline std::uint8_t encodeWith (const std::array<std::uint8_t, 4097>& srgb, float linear) noexcept
    {
        if (! (linear > 0.0f)) // also catches NaN
            return srgb[0];
        return srgb[(size_t) (std::min (linear, 1.0f) * 4096.0f + 0.5f)];
    }

    inline bool hasColour (PixelARGB p) noexcept { return (p.getNativeARGB() & 0x00ffffffu) != 0; }

    inline PixelARGB addLightWith (const std::array<float, 256>& linear, const std::array<std::uint8_t, 4097>& srgb,
                                   PixelARGB dst, PixelARGB src, float factor) noexcept
    {
        const auto channel = [&] (std::uint8_t d, std::uint8_t s) {
            return encodeWith (srgb, linear[d] + factor * linear[s]);
        };
        return PixelARGB (255, channel (dst.getRed(), src.getRed()), channel (dst.getGreen(), src.getGreen()),
                          channel (dst.getBlue(), src.getBlue()));
    }

    /** encode (decode (d) + factor * decode (s)) for every pair of bytes, at [d * 256 + s]: the
        linear-light rule for one channel as a single look-up. The last few factors are kept. */
    const std::uint8_t* lightTable (float factor)
    {
        struct Table
        {
            float factor = -1.0f;
            std::vector<std::uint8_t> values;
        };
        thread_local std::array<Table, 2> tables;
        thread_local size_t next = 0;

        for (const auto& t : tables)
            if (t.factor == factor && ! t.values.empty())
                return t.values.data();

        auto& t = tables[next];
        next = (next + 1) % tables.size();
        const auto& linear = toLinear();
        const auto& srgb = toSrgb();
        t.factor = factor;
        t.values.resize (256 * 256);
        for (size_t d = 0; d < 256; ++d)
            for (size_t s = 0; s < 256; ++s)
                t.values[d * 256 + s] = encodeWith (srgb, linear[d] + factor * linear[s]);
        return t.values.data();
    }

    juce::Rectangle<int> boundsOf (const juce::Image::BitmapData& data) noexcept { return { data.width, data.height }; }

    inline PixelARGB* pixelAt (juce::Image::BitmapData& data, int x, int y) noexcept
    {
        return reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y));
    }

    inline const PixelARGB* pixelAt (const juce::Image::BitmapData& data, int x, int y) noexcept
    {
        return reinterpret_cast<const PixelARGB*> (data.getPixelPointer (x, y));
    }

    /** For each output index of a range, the source indices it covers and their weights. */
    struct Taps
    {
        std::vector<int> first, count, offset;
        std::vector<float> weights;
        int maxCount = 0;
    };

    /** out[0..3] = the weighted sum of n neighbouring pixels' four channels. */
    inline void weighPixels (const std::uint8_t* pixels, const float* weights, int n, float* out) noexcept
    {
       #if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        __m128 sum = _mm_setzero_ps();
        for (int t = 0; t < n; ++t)
        {
            std::int32_t bytes;
            std::memcpy (&bytes, pixels + 4 * t, 4);
            const auto channels = _mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 (bytes), zero), zero);
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_cvtepi32_ps (channels), _mm_set1_ps (weights[t])));
        }
        _mm_storeu_ps (out, sum);
       #else
        float sum[4] = {};
        for (int t = 0; t < n; ++t)
            for (int k = 0; k < 4; ++k)
                sum[k] += weights[t] * (float) pixels[4 * t + k];
        std::copy (sum, sum + 4, out);
       #endif
    }

    /** Rounds values (0 to 255) to bytes. */
    inline void storeBytes (const float* values, size_t count, std::uint8_t* out) noexcept
    {
        size_t k = 0;
       #if defined(__SSE2__)
        // Truncating x + 0.5 rounds; the packs saturate to 0..255.
        const __m128 half = _mm_set1_ps (0.5f);
        const auto rounded = [&] (size_t i) { return _mm_cvttps_epi32 (_mm_add_ps (_mm_loadu_ps (values + i), half)); };
        for (; k + 16 <= count; k += 16)
        {
            const auto low = _mm_packs_epi32 (rounded (k), rounded (k + 4));
            const auto high = _mm_packs_epi32 (rounded (k + 8), rounded (k + 12));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + k), _mm_packus_epi16 (low, high));
        }
       #endif
        for (; k < count; ++k)
            out[k] = (std::uint8_t) (int) std::min (values[k] + 0.5f, 255.0f);
    }

    Taps makeTaps (int sourceSize, int destSize, int from, int to)
    {
        Taps taps;
        const double step = (double) sourceSize / destSize;

        for (int o = from; o < to; ++o)
        {
            const double a = juce::jlimit (0.0, (double) sourceSize, o * step);
            const double b = juce::jlimit (0.0, (double) sourceSize, (o + 1) * step);
            const int i0 = juce::jmin ((int) std::floor (a), sourceSize - 1);
            const int i1 = juce::jlimit (i0 + 1, sourceSize, (int) std::ceil (b));

            const auto start = taps.weights.size();
            double sum = 0.0;
            for (int i = i0; i < i1; ++i)
            {
                const double w = juce::jmax (0.0, std::min (b, i + 1.0) - std::max (a, (double) i));
                taps.weights.push_back ((float) w);
                sum += w;
            }
            // A span rounded to nothing still takes its one pixel.
            for (auto k = start; k < taps.weights.size(); ++k)
                taps.weights[k] = sum > 0.0 ? (float) (taps.weights[k] / sum) : 1.0f / (float) (i1 - i0);

            taps.first.push_back (i0);
            taps.count.push_back (i1 - i0);
            taps.offset.push_back ((int) start);
            taps.maxCount = juce::jmax (taps.maxCount, i1 - i0);
        }
        return taps;
    }
} // namespace

const std::array<float, 256>& toLinear()
{
    static const auto table = makeLinearTable();
    return table;
}

const std::array<std::uint8_t, 4097>& toSrgb()
{
    static const auto table = makeSrgbTable();
    return table;
}

std::uint8_t encode (float linear) noexcept
{
    return encodeWith (toSrgb(), linear);
}

juce::PixelARGB sourceOver (juce::PixelARGB dst, juce::PixelARGB src) noexcept
{
    dst.blend (src); // the framework's blend is exactly this rule
    return dst;
}

juce::PixelARGB addLight (juce::PixelARGB dst, juce::PixelARGB src, float factor) noexcept
{
    return hasColour (src) ? addLightWith (toLinear(), toSrgb(), dst, src, factor) : dst;
}

juce::Rectangle<int> coverage (const juce::Image& picture, juce::Rectangle<int> area, juce::Rectangle<int> region,
                               juce::Rectangle<int> destinationBounds) noexcept
{
    return area.getIntersection (region)
        .getIntersection (destinationBounds)
        .getIntersection (area.withSize (picture.getWidth(), picture.getHeight()));
}

void copy (juce::Image::BitmapData& dst, const juce::Image& picture, juce::Rectangle<int> area, juce::Rectangle<int> region)
{
    const auto target = area.getIntersection (region).getIntersection (boundsOf (dst));
    if (target.isEmpty())
        return;

    const bool usable = picture.isValid() && picture.getFormat() == juce::Image::ARGB;
    const auto covered = usable ? coverage (picture, area, region, boundsOf (dst)) : juce::Rectangle<int>();
    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);
    const PixelARGB black (255, 0, 0, 0);

    for (int y = target.getY(); y < target.getBottom(); ++y)
    {
        auto* row = pixelAt (dst, 0, y);
        const bool rowCovered = y >= covered.getY() && y < covered.getBottom();
        const int copyFrom = rowCovered ? covered.getX() : target.getRight();
        const int copyTo = rowCovered ? covered.getRight() : target.getRight();

        std::fill (row + target.getX(), row + copyFrom, black);
        if (copyTo > copyFrom)
            std::memcpy (row + copyFrom, pixelAt (src, copyFrom - area.getX(), y - area.getY()),
                         (size_t) (copyTo - copyFrom) * sizeof (PixelARGB));
        std::fill (row + copyTo, row + target.getRight(), black);
    }
}

void blendOver (juce::Image::BitmapData& dst, const juce::Image& picture, juce::Rectangle<int> area,
                juce::Rectangle<int> region)
{
    if (picture.getFormat() != juce::Image::ARGB)
        return;
    const auto c = coverage (picture, area, region, boundsOf (dst));
    if (c.isEmpty())
        return;

    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);

    for (int y = c.getY(); y < c.getBottom(); ++y)
    {
        auto* d = pixelAt (dst, c.getX(), y);
        const auto* s = pixelAt (src, c.getX() - area.getX(), y - area.getY());

        for (int x = 0; x < c.getWidth(); ++x)
        {
            // Both shortcuts give exactly what the rule gives: an opaque source replaces, and a
            // fully transparent premultiplied source adds nothing.
            if (s[x].getAlpha() == 255)
                d[x] = s[x];
            else if (s[x].getNativeARGB() != 0)
                d[x].blend (s[x]);
        }
    }
}

void addLight (juce::Image::BitmapData& dst, const juce::Image& picture, juce::Rectangle<int> area,
               juce::Rectangle<int> region, float factor)
{
    if (picture.getFormat() != juce::Image::ARGB)
        return;
    const auto c = coverage (picture, area, region, boundsOf (dst));
    if (c.isEmpty())
        return;

    const auto* table = lightTable (factor);
    const juce::Image::BitmapData src (picture, juce::Image::BitmapData::readOnly);

    constexpr int r = PixelARGB::indexR, g = PixelARGB::indexG, b = PixelARGB::indexB, a = PixelARGB::indexA;

    for (int y = c.getY(); y < c.getBottom(); ++y)
    {
        auto* d = dst.getPixelPointer (c.getX(), y);
        const auto* s = src.getPixelPointer (c.getX() - area.getX(), y - area.getY());

        for (int x = 0; x < c.getWidth(); ++x, d += 4, s += 4)
        {
            if ((s[r] | s[g] | s[b]) == 0)
                continue;
            d[r] = table[d[r] * 256 + s[r]];
            d[g] = table[d[g] * 256 + s[g]];
            d[b] = table[d[b] * 256 + s[b]];
            d[a] = 255;
        }
    }
}

void resample (const juce::Image& source, juce::Image& destination, juce::Rectangle<int> destArea)
{
    destArea = destArea.getIntersection (destination.getBounds());
    if (destArea.isEmpty() || ! source.isValid() || source.getFormat() != juce::Image::ARGB
        || destination.getFormat() != juce::Image::ARGB)
        return;

    const auto columns = makeTaps (source.getWidth(), destination.getWidth(), destArea.getX(), destArea.getRight());
    const auto rows = makeTaps (source.getHeight(), destination.getHeight(), destArea.getY(), destArea.getBottom());

    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);

    const int outWidth = destArea.getWidth();
    const auto rowFloats = (size_t) outWidth * 4;

    // Source rows filtered across, kept in a ring: neighbouring output rows share their edge rows.
    const int ringSize = rows.maxCount + 1;
    std::vector<float> ring ((size_t) ringSize * rowFloats);
    std::vector<int> ringRow ((size_t) ringSize, -1);
    std::vector<float> sum (rowFloats);

    const auto filteredRow = [&] (int row) -> const float* {
        const auto slot = (size_t) (row % ringSize);
        float* out = ring.data() + slot * rowFloats;
        if (ringRow[slot] == row)
            return out;
        ringRow[slot] = row;

        const auto* line = src.getLinePointer (row);
        for (size_t o = 0; o < (size_t) outWidth; ++o)
            weighPixels (line + (size_t) columns.first[o] * 4, columns.weights.data() + columns.offset[o],
                         columns.count[o], out + 4 * o);
        return out;
    };

    for (int r = 0; r < destArea.getHeight(); ++r)
    {
        const auto* w = rows.weights.data() + rows.offset[(size_t) r];
        const float* first = filteredRow (rows.first[(size_t) r]);
        for (size_t k = 0; k < rowFloats; ++k)
            sum[k] = w[0] * first[k];

        for (int t = 1; t < rows.count[(size_t) r]; ++t)
        {
            const float* filtered = filteredRow (rows.first[(size_t) r] + t);
            for (size_t k = 0; k < rowFloats; ++k)
                sum[k] += w[t] * filtered[k];
        }

        storeBytes (sum.data(), rowFloats, dst.getPixelPointer (destArea.getX(), destArea.getY() + r));
    }
}
} // namespace Compositor
