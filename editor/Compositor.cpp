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

    inline bool differs (const std::uint8_t* now, const juce::uint32* before, size_t x) noexcept
    {
        juce::uint32 pixel;
        std::memcpy (&pixel, now + 4 * x, sizeof (pixel));
        return pixel != before[x];
    }

   #if defined(__SSE2__)
    /** Whether any of the four pixels from x differs. */
    inline bool anyOfFourDiffers (const std::uint8_t* now, const juce::uint32* before, size_t x) noexcept
    {
        const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (now + 4 * x));
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (before + x));
        return _mm_movemask_epi8 (_mm_cmpeq_epi32 (a, b)) != 0xffff;
    }
   #endif

    /** The first column of [from, to) whose pixel differs; to when none does. */
    size_t firstDifference (const std::uint8_t* now, const juce::uint32* before, size_t from, size_t to) noexcept
    {
        size_t x = from;
       #if defined(__SSE2__)
        while (x + 4 <= to && ! anyOfFourDiffers (now, before, x))
            x += 4;
       #endif
        for (; x < to; ++x)
            if (differs (now, before, x))
                return x;
        return to;
    }

    /** One past the last column of [from, to) whose pixel differs; from when none does. */
    size_t lastDifference (const std::uint8_t* now, const juce::uint32* before, size_t from, size_t to) noexcept
    {
        size_t x = to;
       #if defined(__SSE2__)
        while (x >= from + 4 && ! anyOfFourDiffers (now, before, x - 4))
            x -= 4;
       #endif
        for (; x > from; --x)
            if (differs (now, before, x - 1))
                return x;
        return from;
    }

    inline PixelARGB* pixelAt (juce::Image::BitmapData& data, int x, int y) noexcept
    {
        return reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y));
    }

    inline const PixelARGB* pixelAt (const juce::Image::BitmapData& data, int x, int y) noexcept
    {
        return reinterpret_cast<const PixelARGB*> (data.getPixelPointer (x, y));
    }

    // The resample in fixed point. Down the columns first: each output row is a weighted sum of
    // a few source rows, over the source columns the area needs, in units of 1 / 128 (255 << 7
    // still fits a signed 16-bit lane). Then across: each output pixel a weighted sum of a few
    // neighbouring pixels of that row. Rounding the running total of the weights (below) keeps
    // every partial sum within half a step of the true one, so the result lies well within half
    // a unit of the exact average: the rows' weights lose at most 0.004 units per tap and their
    // truncation less than 1 / 128 per tap, the columns' weights 0.008 units per tap.
    constexpr int rowWeightBits = 15;    // down: unsigned 16-bit weights, high half of the product
    constexpr int columnWeightBits = 14; // across: signed 16-bit weights, pairwise multiply-add
    constexpr int fractionBits = 7;

    /** For each output index of a range, the source indices it covers and their fixed-point
        weights, which add up to exactly 1 << bits. Each output has maxCount weight slots, the
        unused ones zero. */
    struct Taps
    {
        std::vector<int> first, count;
        std::vector<std::uint16_t> weights;
        int maxCount = 1, spanStart = 0, spanEnd = 0;

        const std::uint16_t* weightsOf (size_t o) const noexcept { return weights.data() + o * (size_t) maxCount; }
    };

    Taps makeTaps (int sourceSize, int destSize, int from, int to, int bits, bool evenSlots)
    {
        Taps taps;
        const double step = (double) sourceSize / destSize;
        const auto span = [&] (int o) {
            const double a = juce::jlimit (0.0, (double) sourceSize, o * step);
            const double b = juce::jlimit (0.0, (double) sourceSize, (o + 1) * step);
            const int i0 = juce::jmin ((int) std::floor (a), sourceSize - 1);
            return std::make_tuple (a, b, i0, juce::jlimit (i0 + 1, sourceSize, (int) std::ceil (b)));
        };

        for (int o = from; o < to; ++o)
        {
            const auto [a, b, i0, i1] = span (o);
            taps.maxCount = juce::jmax (taps.maxCount, i1 - i0);
        }
        if (evenSlots)
            taps.maxCount += taps.maxCount % 2;

        for (int o = from; o < to; ++o)
        {
            const auto [a, b, i0, i1] = span (o);
            double shares[64] {}, sum = 0.0;
            const int n = juce::jmin (i1 - i0, (int) std::size (shares));
            for (int k = 0; k < n; ++k)
                sum += (shares[k] = juce::jmax (0.0, std::min (b, i0 + k + 1.0) - std::max (a, (double) (i0 + k))));

            // A span rounded to nothing takes its pixels equally.
            double total = 0.0;
            int given = 0;
            for (int k = 0; k < taps.maxCount; ++k)
            {
                if (k < n)
                    total += sum > 0.0 ? shares[k] / sum : 1.0 / n;
                const int upTo = k + 1 >= n ? 1 << bits : (int) std::lround (total * (1 << bits));
                taps.weights.push_back ((std::uint16_t) (upTo - given));
                given = upTo;
            }

            taps.first.push_back (i0);
            taps.count.push_back (n);
        }

        taps.spanStart = taps.first.empty() ? 0 : taps.first.front();
        taps.spanEnd = taps.first.empty() ? 0 : taps.first.back() + taps.count.back();
        return taps;
    }

    /** (byte << 8) * weight >> 16: the byte times weight / 256, truncated, as one 16-bit
        multiply-high, which the compiler vectorises eight or sixteen bytes at a time. */
    inline std::uint16_t weighByte (std::uint8_t byte, std::uint16_t weight) noexcept
    {
        return (std::uint16_t) (((std::uint32_t) (std::uint16_t) (byte << 8) * weight) >> 16);
    }

    /** out[k] = the rows' bytes k weighted, in units of 1 / 128; weights in 15 bits. */
    void weighRows (const std::uint8_t* const* rows, const std::uint16_t* weights, int n, size_t bytes,
                    std::int16_t* __restrict out) noexcept
    {
        const auto* __restrict a = rows[0];
        const auto w0 = weights[0];
        if (n == 1)
        {
            for (size_t k = 0; k < bytes; ++k)
                out[k] = (std::int16_t) weighByte (a[k], w0);
            return;
        }

        const auto* __restrict b = rows[1];
        const auto w1 = weights[1];
        for (size_t k = 0; k < bytes; ++k)
            out[k] = (std::int16_t) (weighByte (a[k], w0) + weighByte (b[k], w1));

        for (int t = 2; t < n; ++t)
        {
            const auto* __restrict c = rows[t];
            const auto w = weights[t];
            for (size_t k = 0; k < bytes; ++k)
                out[k] = (std::int16_t) (out[k] + weighByte (c[k], w));
        }
    }

    constexpr int columnShift = columnWeightBits + fractionBits;

   #if defined(__SSE2__)
    /** The four channel sums of one output pixel, rounded and scaled to bytes (in 32-bit lanes):
        each pair of taps in one multiply-add, their channels interleaved. pairs is fixedPairs
        when that is not 0. */
    template <int fixedPairs>
    inline __m128i weighPixel (const std::int16_t* p, const std::uint16_t* w, int pairs) noexcept
    {
        __m128i sum = _mm_set1_epi32 (1 << (columnShift - 1));
        for (int t = 0; t < (fixedPairs > 0 ? fixedPairs : pairs); ++t, p += 8, w += 2)
        {
            const auto two = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
            const auto channels = _mm_unpacklo_epi16 (two, _mm_srli_si128 (two, 8));
            std::int32_t both; // w[0] in the low half, w[1] in the high half
            std::memcpy (&both, w, 4);
            sum = _mm_add_epi32 (sum, _mm_madd_epi16 (channels, _mm_set1_epi32 (both)));
        }
        return _mm_srai_epi32 (sum, columnShift);
    }

    template <int fixedPairs>
    void weighColumnsWith (const std::int16_t* row, const Taps& columns, std::uint8_t* out, bool withAlpha) noexcept
    {
        const auto outputs = columns.first.size();
        const int pairs = columns.maxCount / 2;
        const auto pixelsOf = [&] (size_t o) { return row + 4 * (columns.first[o] - columns.spanStart); };

        // Two output pixels at a time share the packing to bytes.
        size_t o = 0;
        for (; o + 2 <= outputs; o += 2)
        {
            const auto first = weighPixel<fixedPairs> (pixelsOf (o), columns.weightsOf (o), pairs);
            const auto second = weighPixel<fixedPairs> (pixelsOf (o + 1), columns.weightsOf (o + 1), pairs);
            const auto words = _mm_packs_epi32 (first, second);
            const auto bytes = _mm_packus_epi16 (words, words);

            if (withAlpha)
            {
                _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + 4 * o), bytes);
                continue;
            }

            // An RGB pixel is the first three bytes of the ARGB one. Writing all four is cheaper;
            // the next pixel overwrites the spare byte, except after the last one.
            const auto a = (std::uint32_t) _mm_cvtsi128_si32 (bytes);
            const auto b = (std::uint32_t) _mm_cvtsi128_si32 (_mm_srli_si128 (bytes, 4));
            std::memcpy (out + 3 * o, &a, 4);
            if (o + 2 < outputs)
                std::memcpy (out + 3 * o + 3, &b, 4);
            else
                std::memcpy (out + 3 * o + 3, &b, 3);
        }

        if (o < outputs)
        {
            const auto words = _mm_packs_epi32 (weighPixel<fixedPairs> (pixelsOf (o), columns.weightsOf (o), pairs),
                                                _mm_setzero_si128());
            const auto pixel = (std::uint32_t) _mm_cvtsi128_si32 (_mm_packus_epi16 (words, words));
            if (withAlpha)
                std::memcpy (out + 4 * o, &pixel, 4);
            else
                std::memcpy (out + 3 * o, &pixel, 3);
        }
    }
   #endif

    /** The output pixels of one row, each from its taps over a weighed row (which holds a spare
        pixel for every weight slot past its end), stored as ARGB or RGB pixels. */
    void weighColumns (const std::int16_t* row, const Taps& columns, std::uint8_t* out, bool withAlpha) noexcept
    {
       #if defined(__SSE2__)
        // Enlarging or reducing by less than half needs one pair of taps, by up to a quarter two.
        if (columns.maxCount == 2)
            weighColumnsWith<1> (row, columns, out, withAlpha);
        else if (columns.maxCount == 4)
            weighColumnsWith<2> (row, columns, out, withAlpha);
        else
            weighColumnsWith<0> (row, columns, out, withAlpha);
       #else
        const int stride = withAlpha ? 4 : 3;
        for (size_t o = 0; o < columns.first.size(); ++o, out += stride)
        {
            const auto* p = row + 4 * (columns.first[o] - columns.spanStart);
            const auto* w = columns.weightsOf (o);
            for (int c = 0; c < stride; ++c)
            {
                int sum = 1 << (columnShift - 1);
                for (int t = 0; t < columns.count[o]; ++t)
                    sum += w[t] * p[4 * t + c];
                out[c] = (std::uint8_t) juce::jlimit (0, 255, sum >> columnShift);
            }
        }
       #endif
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
    static_assert (PixelARGB::indexA == 3, "the four-pixel blend below finds alpha in the top byte");

    for (int y = c.getY(); y < c.getBottom(); ++y)
    {
        auto* d = pixelAt (dst, c.getX(), y);
        const auto* s = pixelAt (src, c.getX() - area.getX(), y - area.getY());
        int x = 0;

       #if defined(__SSE2__)
        // Four pixels at a time by the rule itself, which needs no shortcut to be exact: each
        // channel d * (256 - alpha) fits 16 bits unsigned, the shift is logical, and the sum (at
        // most 510) saturates to 255 as the clamp does. Four transparent or four opaque source
        // pixels take the shortcuts below, which most of a picture is made of.
        const auto zero = _mm_setzero_si128();
        const auto full = _mm_set1_epi16 (256);
        const auto opaque = _mm_set1_epi32 ((int) 0xff000000u);
        for (; x + 4 <= c.getWidth(); x += 4)
        {
            const auto sp = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + x));
            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (sp, zero)) == 0xffff)
                continue;
            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (sp, opaque), opaque)) == 0xffff)
            {
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + x), sp);
                continue;
            }

            const auto dp = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (d + x));
            auto alpha = _mm_srli_epi32 (sp, 24);
            alpha = _mm_or_si128 (alpha, _mm_slli_epi32 (alpha, 16));
            const auto keepLow = _mm_sub_epi16 (full, _mm_unpacklo_epi32 (alpha, alpha));
            const auto keepHigh = _mm_sub_epi16 (full, _mm_unpackhi_epi32 (alpha, alpha));
            const auto low = _mm_add_epi16 (_mm_unpacklo_epi8 (sp, zero),
                                            _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (dp, zero), keepLow), 8));
            const auto high = _mm_add_epi16 (_mm_unpackhi_epi8 (sp, zero),
                                             _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (dp, zero), keepHigh), 8));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + x), _mm_packus_epi16 (low, high));
        }
       #endif

        for (; x < c.getWidth(); ++x)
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

    // Whole pixels in registers: byte stores into the picture would make the compiler reload
    // every byte after each store, since the table is bytes too.
    constexpr int r = 8 * PixelARGB::indexR, g = 8 * PixelARGB::indexG, b = 8 * PixelARGB::indexB;
    constexpr auto colour = (0xffu << r) | (0xffu << g) | (0xffu << b);
    constexpr auto opaque = 0xffu << (8 * PixelARGB::indexA);
    const auto lit = [table] (std::uint32_t d, std::uint32_t s, int shift) noexcept {
        return (std::uint32_t) table[((d >> shift) & 0xff) * 256 + ((s >> shift) & 0xff)] << shift;
    };

    for (int y = c.getY(); y < c.getBottom(); ++y)
    {
        auto* d = dst.getPixelPointer (c.getX(), y);
        const auto* s = src.getPixelPointer (c.getX() - area.getX(), y - area.getY());

        for (int x = 0; x < c.getWidth(); ++x, d += 4, s += 4)
        {
            std::uint32_t light, under;
            std::memcpy (&light, s, 4);
            if ((light & colour) == 0)
                continue;
            std::memcpy (&under, d, 4);
            const auto out = lit (under, light, r) | lit (under, light, g) | lit (under, light, b) | opaque;
            std::memcpy (d, &out, 4);
        }
    }
}

