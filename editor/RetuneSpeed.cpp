// The retune-speed control: the light bar at the top right with its readout, and the three
// presets at the bottom. The slider over the bar is in RetuneSlider.cpp, the bar's pixels in
// RetuneBar.cpp.
#include "RetuneSpeed.h"

#include "Compositor.h"
#include "DesignSpace.h"
#include "RetuneBar.h"
#include "RetunerEditor.h"

#include <cmath>

namespace RetuneSpeed
{
float positionOf (float ms) noexcept
{
    return 1.0f - std::sqrt (juce::jlimit (0.0f, 1.0f, ms / 100.0f));
}

float msAtPosition (float position) noexcept
{
    const float p = 1.0f - juce::jlimit (0.0f, 1.0f, position);
    return 100.0f * p * p;
}

int barEndFor (float ms) noexcept
{
    // In double, so that 25 ms lands exactly on 314.5 units, which rounds half to even.
    const double t = 1.0 - std::sqrt (juce::jlimit (0.0, 1.0, (double) ms / 100.0));
    return barLeft + juce::roundToInt (travel * t);
}

float msAt (float designX) noexcept
{
    return msAtPosition ((designX + (float) pointerOffset - (float) barLeft) / (float) travel);
}

juce::String valueText (float ms)
{
    const float r = std::round (ms * 10.0f) / 10.0f;
    if (std::abs (r - std::round (r)) < 0.05f)
        return juce::String (juce::roundToInt (r));
    return juce::String (r, 1);
}

int presetIndexFor (float ms) noexcept
{
    for (int i = 0; i < (int) presetMs.size(); ++i)
        if (std::abs (ms - presetMs[(size_t) i]) < 0.01f)
            return i;
    return -1;
}

juce::Rectangle<int> stripArea (bool dark) noexcept
{
    return dark ? juce::Rectangle<int> (300, 1420, 1800, 208) : juce::Rectangle<int> (300, 1495, 1800, 297);
}

juce::Rectangle<int> presetArea (int index, bool dark) noexcept
{
    return { 345 + 570 * index, dark ? 1462 : 1627, 570, 147 };
}

juce::Rectangle<int> barMoveArea (int fromX, int toX) noexcept
{
    // The bloom and spill pictures reach 150 units either side of the end; two more cover the
    // glow's ramp and rounding.
    const int left = juce::jmin (fromX, toX), right = juce::jmax (fromX, toX);
    return { left - 152, 0, 300 + (right - left) + 4, 260 };
}

int glidingBarEnd (int fromX, int toX, double elapsedMs) noexcept
{
    const double u = juce::jlimit (0.0, 1.0, elapsedMs / glideMs);
    if (u >= 1.0)
        return toX;
    const double e = 1.0 - (1.0 - u) * (1.0 - u) * (1.0 - u);
    return fromX + juce::roundToInt ((toX - fromX) * e);
}

float nextReadoutOpacity (float opacity, bool show) noexcept
{
    const float target = show ? 1.0f : 0.0f;
    if (juce::approximatelyEqual (opacity, target))
        return opacity;
    return opacity < target ? juce::jmin (opacity + 0.34f, 1.0f) : juce::jmax (opacity - 0.12f, 0.0f);
}

float roundedMs (float ms, bool fine) noexcept
{
    const float rounded = fine ? std::round (ms * 10.0f) / 10.0f : std::round (ms);
    return juce::jlimit (0.0f, 100.0f, rounded);
}

float afterWheelStep (float currentMs, float delta, bool fine) noexcept
{
    const float step = fine ? 0.1f : 1.0f;
    const float position = positionOf (currentMs) + delta * 0.25f * step;
    const float value = roundedMs (msAtPosition (position), fine);

    // Small steps (a touchpad, a fine wheel) would otherwise round back to where they started.
    if (std::abs (value - currentMs) < step * 0.5f)
        return roundedMs (delta > 0.0f ? currentMs - step : currentMs + step, fine);
    return value;
}
} // namespace RetuneSpeed

