#include "ChoiceBox.h"

#include "ExpressionCard.h"

ChoiceBox::ChoiceBox (ExpressionCard& owner, Expression::Control which)
    : CardControl (owner, which,
                   juce::String ("Click for the list; the wheel and arrow keys step it; double-click for ")
                       + Expression::textOf (which, Expression::defaultOf (which)),
                   -1)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChoiceBox::paint (juce::Graphics& g)
{
    // The chevron's part of the box (its last 92 units) holds no text.
    drawBoxValue (g, Expression::textOf (control, value()), getLocalBounds().toFloat().withTrimmedRight (92.0f));
    if (hasKeyboardFocus (false))
        drawFocusRing (g, getLocalBounds().toFloat().expanded (10.0f), 26.0f);
}

void ChoiceBox::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    if (e.getNumberOfClicks() >= 2 || e.mods.isAltDown())
    {
        card.closeList();
        card.setAsGesture (control, Expression::defaultOf (control));
        return;
    }
    if (card.isListOpen())
        card.closeList();
    else
        card.openList (control);
}

bool ChoiceBox::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        card.openList (control);
        return true;
    }
    if (isResetKey (key))
    {
        card.setAsGesture (control, Expression::defaultOf (control));
        return true;
    }
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey)
    {
        card.setAsGesture (control, Expression::stepped (control, value(), code == juce::KeyPress::downKey ? 1 : -1, false));
        return true;
    }
    return false;
}

