// The design image and the screen cache: the fixed order of the layers, the invalidation path
// every control uses, and paint.
#include "Compositor.h"
#include "ExpressionCard.h"
#include "UpdateTag.h"
#include "DesignSpace.h"
#include "RetuneBar.h"
#include "RetunerEditor.h"

void RetunerEditor::renderRegion (juce::Rectangle<int>& region)
{
    region = region.getIntersection (DesignSpace::boundsOf (dark));
    if (region.isEmpty() || ! designImage.isValid() || images == nullptr)
    {
        region.setHeight (0);
        return;
    }

    juce::Image::BitmapData design (designImage, juce::Image::BitmapData::readWrite);

    Compositor::copy (design, images->plate, DesignSpace::boundsOf (dark), region);
    keys.composeKeys (design, region);
    retuneSpeed.composePresetStrip (design, region);
    selectors.composeFaces (design, region);
    expression.composeTag (design, region);
    retuneSpeed.composeBar (design, region.getIntersection (RetuneBar::area));
    keys.composeHalos (design, region); // light goes on last, over everything it shines on
}

void RetunerEditor::invalidateDesign (juce::Rectangle<int> designArea)
{
    if (! designImage.isValid())
        return;

    // Only what really changed is resampled and repainted: a black key's halo reaches far, but
    // most of its faint edge rounds to the pixels that were there already.
    Compositor::keep (designImage, designArea, recomposedPixels);
    auto region = designArea;
    renderRegion (region);
    const auto changed = Compositor::changedSince (designImage, designArea, recomposedPixels);
    if (! changed.isEmpty())
        markForScreen (changed);
}

void RetunerEditor::repaintDesign (juce::Rectangle<float> designArea, int marginPixels)
{
    repaint (DesignSpace::touchedPixels (designArea, scale(), marginPixels));
}

void RetunerEditor::markForScreen (juce::Rectangle<int> designArea)
{
    if (screenCache.isValid())
    {
        // Three pixels of margin cover the resample's reach across the rounded edges.
        const float c = (float) screenCache.getWidth() / (float) DesignSpace::width;
        const auto area = DesignSpace::touchedPixels (designArea, c, 3);
        dirtyAreas.add (area);
    }

    repaint (DesignSpace::touchedPixels (designArea, scale(), 1));
}

void RetunerEditor::paint (juce::Graphics& g)
{
    // One cache pixel per physical pixel, so a HiDPI display gets a sharp picture.
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pw = juce::roundToInt ((float) getWidth() * s);
    const int ph = juce::roundToInt ((float) getHeight() * s);
    if (pw < 1 || ph < 1)
        return;

    if (! (screenCache.isValid() && screenCache.getWidth() == pw && screenCache.getHeight() == ph))
    {
        // While the size keeps changing, a cheap stretch stands in; the timer asks for the one
        // full-quality paint once it has been still for a while.
        if (juce::Time::getMillisecondCounterHiRes() - lastResizeTime < resizeSettleMs)
        {
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            g.drawImage (designImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
            if (expression.isCardOpen())
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.addTransform (expression.card().getTransform());
                expression.card().drawOver (g);
            }
            fullRepaintPending = true;
            startMoving();
            return;
        }

        // The window is opaque, so the cache keeps no alpha: the framework copies RGB pixels
        // onto the window, where ARGB ones would be blended, at more than twice the cost.
        screenCache = juce::Image (juce::Image::RGB, pw, ph, false);
        dirtyAreas.clear();
        dirtyAreas.add (screenCache.getBounds());
    }

    juce::RectangleList<int> resampled;
    for (const auto& area : dirtyAreas)
    {
        Compositor::resample (designImage, screenCache, area);
        resampled.add (area);
    }
    dirtyAreas.clear();

    // Under the open expression card the window shows its dimmed picture with the card's over
    // it, kept up to date where the screen cache changed.
    const bool underCard = expression.isCardOpen();
    const auto& shown = underCard ? expression.card().screenUnderCard (screenCache, resampled, s * scale()) : screenCache;

    // An open list paints over part of the window with opaque pixels: nothing need go under them.
    if (selectors.openList() != nullptr)
        g.excludeClipRegion (selectors.coveredArea());

    // The transform cancels the context's scale: a straight copy, pixel for pixel, of just the
    // part being repainted (the framework prepares its clipping for the whole of an image).
    const auto area = (g.getClipBounds().toFloat() * s).getSmallestIntegerContainer().getIntersection (shown.getBounds());
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (shown.getClippedImage (area),
                            juce::AffineTransform::translation (area.getPosition().toFloat()).scaled (1.0f / s));

    // The live overlays, over the cache: the retune readout, then the update tag. Under the card
    // only the tag shows, dimmed as the card dims the window (the readout shows only while the
    // pointer is over the bar, which the card covers).
    if (! underCard)
    {
        retuneSpeed.drawReadout (g);
        drawUpdateTag (g);
    }
    else if (updateTag.isVisible())
    {
        const auto tag = DesignSpace::touchedPixels (UpdateTag::layoutFor (updateTagTextWidth).drawnArea, scale(), 1);
        if (g.clipRegionIntersects (tag))
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (tag);
            g.beginTransparencyLayer (79.0f / 255.0f);
            drawUpdateTag (g);
            g.endTransparencyLayer();
        }
    }
}
