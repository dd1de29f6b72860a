#include "GlassMenu.h"

#include "ControlHost.h"
#include "DesignSpace.h"
#include "ImageSet.h"
#include "Look.h"
#include "Selectors.h"

#include <cmath>
#include <vector>

namespace
{
const juce::Colour accent { 0xff35b8e8 };
const juce::Colour brightText { 0xffe6fbff };

using Selectors::entryHeight;
using Selectors::firstEntry;
using Selectors::listTop;
using Selectors::sliceBottom;

// The face's lower edge reaches 3 units below the anchor.
constexpr int edgeBelowAnchor = 3;

// The shadow: black at 0.65 under the drawer, 22 units lower, softened by a Gaussian blur of
// 7.8 units' deviation (the spread of 92 passes of a three-tap average, a 46-unit drop shadow).
constexpr float shadowAlpha = 0.65f, shadowDrop = 22.0f, shadowDeviation = 7.83f;

/** Blurs a single-channel picture in place with three box passes each way, which together come
    within a few percent of a Gaussian of the given deviation in pixels. Outside the picture
    counts as empty. */
void blur (juce::Image& mask, float deviation)
{
    // Three passes of width 2r + 1 have a variance of r (r + 1).
    const int r = juce::roundToInt ((std::sqrt (1.0f + 4.0f * deviation * deviation) - 1.0f) / 2.0f);
    if (r <= 0)
        return;

    juce::Image::BitmapData data (mask, juce::Image::BitmapData::readWrite);
    const int w = data.width, h = data.height;
    // Dividing by the window's width 2r + 1 as a multiplication, rounded: sums stay below
    // 255 * (2r + 1), so the products fit in 32 bits.
    const int reciprocal = (65536 + r) / (2 * r + 1);
    const auto average = [reciprocal] (int sum) { return (sum * reciprocal + 32768) >> 16; };
    std::vector<int> in ((size_t) (w * h)), out ((size_t) (w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in[(size_t) (y * w + x)] = *data.getPixelPointer (x, y);

    // Across, row by row: a running sum over the window.
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < h; ++y)
        {
            const int* row = in.data() + y * w;
            int* result = out.data() + y * w;
            int sum = 0;
            for (int x = 0; x < juce::jmin (r, w); ++x)
                sum += row[x];
            for (int x = 0; x < w; ++x)
            {
                if (x + r < w)
                    sum += row[x + r];
                result[x] = average (sum);
                if (x - r >= 0)
                    sum -= row[x - r];
            }
        }
        std::swap (in, out);
    }

    // Down, a row at a time: running sums for every column at once, so memory is read in order.
    std::vector<int> sums ((size_t) w);
    for (int pass = 0; pass < 3; ++pass)
    {
        std::fill (sums.begin(), sums.end(), 0);
        for (int y = 0; y < juce::jmin (r, h); ++y)
            for (int x = 0; x < w; ++x)
                sums[(size_t) x] += in[(size_t) (y * w + x)];

        for (int y = 0; y < h; ++y)
        {
            if (y + r < h)
                for (int x = 0; x < w; ++x)
                    sums[(size_t) x] += in[(size_t) ((y + r) * w + x)];
            int* result = out.data() + y * w;
            for (int x = 0; x < w; ++x)
                result[x] = average (sums[(size_t) x]);
            if (y - r >= 0)
                for (int x = 0; x < w; ++x)
                    sums[(size_t) x] -= in[(size_t) ((y - r) * w + x)];
        }
        std::swap (in, out);
    }

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8) juce::jmin (255, in[(size_t) (y * w + x)]);
}
} // namespace

GlassMenu::GlassMenu (ControlHost& owner, int selectorIndex, int currentChoice)
    : host (owner),
      selector (selectorIndex),
      entries (Selectors::entryCount (selectorIndex)),
      current (currentChoice),
      anchor (Selectors::all()[(size_t) selectorIndex].anchor),
      listUnits ((float) Selectors::listHeight (selectorIndex))
{
    setWantsKeyboardFocus (true);
}

void GlassMenu::startOpening (double nowMs)
{
    openStartMs = nowMs;
    progress = 0.0f;
    vBlank = std::make_unique<juce::VBlankAttachment> (
        this, [this] { advanceOpening (juce::Time::getMillisecondCounterHiRes()); });
    host.startMoving(); // carries the opening to its end where no vertical blanks come
}