void resample (const juce::Image& source, juce::Image& destination, juce::Rectangle<int> destArea)
{
    // An RGB pixel must be the first three bytes of an ARGB one (true wherever ARGB is stored
    // as BGRA in memory).
    static_assert ((int) juce::PixelRGB::indexB == (int) PixelARGB::indexB
                   && (int) juce::PixelRGB::indexG == (int) PixelARGB::indexG
                   && (int) juce::PixelRGB::indexR == (int) PixelARGB::indexR && PixelARGB::indexA == 3);

    destArea = destArea.getIntersection (destination.getBounds());
    const auto format = destination.getFormat();
    if (destArea.isEmpty() || ! source.isValid() || source.getFormat() != juce::Image::ARGB
        || (format != juce::Image::ARGB && format != juce::Image::RGB))
        return;

    const auto columns = makeTaps (source.getWidth(), destination.getWidth(), destArea.getX(), destArea.getRight(),
                                   columnWeightBits, true);
    const auto rows = makeTaps (source.getHeight(), destination.getHeight(), destArea.getY(), destArea.getBottom(),
                                rowWeightBits, false);

    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);

    const auto spanBytes = (size_t) (columns.spanEnd - columns.spanStart) * 4;
    std::vector<std::int16_t> weighed (spanBytes + 4 * (size_t) (columns.maxCount + 1));
    std::vector<const std::uint8_t*> sourceRows ((size_t) rows.maxCount);

    for (int r = 0; r < destArea.getHeight(); ++r)
    {
        for (int t = 0; t < rows.count[(size_t) r]; ++t)
            sourceRows[(size_t) t] = src.getPixelPointer (columns.spanStart, rows.first[(size_t) r] + t);

        weighRows (sourceRows.data(), rows.weightsOf ((size_t) r), rows.count[(size_t) r], spanBytes, weighed.data());
        weighColumns (weighed.data(), columns, dst.getPixelPointer (destArea.getX(), destArea.getY() + r),
                      format == juce::Image::ARGB);
    }
}

