#include "RetuneSpeedControl.h"

#include "Compositor.h"
#include "ControlHost.h"
#include "DesignSpace.h"
#include "ImageSet.h"
#include "Look.h"
#include "RetuneBar.h"
#include "RetuneSlider.h"
#include "RetuneSpeed.h"

RetuneSpeedControl::RetuneSpeedControl (ControlHost& owner, juce::AudioProcessorValueTreeState& parameters)
    : host (owner), barX (RetuneSpeed::barEndFor (displayMs))
{
    for (int i = 0; i < 3; ++i)
    {
        const auto label = RetuneSpeed::valueText (RetuneSpeed::presetMs[(size_t) i]) + " ms";
        auto& preset = presets[(size_t) i];
        preset.setTitle ("Retune speed " + label);
        preset.setTooltip (label);
        preset.onClick = [this, i] { presetClicked (i); };
        host.window().addAndMakeVisible (preset);
    }

    if (auto* parameter = parameters.getParameter ("retuneMs"))
        retuneAttachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float ms) { retuneChanged (ms); });

    slider = std::make_unique<RetuneSlider> (*this);
    host.window().addAndMakeVisible (*slider);

    if (retuneAttachment != nullptr)
        retuneAttachment->sendInitialUpdate();
}

RetuneSpeedControl::~RetuneSpeedControl() = default;

void RetuneSpeedControl::layOut (float scale)
{
    for (int i = 0; i < 3; ++i)
        presets[(size_t) i].setBounds (DesignSpace::place (RetuneSpeed::presetArea (i, host.isDark()), scale));
    slider->setBounds (DesignSpace::place (RetuneSpeed::sliderArea, scale));
}

void RetuneSpeedControl::holdReadout()
{
    readoutHold = true;
    host.startMoving();
}

void RetuneSpeedControl::showReadoutAWhile()
{
    lastInteraction = juce::Time::getMillisecondCounterHiRes();
    host.startMoving();
}

void RetuneSpeedControl::retuneChanged (float ms)
{
    displayMs = ms;

    const int preset = RetuneSpeed::presetIndexFor (ms);
    if (preset != presetIndex)
    {
        presetIndex = preset;
        host.invalidateDesign (RetuneSpeed::stripArea (host.isDark()));
    }

    // Only a preset click glides, and only where someone can see it; everything else (drags,
    // the wheel, automation, a loaded project) puts the bar in place at once.
    const int target = RetuneSpeed::barEndFor (ms);
    if (applyingPreset && host.window().isShowing() && target != barX)
    {
        barGlide.from = barX;
        barGlide.to = target;
        barGlide.startMs = juce::Time::getMillisecondCounterHiRes();
        if (barGlide.vBlank == nullptr)
            barGlide.vBlank = std::make_unique<juce::VBlankAttachment> (
                &host.window(), [this] { advanceBarGlide (juce::Time::getMillisecondCounterHiRes()); });
        host.startMoving(); // carries the glide to its end where no vertical blanks come
        return;
    }

    barGlide.vBlank.reset();
    setBarX (target);
}

void RetuneSpeedControl::presetClicked (int index)
{
    if (retuneAttachment == nullptr)
        return;

    applyingPreset = true;
    retuneAttachment->setValueAsCompleteGesture (RetuneSpeed::presetMs[(size_t) index]);
    applyingPreset = false;

    // The readout shows for a moment even when the value was already the preset's.
    releaseReadout();
}

void RetuneSpeedControl::releaseReadout()
{
    readoutHold = false;
    lastInteraction = juce::Time::getMillisecondCounterHiRes();
    host.startMoving();
}

bool RetuneSpeedControl::readoutWanted (double nowMs) const noexcept
{
    return readoutHold || nowMs - lastInteraction < RetuneSpeed::readoutStayMs;
}

void RetuneSpeedControl::setBarX (int designX)
{
    if (designX != barX)
    {
        const int old = barX;
        barX = designX;
        host.invalidateDesign (RetuneSpeed::barMoveArea (old, designX));
    }

    if (readoutOpacity > 0.0f)
        repaintReadout(); // it follows the bar's end
}

void RetuneSpeedControl::advanceBarGlide (double nowMs)
{
    if (barGlide.vBlank == nullptr)
        return;

    const double elapsed = nowMs - barGlide.startMs;
    setBarX (RetuneSpeed::glidingBarEnd (barGlide.from, barGlide.to, elapsed));
    if (elapsed >= RetuneSpeed::glideMs)
        barGlide.vBlank.reset();
}

void RetuneSpeedControl::step (double nowMs)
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

bool RetuneSpeedControl::isMoving (double nowMs) const noexcept
{
    if (barGlide.vBlank != nullptr)
        return true;

    // A readout held by the pointer stays as it is without the timer: letting go restarts it.
    const bool show = readoutWanted (nowMs);
    return readoutOpacity != (show ? 1.0f : 0.0f) || (show && ! readoutHold);
}

void RetuneSpeedControl::repaintReadout()
{
    host.repaintDesign (RetuneSpeed::readoutArea.toFloat(), 1);
}

void RetuneSpeedControl::drawReadout (juce::Graphics& g) const
{
    if (readoutOpacity <= 0.0f)
        return;

    const auto text = RetuneSpeed::valueText (displayMs) + " ms";
    const float centreX = (float) juce::jlimit (1660, 2250, barX - 26);

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (host.scale()));
    g.setFont (host.look().getFont (48.0f));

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

void RetuneSpeedControl::composePresetStrip (juce::Image::BitmapData& design, juce::Rectangle<int> region) const
{
    // Picture 3 is the strip with no preset lit.
    const int picture = presetIndex >= 0 ? presetIndex : 3;
    Compositor::blendOver (design, host.pictures().presetStrips[picture], RetuneSpeed::stripArea (host.isDark()), region);
}

void RetuneSpeedControl::composeBar (juce::Image::BitmapData& design, juce::Rectangle<int> barRegion) const
{
    RetuneBar::compose (design, host.pictures(), barRegion, barX);
}