void RetunerEditor::retuneChanged (float ms)
{
    displayMs = ms;

    const int preset = RetuneSpeed::presetIndexFor (ms);
    if (preset != presetIndex)
    {
        presetIndex = preset;
        invalidateDesign (RetuneSpeed::stripArea (dark));
    }

    // Only a preset click glides, and only where someone can see it; everything else (drags,
    // the wheel, automation, a loaded project) puts the bar in place at once.
    const int target = RetuneSpeed::barEndFor (ms);
    if (applyingPreset && isShowing() && target != barX)
    {
        barGlide.from = barX;
        barGlide.to = target;
        barGlide.startMs = juce::Time::getMillisecondCounterHiRes();
        if (barGlide.vBlank == nullptr)
            barGlide.vBlank = std::make_unique<juce::VBlankAttachment> (
                this, [this] { advanceBarGlide (juce::Time::getMillisecondCounterHiRes()); });
        startTimerIfIdle(); // carries the glide to its end where no vertical blanks come
        return;
    }

    barGlide.vBlank.reset();
    setBarX (target);
}

void RetunerEditor::presetClicked (int index)
{
    if (retuneAttachment == nullptr)
        return;

    applyingPreset = true;
    retuneAttachment->setValueAsCompleteGesture (RetuneSpeed::presetMs[(size_t) index]);
    applyingPreset = false;

    // The readout shows for a moment even when the value was already the preset's.
    releaseReadout();
}

void RetunerEditor::releaseReadout()
{
    readoutHold = false;
    lastInteraction = juce::Time::getMillisecondCounterHiRes();
    startTimerIfIdle();
}

bool RetunerEditor::readoutWanted (double nowMs) const noexcept
{
    return readoutHold || nowMs - lastInteraction < RetuneSpeed::readoutStayMs;
}

void RetunerEditor::setBarX (int designX)
{
    if (designX != barX)
    {
        const int old = barX;
        barX = designX;
        invalidateDesign (RetuneSpeed::barMoveArea (old, designX));
    }

    if (readoutOpacity > 0.0f)
        repaintReadout(); // it follows the bar's end
}

void RetunerEditor::advanceBarGlide (double nowMs)
{
    if (barGlide.vBlank == nullptr)
        return;

    const double elapsed = nowMs - barGlide.startMs;
    setBarX (RetuneSpeed::glidingBarEnd (barGlide.from, barGlide.to, elapsed));
    if (elapsed >= RetuneSpeed::glideMs)
        barGlide.vBlank.reset();
}

void RetunerEditor::stepRetuneControl (double nowMs)
{
    // The glide steps on the display's vertical blank; where none comes (no display, or one
    // that reports no refresh), the timer carries it to its end.
    advanceBarGlide (nowMs);

    const bool show = readoutWanted (nowMs);
    const float next = RetuneSpeed::nextReadoutOpacity (readoutOpacity, show);
    if (next != readoutOpacity)
    {
        readoutOpacity = next;
        repaintReadout();
    }
}

bool RetunerEditor::retuneControlMoving (double nowMs) const noexcept
{
    if (barGlide.vBlank != nullptr)
        return true;

    // A readout held by the pointer stays as it is without the timer: letting go restarts it.
    const bool show = readoutWanted (nowMs);
    return readoutOpacity != (show ? 1.0f : 0.0f) || (show && ! readoutHold);
}

void RetunerEditor::repaintReadout()
{
    repaint (DesignSpace::touchedPixels (RetuneSpeed::readoutArea, scale(), 1));
}

void RetunerEditor::drawReadout (juce::Graphics& g)
{
    const auto text = RetuneSpeed::valueText (displayMs) + " ms";
    const float centreX = (float) juce::jlimit (1660, 2250, barX - 26);

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (scale()));
    g.setFont (look.getFont (48.0f));

    // Embossed: a shadow above, a highlight below, then the text.
    const struct
    {
        juce::Colour colour;
        float alpha, y;
    } passes[] = { { juce::Colours::black, 0.55f, 174.5f },
                   { juce::Colours::white, 0.16f, 177.5f },
                   { juce::Colour (0xffa4dff5), 0.95f, 176.0f } };

    for (const auto& pass : passes)
    {
        g.setColour (pass.colour.withAlpha (pass.alpha * readoutOpacity));
        g.drawText (text, juce::Rectangle<float> (centreX - 130.0f, pass.y, 260.0f, 56.0f), juce::Justification::centred,
                    false);
    }
}

void RetunerEditor::composePresetStrip (juce::Image::BitmapData& design, juce::Rectangle<int> region)
{
    // Picture 3 is the strip with no preset lit.
    const int picture = presetIndex >= 0 ? presetIndex : 3;
    Compositor::blendOver (design, images->presetStrips[picture], RetuneSpeed::stripArea (dark), region);
}

void RetunerEditor::composeRetuneBar (juce::Image::BitmapData& design, juce::Rectangle<int> barRegion)
{
    RetuneBar::compose (design, *images, barRegion, barX);
}