void keep (const juce::Image& picture, juce::Rectangle<int> area, std::vector<juce::uint32>& kept)
{
    area = area.getIntersection (picture.getBounds());
    kept.resize ((size_t) area.getWidth() * (size_t) area.getHeight());
    if (area.isEmpty() || picture.getFormat() != juce::Image::ARGB)
        return;

    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) area.getWidth() * sizeof (juce::uint32);
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (kept.data() + (size_t) y * (size_t) area.getWidth(), data.getPixelPointer (area.getX(), area.getY() + y),
                     rowBytes);
}

juce::Rectangle<int> changedSince (const juce::Image& picture, juce::Rectangle<int> area,
                                   const std::vector<juce::uint32>& kept)
{
    area = area.getIntersection (picture.getBounds());
    const auto width = (size_t) area.getWidth();
    if (area.isEmpty() || picture.getFormat() != juce::Image::ARGB || kept.size() != width * (size_t) area.getHeight())
        return {};

    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    int top = -1, bottom = -1;
    size_t left = width, right = 0;

    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto* now = data.getPixelPointer (area.getX(), area.getY() + y);
        const auto* before = kept.data() + (size_t) y * width;
        if (std::memcmp (now, before, width * sizeof (juce::uint32)) == 0)
            continue;

        // Only the columns outside what is known to have changed need looking at.
        left = firstDifference (now, before, 0, left);
        right = lastDifference (now, before, right, width);

        top = top < 0 ? y : top;
        bottom = y + 1;
    }

    if (top < 0)
        return {};
    return { area.getX() + (int) left, area.getY() + top, (int) (right - left), bottom - top };
}
} // namespace Compositor