void GlassMenu::advanceOpening (double nowMs)
{
    if (progress >= 1.0f)
        return;

    const float before = revealed();
    progress = Selectors::openingProgress (nowMs - openStartMs);
    repaintDesign (Selectors::openingChange (selector, before, revealed()));

    if (progress >= 1.0f)
        vBlank.reset();
}

float GlassMenu::revealed() const noexcept
{
    return Selectors::revealedAt (listUnits, progress);
}

float GlassMenu::unitScale() const noexcept
{
    return (float) getWidth() / (float) DesignSpace::width;
}

void GlassMenu::repaintDesign (juce::Rectangle<float> designArea)
{
    repaint (DesignSpace::touchedPixels (designArea, unitScale(), 2));
}

juce::Path GlassMenu::drawerPath (float revealedUnits) const
{
    juce::Path path;
    path.addRoundedRectangle (Selectors::drawerOutline (selector, revealedUnits), Selectors::drawerRadius);
    return path;
}

juce::Path GlassMenu::glassPath() const
{
    const auto glass = Selectors::glassArea (selector).toFloat();
    juce::Path path;
    path.addRoundedRectangle (glass.getX(), glass.getY(), glass.getWidth(), glass.getHeight(), Selectors::glassRadius,
                              Selectors::glassRadius, false, false, true, true);
    return path;
}

void GlassMenu::drawFaceEdge (juce::Graphics& g, float y) const
{
    const int sourceY = anchor.getY() + sliceBottom;
    const int height = juce::jmin (host.designPicture().getHeight(), anchor.getBottom() + edgeBelowAnchor) - sourceY;
    if (height > 0)
        g.drawImage (host.designPicture(), anchor.getX(), juce::roundToInt (y), anchor.getWidth(), height, anchor.getX(),
                     sourceY, anchor.getWidth(), height);
}

void GlassMenu::drawLabel (juce::Graphics& g, int index, juce::Colour colour) const
{
    const float top = (float) (anchor.getY() + firstEntry + entryHeight * index);
    const auto box = juce::Rectangle<float> (Selectors::faceCentreX (selector) - 400.0f, top, 800.0f, (float) entryHeight);
    const auto& text = Selectors::all()[(size_t) selector].labels[index];

    g.setFont (host.look().getFont (46.0f));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawText (text, box.translated (0.0f, -1.5f), juce::Justification::centred, false);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.drawText (text, box.translated (0.0f, 1.5f), juce::Justification::centred, false);
    g.setColour (colour);
    g.drawText (text, box, juce::Justification::centred, false);
}

