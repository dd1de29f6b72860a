/*
 * A horizontal bar on an expression card that shows one setting and edits it by drag, wheel or
 * keys. Painting turns the card's design coordinates into local ones and draws the lit glass from
 * the rest point to the value, a glow dot and the value text. A veil is laid over all of it when
 * the bar is disabled. A drag opens a gesture on the card's attachment in mouseDown. The dragging
 * flag makes sure it ends only once, in mouseUp, enablementChanged or the destructor. Without
 * Shift a drag snaps to the rounded value under the pointer; with Shift it moves a kept position
 * by relative steps.
 */
#include "CardBar.h"

#include "ExpressionCard.h"
#include "PanelDrawing.h"
#include "UiFont.h"

#include <cmath>

using Expression::Control;

namespace
{
/** The card's slab from its top to its bottom, as the artwork draws it in each skin: the veil
    over a bar without effect. */
const juce::Colour slabTop[] = { juce::Colour (0xfff7f9fb), juce::Colour (0xff1b242d) };
// Index 0 is the light skin and index 1 the dark one, chosen in paint by card.isDark().
const juce::Colour slabBottom[] = { juce::Colour (0xffdde4ea), juce::Colour (0xff0f151b) };
// veilAlpha is the slab's opacity over the bar; dimmedAlpha is the opacity of everything drawn
// after it.
constexpr float veilAlpha = 0.6f, dimmedAlpha = 0.35f;

juce::String usageOf (Control c)
{
    if (c == Control::formantShift)
        return "Drag or turn the wheel, Shift for fine steps; double-click for 0. Moves the formants while Formant is Preserve";
    return "Drag or turn the wheel, Shift for fine steps; double-click for the default";
}
} // namespace

// The same control index picks both the attached setting and its usage text.
CardBar::CardBar (ExpressionCard& owner, int barIndex)
    : CardControl (owner, Expression::barControl (barIndex), usageOf (Expression::barControl (barIndex))),
      bar (barIndex)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

// Ends a gesture still open when the bar goes away, so that a gesture once begun is always ended.
CardBar::~CardBar()
{
    if (dragging)
        card.attachmentOf (control).endGesture();
}

void CardBar::paint (juce::Graphics& g)
{
    // The bar's geometry is in card design coordinates, so each position subtracts the area's
    // origin.
    const auto area = Expression::barArea (bar);
    const float x0 = (float) (Expression::barX0 - area.getX());
    const float cy = (float) (Expression::barY[(size_t) bar] - area.getY());
    const float half = (float) Expression::barHalf;
    const float end = Expression::barXFor (bar, value()) - (float) area.getX();
    const float rest = Expression::barXFor (bar, Expression::barRestOf (bar)) - (float) area.getX();
    // Within 0.05 of the rest value, no glass is lit and the dot is drawn at 0.35 glow instead of
    // 1.2.
    const bool atRest = std::abs (value() - Expression::barRestOf (bar)) < 0.05f;

    // Without effect, the card's slab veils the bar's caption, groove and scale, and what the
    // bar draws over them is faint.
    const bool dimmed = ! isEnabled();
    if (dimmed)
    {
        const int skin = card.isDark() ? 1 : 0;
        // The gradient starts at the card's top and spans the card's full height, so the veil
        // lines up with the slab behind this bar.
        const float cardTop = -(float) area.getY();
        g.setGradientFill (juce::ColourGradient (slabTop[skin].withAlpha (veilAlpha), 0.0f, cardTop,
                                                 slabBottom[skin].withAlpha (veilAlpha), 0.0f, cardTop + (float) Expression::cardHeight, false));
        g.fillRect (getLocalBounds());
        // This layer must be closed by the endTransparencyLayer below, before any focus ring is
        // drawn.
        g.beginTransparencyLayer (dimmedAlpha);
    }

    // The lit glass from the rest (the groove's start, or its centre on a bar either side of 0)
    // to the value, its round ends at both.
    if (! atRest)
    {
        // Adding half on each side gives room for the round ends. For example, rest 100, end 300
        // and half 20 give a span from 80 to 320.
        const float left = juce::jmin (rest, end) - half, right = juce::jmax (rest, end) + half;
        juce::Path lit;
        lit.addRoundedRectangle (left, cy - half, right - left, 2.0f * half, half);
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (lit);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The whole lit picture covers the groove and is cut to the span by the clip, so the glass
        // never stretches with the value.
        g.drawImage (panel::panelPicture ("xp_bar_lit_png"), { x0, cy - half, (float) (Expression::barX1 - Expression::barX0), 2.0f * half });
    }
    panel::drawGlowDot (g, { end, cy }, 13.0f, atRest ? 0.35f : 1.2f);

    g.setFont (uiFont (26.0f, 2).withExtraKerningFactor (0.04f));
    const float right = (float) (Expression::barX1 - area.getX());
    panel::drawEmbossedText (g, Expression::textOf (control, value()), { right - 400.0f, cy - 80.0f, 400.0f, 44.0f },
                             valueColour (card.isDark()), juce::Justification::centredRight, card.isDark() ? 1.0f : 0.3f);

    // A focus ring is drawn only on an enabled bar.
    if (dimmed)
        g.endTransparencyLayer();
    else if (hasKeyboardFocus (false))
        drawFocusRing (g, { x0 - 12.0f, cy - half - 12.0f, right - x0 + 24.0f, 2.0f * half + 24.0f }, half + 12.0f);
}

