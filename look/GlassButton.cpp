/*
 * Paints a push button from the panel's button picture, then adds a state overlay and embossed
 * text. The picture is rendered once into an image at the screen's physical pixel scale and reused
 * until that scale or the component's bounds change. Every size is given in units of a 148-high
 * design and multiplied by f, so the button keeps its proportions at any height.
 */
#include "GlassButton.h"

#include "PanelDrawing.h"
#include "UiFont.h"

GlassButton::GlassButton (const juce::String& buttonText, bool isLit)
    : juce::Button (buttonText), lit (isLit)
{
    setButtonText (buttonText);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

GlassButton::~GlassButton() = default;

void GlassButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The picture is drawn for a button 148 units high inside a 5-unit margin for its glow.
    const float f = h / 148.0f;
    const float margin = 5.0f * f;
    // The floor of 0.05 keeps the image sizes above zero and the 1/s used when drawing finite.
    const float s = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.05f);

    // The image is rebuilt on first paint, after a change of screen scale (a move to another
    // display), or after a resize.
    if (! buttonImage.isValid() || ! juce::approximatelyEqual (imageScale, s) || imageBounds != getLocalBounds())
    {
        imageScale = s;
        imageBounds = getLocalBounds();
        // The image is larger than the component by the margin on every side. Example: w = 200, h
        // = 74 gives f = 0.5 and margin 2.5, so at s = 2 the image is 410 x 158 pixels.
        buttonImage = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((w + 2.0f * margin) * s)),
                                   juce::jmax (1, juce::roundToInt ((h + 2.0f * margin) * s)), true);
        juce::Graphics ig (buttonImage);
        panel::drawNineSlice (ig, panel::panelPicture (lit ? "btn_lit_png" : "btn_png"), 100, 0, 100, 0,
                              buttonImage.getBounds(), s * f);
    }

    const bool enabled = isEnabled();
    g.setOpacity (enabled ? 1.0f : 0.45f);
    // Scaling by 1/s maps image pixels back to component units. The offset of minus the margin
    // lets the glow spill outside the component's bounds.
    g.drawImageTransformed (buttonImage, juce::AffineTransform::scale (1.0f / s).translated (-margin, -margin));
    g.setOpacity (1.0f);

    if (enabled)
    {
        // The face is inset 26 x f at the sides and 13 x f at top and bottom, clamped at zero for
        // tiny buttons. Example: 400 x 148 gives 26, 13, 348, 122.
        const juce::Rectangle<float> face (26.0f * f, 13.0f * f, juce::jmax (0.0f, w - 52.0f * f),
                                           juce::jmax (0.0f, h - 26.0f * f));
        constexpr float corner = 14.0f;

        // A press takes precedence over hover. A lit button gets only a faint white wash on hover,
        // not the accent sheen.
        if (down)
        {
            g.setColour (juce::Colours::black.withAlpha (0.22f));
            g.fillRoundedRectangle (face, corner);
        }
        else if (highlighted && lit)
        {
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.fillRoundedRectangle (face, corner);
        }
        else if (highlighted)
        {
            juce::ColourGradient sheen (panel::accent.withAlpha (0.1f), face.getX(), 0.0f,
                                        panel::accent.withAlpha (0.1f), face.getRight(), 0.0f, false);
            sheen.addColour (0.5, panel::accent.withAlpha (0.3f));
            g.setGradientFill (sheen);
            g.fillRoundedRectangle (face, corner);
            g.setColour (panel::accent.withAlpha (0.55f));
            g.drawRoundedRectangle (face, corner, 2.0f);
        }
    }

    auto colour = lit || (enabled && highlighted) ? panel::brightText : panel::paleText.withAlpha (0.92f);

    if (! enabled)
        colour = colour.withMultipliedAlpha (0.5f);

    g.setFont (uiFont (40.0f, 2).withExtraKerningFactor (0.02f));
    panel::drawEmbossedText (g, getButtonText(), { 0.0f, -1.0f, w, h }, colour, juce::Justification::centred,
                             lit ? 0.7f : 1.0f);
}