void GlassMenu::prepareImages (float pixelsPerUnit)
{
    if (content.isValid() && juce::approximatelyEqual (pixelsPerUnit, lastScale))
        return;
    lastScale = pixelsPerUnit;

    const float a = pixelsPerUnit;
    const auto body = anchor.toFloat()
                          .withTrimmedTop ((float) listTop)
                          .withHeight (juce::jmax ((float) anchor.getHeight() + listUnits - (float) listTop, 0.0f));

    // The list: the face's own slice under the face stretched into the drawer's walls and floor,
    // the face's lower edge below it, the glass pane with its entries on top.
    cacheArea = (body * a).getSmallestIntegerContainer();
    content = juce::Image (juce::Image::ARGB, juce::jmax (1, cacheArea.getWidth()), juce::jmax (1, cacheArea.getHeight()), true);
    {
        juce::Graphics g (content);
        g.addTransform (juce::AffineTransform::scale (a).translated ((float) -cacheArea.getX(), (float) -cacheArea.getY()));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (drawerPath (listUnits));
            // The glass pane, which is opaque, covers all of this but the walls; a unit inside
            // its edges it need not be drawn at all.
            g.excludeClipRegion (Selectors::glassArea (selector).withTrimmedBottom ((int) Selectors::glassRadius).reduced (1));
            g.drawImage (host.designPicture(), anchor.getX(), anchor.getY() + listTop, anchor.getWidth(),
                         (int) listUnits + (sliceBottom - listTop), anchor.getX(), anchor.getY() + listTop,
                         anchor.getWidth(), sliceBottom - listTop);
            drawFaceEdge (g, (float) (anchor.getY() + sliceBottom) + listUnits);
        }

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (glassPath());
        g.drawImage (host.pictures().glass[selector], Selectors::glassArea (selector).toFloat(),
                     juce::RectanglePlacement::stretchToFit);

        // A dark groove and a light lip where the pane leaves the face.
        const float grooveX = (float) anchor.getX() + 36.0f, grooveWidth = (float) anchor.getWidth() - 78.0f;
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRect (juce::Rectangle<float> (grooveX, (float) (anchor.getY() + listTop), grooveWidth, 2.0f));
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRect (juce::Rectangle<float> (grooveX, (float) (anchor.getY() + listTop + 2), grooveWidth, 1.5f));

        for (int i = 0; i < entries; ++i)
        {
            if (i == current)
            {
                // A small lit dot marks the choice in force.
                const float cx = (float) anchor.getX() + 82.0f, cy = (float) (anchor.getY() + firstEntry + 40 + entryHeight * i);
                juce::ColourGradient dot (juce::Colours::white, cx, cy, accent.withAlpha (0.0f), cx + 16.0f, cy, true);
                dot.addColour (0.35, accent.withAlpha (0.95f));
                g.setGradientFill (dot);
                g.fillEllipse (cx - 16.0f, cy - 16.0f, 32.0f, 32.0f);
            }
            drawLabel (g, i, textColour);
        }
    }

    // The shadow under the fully open drawer, drawn and blurred at the screen's pixel size.
    const auto box = Selectors::shadowBox (selector, listUnits);
    const int shadowWidth = juce::jmax (1, juce::roundToInt (juce::jmax (box.getWidth(), 0.0f) * a));
    const int shadowHeight = juce::jmax (1, juce::roundToInt (box.getHeight() * a));
    juce::Image mask (juce::Image::SingleChannel, shadowWidth, shadowHeight, true);
    {
        juce::Graphics g (mask);
        g.addTransform (juce::AffineTransform::scale (a).translated (-box.getX() * a, -box.getY() * a));
        juce::Path outline;
        outline.addRoundedRectangle (body.translated (0.0f, shadowDrop), Selectors::drawerRadius);
        g.setColour (juce::Colours::white);
        g.fillPath (outline);
    }
    blur (mask, shadowDeviation * a);

    shadow = juce::Image (juce::Image::ARGB, shadowWidth, shadowHeight, true);
    juce::Graphics g (shadow);
    g.setColour (juce::Colours::black.withAlpha (shadowAlpha));
    g.drawImageAt (mask, 0, 0, true);
}

void GlassMenu::drawShadow (juce::Graphics& g, float revealedUnits, float physicalScale) const
{
    // In physical pixels, where the shadow image is one to one with the screen; a shorter
    // drawer's shadow is the full one's top rows followed by its bottom rows.
    const float pixelsPerUnit = unitScale() * physicalScale;
    const auto box = Selectors::shadowBox (selector, revealedUnits) * pixelsPerUnit;
    const int x = juce::roundToInt (box.getX()), y = juce::roundToInt (box.getY());
    const int height = juce::jmin (juce::roundToInt (box.getHeight()), shadow.getHeight());
    const int bottomRows = juce::jmin (juce::roundToInt (Selectors::shadowBottomRows * pixelsPerUnit), height);
    const int topRows = height - bottomRows;
    const int w = shadow.getWidth();

    juce::Graphics::ScopedSaveState saved (g);
    g.excludeClipRegion (coveredArea()); // the list goes over it
    g.addTransform (juce::AffineTransform::scale (1.0f / physicalScale));
    if (topRows > 0)
        g.drawImage (shadow, x, y, w, topRows, 0, 0, w, topRows);
    if (bottomRows > 0)
        g.drawImage (shadow, x, y + topRows, w, bottomRows, 0, shadow.getHeight() - bottomRows, w, bottomRows);
}