void CardBar::enablementChanged()
{
    // A drag that the bar can no longer take (its setting lost its effect under the pointer)
    // ends here, as no release may come to a disabled control.
    if (! isEnabled() && dragging)
    {
        dragging = false;
        resetting = false;
        card.attachmentOf (control).endGesture();
    }
    repaint();
}

// A second press during a drag, a press other than the left button, or a press on a disabled bar
// is ignored. The gesture begins before any value is set.
void CardBar::mouseDown (const juce::MouseEvent& e)
{
    if (dragging || ! e.mods.isLeftButtonDown() || ! isEnabled())
        return;

    auto& attachment = card.attachmentOf (control);
    dragging = true;
    attachment.beginGesture();
    lastX = designX (e);
    fine = e.mods.isShiftDown();
    position = value();

    // A double-click or Alt sets the default. A plain press jumps to the rounded value under the
    // pointer. A Shift press keeps the value.
    if (e.getNumberOfClicks() >= 2 || e.mods.isAltDown())
        attachment.setValueAsPartOfGesture (Expression::defaultOf (control));
    else if (! fine)
        attachment.setValueAsPartOfGesture (std::round (Expression::barValueAt (bar, lastX)));
    // While resetting, mouseDrag does nothing, so the default stays until release.
    resetting = e.getNumberOfClicks() >= 2 || e.mods.isAltDown();
}

void CardBar::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || resetting)
        return;

    const float x = designX (e);
    const bool shift = e.mods.isShiftDown();
    // Entering fine mode in mid-drag starts from the current value, so the value does not jump.
    if (shift && ! fine)
    {
        fine = true;
        position = value();
    }

    float v;
    if (fine)
    {
        // A pointer move covers a tenth of what it covers without Shift.
        const float perUnit = (Expression::highestOf (control) - Expression::lowestOf (control))
                              / (float) (Expression::barX1 - Expression::barX0 - 2 * Expression::barHalf);
        // Once fine, the drag stays relative for the rest of the drag. Releasing Shift only
        // restores the full rate, without snapping.
        position = juce::jlimit (Expression::lowestOf (control), Expression::highestOf (control),
                                 position + (x - lastX) * perUnit * (shift ? 0.1f : 1.0f));
        v = Expression::limited (control, position);
    }
    else
    {
        v = std::round (Expression::barValueAt (bar, x));
    }

    card.attachmentOf (control).setValueAsPartOfGesture (v);
    // lastX moves with each event, so fine steps follow only the latest movement.
    lastX = x;
}

void CardBar::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    resetting = false;
    card.attachmentOf (control).endGesture();
}

bool CardBar::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes keys on during a drag, on a disabled bar, or when the key is not
    // handled.
    if (dragging || ! isEnabled())
        return false;

    const bool shift = key.getModifiers().isShiftDown();
    const int code = key.getKeyCode();
    float v = value();

    if (const int direction = arrowDirection (key); direction != 0)
        v = Expression::stepped (control, v, direction, shift);
    else if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
        v = Expression::limited (control, v + (code == juce::KeyPress::pageUpKey ? 10.0f : -10.0f));
    else if (code == juce::KeyPress::homeKey)
        v = Expression::lowestOf (control);
    else if (code == juce::KeyPress::endKey)
        v = Expression::highestOf (control);
    else if (isResetKey (key))
        v = Expression::defaultOf (control);
    else
        return false;

    // Each key sets its value as one whole gesture through the card.
    card.setAsGesture (control, v);
    return true;
}

// Turns the pointer's local x into card design x, the space used by barValueAt and the drag steps.
float CardBar::designX (const juce::MouseEvent& e) const { return (float) Expression::barArea (bar).getX() + e.position.x; }

