#include "CardBar.h"

#include "ExpressionCard.h"
#include "PanelDrawing.h"
#include "UiFont.h"

#include <cmath>

using Expression::Control;

CardBar::CardBar (ExpressionCard& owner, int barIndex)
    : CardControl (owner, (Control) (1 + barIndex), "Drag or turn the wheel, Shift for fine steps; double-click for the default"),
      bar (barIndex)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

CardBar::~CardBar()
{
    if (dragging)
        card.attachmentOf (control).endGesture();
}

void CardBar::paint (juce::Graphics& g)
{
    const auto area = Expression::barArea (bar);
    const float x0 = (float) (Expression::barX0 - area.getX());
    const float cy = (float) (Expression::barY[(size_t) bar] - area.getY());
    const float half = (float) Expression::barHalf;
    const float end = Expression::barXFor (bar, value()) - (float) area.getX();
    const bool atLowest = value() <= Expression::lowestOf (control);

    // The lit glass from the groove's start to the value, its round end on the value.
    if (! atLowest)
    {
        juce::Path lit;
        lit.addRoundedRectangle (x0, cy - half, end + half - x0, 2.0f * half, half);
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (lit);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (panel::panelPicture ("xp_bar_lit_png"), { x0, cy - half, (float) (Expression::barX1 - Expression::barX0), 2.0f * half });
    }
    panel::drawGlowDot (g, { end, cy }, 13.0f, atLowest ? 0.35f : 1.2f);

    g.setFont (uiFont (26.0f, 2).withExtraKerningFactor (0.04f));
    const float right = (float) (Expression::barX1 - area.getX());
    panel::drawEmbossedText (g, Expression::textOf (control, value()), { right - 400.0f, cy - 80.0f, 400.0f, 44.0f },
                             valueColour (card.isDark()), juce::Justification::centredRight, card.isDark() ? 1.0f : 0.3f);

    if (hasKeyboardFocus (false))
        drawFocusRing (g, { x0 - 12.0f, cy - half - 12.0f, right - x0 + 24.0f, 2.0f * half + 24.0f }, half + 12.0f);
}

void CardBar::mouseDown (const juce::MouseEvent& e)
{
    if (dragging || ! e.mods.isLeftButtonDown())
        return;

    auto& attachment = card.attachmentOf (control);
    dragging = true;
    attachment.beginGesture();
    lastX = designX (e);
    fine = e.mods.isShiftDown();
    position = value();

    if (e.getNumberOfClicks() >= 2 || e.mods.isAltDown())
        attachment.setValueAsPartOfGesture (Expression::defaultOf (control));
    else if (! fine)
        attachment.setValueAsPartOfGesture (std::round (Expression::barValueAt (bar, lastX)));
    resetting = e.getNumberOfClicks() >= 2 || e.mods.isAltDown();
}

void CardBar::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || resetting)
        return;

    const float x = designX (e);
    const bool shift = e.mods.isShiftDown();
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
        position = juce::jlimit (Expression::lowestOf (control), Expression::highestOf (control),
                                 position + (x - lastX) * perUnit * (shift ? 0.1f : 1.0f));
        v = Expression::limited (control, position);
    }
    else
    {
        v = std::round (Expression::barValueAt (bar, x));
    }

    card.attachmentOf (control).setValueAsPartOfGesture (v);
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
    if (dragging)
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

    card.setAsGesture (control, v);
    return true;
}

float CardBar::designX (const juce::MouseEvent& e) const { return (float) Expression::barArea (bar).getX() + e.position.x; }

