#include "RetuneBar.h"

#include "Compositor.h"

#include <algorithm>
#include <optional>

namespace RetuneBar
{
namespace
{
    using juce::PixelARGB;

    // Where the pictures lie in the design space. The lit bar, its glow and their shape are
    // fixed; the cap, the bloom and the spill move with the end x.
    const juce::Rectangle<int> litArea { 1530, 80, 850, 62 };
    constexpr int glowX = 1530;
    constexpr int capLeftOfEnd = 60, capRightOfEnd = 6, litEndsLeftOfEnd = 30;
    constexpr int lightLeftOfEnd = 150, lightRightOfEnd = 150;
    // The glow fades out over the last 25 units before the end: full left of x - 20, none from x + 5.
    constexpr float glowRamp = 25.0f, glowRampRightOfEnd = 5.0f;

    /** A picture's rows, read as transparent black outside the picture (or when it cannot be read). */
    class Picture
    {
    public:
        explicit Picture (const juce::Image& image)
        {
            if (image.isValid() && image.getFormat() == juce::Image::ARGB)
                data.emplace (image, juce::Image::BitmapData::readOnly);
        }

        /** Row y, or nullptr outside the picture. */
        const PixelARGB* row (int y) const noexcept
        {
            if (! data || y < 0 || y >= data->height)
                return nullptr;
            return reinterpret_cast<const PixelARGB*> (data->getLinePointer (y));
        }

        int width() const noexcept { return data ? data->width : 0; }

        /** Pixel x of a row from row(); transparent black outside. */
        PixelARGB at (const PixelARGB* r, int x) const noexcept
        {
            return r != nullptr && x >= 0 && x < data->width ? r[x] : PixelARGB (0, 0, 0, 0);
        }

    private:
        std::optional<juce::Image::BitmapData> data;
    };

    inline PixelARGB* pixelAt (juce::Image::BitmapData& data, int x, int y) noexcept
    {
        return reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y));
    }

    /** The cap, each pixel first scaled by the bar shape's alpha there, so it shows only inside
        the bar. */
    void composeCap (juce::Image::BitmapData& design, const ImageSet& pictures, juce::Rectangle<int> capRegion, int barX)
    {
        const Picture cap (pictures.barCap), lit (pictures.barLit);
        const int capX = barX - capLeftOfEnd;

        for (int y = capRegion.getY(); y < capRegion.getBottom(); ++y)
        {
            const auto* capRow = cap.row (y - litArea.getY());
            const auto* litRow = lit.row (y - litArea.getY());
            auto* out = pixelAt (design, 0, y);

            for (int x = capRegion.getX(); x < capRegion.getRight(); ++x)
            {
                auto c = cap.at (capRow, x - capX);
                const juce::uint32 scale = (juce::uint32) lit.at (litRow, x - litArea.getX()).getAlpha() + 1;
                c = PixelARGB ((juce::uint8) ((c.getAlpha() * scale) >> 8), (juce::uint8) ((c.getRed() * scale) >> 8),
                               (juce::uint8) ((c.getGreen() * scale) >> 8), (juce::uint8) ((c.getBlue() * scale) >> 8));
                out[x].blend (c);
            }
        }
    }

    /** The glow along the lit part, and around the end the bloom (outside the bar's shape) and
        the spill (inside it), summed in linear light and added onto what is there. */
    void composeLight (juce::Image::BitmapData& design, const ImageSet& pictures, juce::Rectangle<int> region, int barX)
    {
        const Picture glow (pictures.barGlow), bloom (pictures.barBloom), spill (pictures.barSpill), lit (pictures.barLit);
        const auto& linear = Compositor::toLinear();
        const auto& srgb = Compositor::toSrgb();
        const auto encode = [&srgb] (float v) { return Compositor::encodeWith (srgb, v); };

        const int lightX = barX - lightLeftOfEnd;
        // Columns that take the glow (g > 0) or the bloom and spill.
        const int glowEnd = std::min (region.getRight(), barX + (int) glowRampRightOfEnd);
        const int lightBegin = std::max (region.getX(), lightX), lightEnd = std::min (region.getRight(), barX + lightRightOfEnd);

        for (int y = region.getY(); y < region.getBottom(); ++y)
        {
            const auto* glowRow = glow.row (y);
            const auto* bloomRow = bloom.row (y);
            const auto* spillRow = spill.row (y);
            const bool inShapeRows = y >= litArea.getY() && y < litArea.getBottom();
            const auto* litRow = inShapeRows ? lit.row (y - litArea.getY()) : nullptr;
            auto* out = pixelAt (design, 0, y);

            for (int x = region.getX(); x < region.getRight(); ++x)
            {
                float sum[3] = {};

                if (x < glowEnd)
                {
                    const float g = juce::jlimit (0.0f, 1.0f, ((float) (barX - x) + glowRampRightOfEnd) / glowRamp);
                    const auto p = glow.at (glowRow, x - glowX);
                    sum[0] = g * linear[p.getRed()];
                    sum[1] = g * linear[p.getGreen()];
                    sum[2] = g * linear[p.getBlue()];
                }

                if (x >= lightBegin && x < lightEnd)
                {
                    const float c = (float) lit.at (litRow, x - litArea.getX()).getAlpha() / 255.0f;
                    const auto s = spill.at (spillRow, x - lightX);
                    const auto b = bloom.at (bloomRow, x - lightX);
                    sum[0] += c * linear[s.getRed()] + (1.0f - c) * linear[b.getRed()];
                    sum[1] += c * linear[s.getGreen()] + (1.0f - c) * linear[b.getGreen()];
                    sum[2] += c * linear[s.getBlue()] + (1.0f - c) * linear[b.getBlue()];
                }

                if (sum[0] > 0.0f || sum[1] > 0.0f || sum[2] > 0.0f)
                {
                    auto& d = out[x];
                    d = PixelARGB (255, encode (linear[d.getRed()] + sum[0]), encode (linear[d.getGreen()] + sum[1]),
                                   encode (linear[d.getBlue()] + sum[2]));
                }
            }
        }
    }
} // namespace

void compose (juce::Image::BitmapData& design, const ImageSet& pictures, juce::Rectangle<int> region, int barX)
{
    region = region.getIntersection (area).getIntersection ({ design.width, design.height });
    if (region.isEmpty())
        return;

    // 1. The lit bar, up to 30 units short of the end, where the cap takes over.
    const auto rows = region.getIntersection (litArea);
    Compositor::blendOver (design, pictures.barLit, litArea,
                           rows.withRight (std::min (rows.getRight(), barX - litEndsLeftOfEnd)));

    // 2. The cap.
    const int capLeft = std::max (rows.getX(), barX - capLeftOfEnd);
    const int capRight = std::min (rows.getRight(), barX + capRightOfEnd);
    if (capRight > capLeft && ! rows.isEmpty())
        composeCap (design, pictures, juce::Rectangle<int>::leftTopRightBottom (capLeft, rows.getY(), capRight, rows.getBottom()),
                    barX);

    // 3. The light.
    composeLight (design, pictures, region, barX);
}
} // namespace RetuneBar