void GlassMenu::paint (juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float k = unitScale();
    prepareImages (k * s);

    const float shown = revealed();
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawShadow (g, shown, s);

    // One content pixel per physical pixel.
    const auto contentToWindow = juce::AffineTransform::translation ((float) cacheArea.getX(), (float) cacheArea.getY())
                                     .scaled (1.0f / s);
    if (progress >= 1.0f)
    {
        g.drawImageTransformed (content, contentToWindow);
    }
    else
    {
        // The list is revealed from the top down, and the face's lower edge travels down with it.
        const float revealedBottom = ((float) (anchor.getY() + sliceBottom) + shown) * k;
        {
            juce::Graphics::ScopedSaveState saved (g);
            const auto visible = cacheArea.toFloat() / s;
            g.reduceClipRegion (visible.withBottom (juce::jmin (visible.getBottom(), revealedBottom)).getSmallestIntegerContainer());
            g.drawImageTransformed (content, contentToWindow);
        }

        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (k));
        g.reduceClipRegion (drawerPath (shown));
        drawFaceEdge (g, (float) (anchor.getY() + sliceBottom + juce::roundToInt (shown)));
    }

    if (hover >= 0 && progress >= 1.0f)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (k));

        const auto box = juce::Rectangle<float> ((float) anchor.getX() + 42.0f,
                                                 (float) (anchor.getY() + firstEntry + 7 + entryHeight * hover),
                                                 (float) juce::jmax (anchor.getWidth() - 90, 0), 66.0f);
        juce::ColourGradient fill (accent.withAlpha (0.1f), box.getX(), box.getCentreY(), accent.withAlpha (0.1f),
                                   box.getRight(), box.getCentreY(), false);
        fill.addColour (0.5, accent.withAlpha (0.3f));
        g.setGradientFill (fill);
        g.fillRoundedRectangle (box, 14.0f);
        g.setColour (accent.withAlpha (0.55f));
        g.drawRoundedRectangle (box, 14.0f, 2.0f);
        drawLabel (g, hover, brightText);
    }
}

juce::Rectangle<int> GlassMenu::coveredArea() const
{
    if (! isVisible())
        return {};

    // Between the drawer's walls, a unit in from their anti-aliased edges, from under the face
    // down to where the list is cut off while it opens, or to where its rounded corners begin.
    const float bottom = progress >= 1.0f ? (float) anchor.getBottom() + listUnits - Selectors::drawerRadius
                                          : (float) (anchor.getY() + sliceBottom) + revealed();
    const auto area = juce::Rectangle<float>::leftTopRightBottom ((float) anchor.getX() + 1.0f, (float) (anchor.getY() + listTop),
                                                                  (float) anchor.getRight() - 1.0f, bottom)
                      * unitScale();
    // One pixel more, as the list's own edges are soft where a display scale puts them between
    // physical pixels, and a clip there is soft too.
    return juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (area.getX()), (int) std::ceil (area.getY()),
                                                     (int) std::floor (area.getRight()), (int) std::floor (area.getBottom()))
        .reduced (1);
}

int GlassMenu::itemAt (juce::Point<float> position) const
{
    if (progress < 1.0f || getWidth() <= 0)
        return -1;
    return Selectors::entryAt (selector, position * ((float) DesignSpace::width / (float) getWidth()));
}

void GlassMenu::setHover (int index)
{
    if (index == hover)
        return;
    hover = index;
    repaintDesign (Selectors::glassArea (selector).toFloat());
}

void GlassMenu::mouseMove (const juce::MouseEvent& e)
{
    advanceOpening (juce::Time::getMillisecondCounterHiRes());
    setHover (itemAt (e.position));
    setMouseCursor (hover < 0 ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
}

void GlassMenu::mouseExit (const juce::MouseEvent&)
{
    setHover (-1);
}

void GlassMenu::mouseDown (const juce::MouseEvent& e)
{
    // Any button, anywhere: an entry is chosen; elsewhere (the face included) the list closes.
    advanceOpening (juce::Time::getMillisecondCounterHiRes());
    const int index = itemAt (e.position);
    if (index >= 0)
        choose (index);
    else
        close();
}

bool GlassMenu::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        close();
    else if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
        setHover (Selectors::nextHover (hover, entries, key == juce::KeyPress::downKey));
    else if (key == juce::KeyPress::returnKey)
        choose (hover >= 0 ? hover : current);
    else
        return false;
    return true;
}

void GlassMenu::choose (int index)
{
    // Closing only hides the list, so what follows runs while it exists; the callback is copied
    // all the same, as what it does may delete the list.
    const auto whenChosen = onChoose;
    close();
    if (whenChosen != nullptr)
        whenChosen (index);
}

void GlassMenu::close()
{
    setVisible (false);

    // A safe pointer rather than the bare address: a list opened later at the same address is
    // not this one.
    juce::MessageManager::callAsync ([menu = juce::Component::SafePointer<GlassMenu> (this)] {
        if (menu != nullptr && menu->onClosed != nullptr)
        {
            const auto whenClosed = menu->onClosed; // it deletes the list, and with it onClosed
            whenClosed();
        }
    });
}
