/*
 * Turns pointer and key input into changes of the reference pitch, each sent through the owning
 * card's attachment for this control. A drag recomputes the value on every move from the value at
 * the press and the total travel since then. It opens the host gesture only at its first real
 * change, and closes it on release or in the destructor. Typing puts a text editor over the middle
 * of the box; finishTyping removes it, applies a number it can parse and gives focus back to the
 * box.
 */
#include "ReferenceBox.h"

#include "ExpressionCard.h"
#include "PanelDrawing.h"
#include "UiFont.h"

#include <cmath>

using Expression::Control;

ReferenceBox::ReferenceBox (ExpressionCard& owner)
    : CardControl (owner, Control::referencePitch,
                   "Drag or turn the wheel, Shift for fine steps; double-click to type a value, Alt-click for 440 Hz")
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

// A box destroyed in the middle of a drag gets no mouseUp, so a gesture opened in mouseDrag is
// closed here.
ReferenceBox::~ReferenceBox()
{
    if (gestureOpen)
        card.attachmentOf (control).endGesture();
}

void ReferenceBox::paint (juce::Graphics& g)
{
    // While typing, the field shows the value itself; the 70-unit inset keeps the text clear of
    // the end zones that arrowAt tests.
    if (field == nullptr)
        drawBoxValue (g, Expression::textOf (control, value()), getLocalBounds().toFloat().reduced (70.0f, 0.0f));
    if (hasKeyboardFocus (true))
        drawFocusRing (g, getLocalBounds().toFloat().expanded (10.0f), 26.0f);
}

void ReferenceBox::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    if (e.mods.isAltDown())
    {
        card.setAsGesture (control, Expression::defaultOf (control));
        return;
    }
    // The first click of a pair has already stepped an arrow or begun a drag that moved nothing,
    // so only the second click opens the field.
    if (e.getNumberOfClicks() >= 2)
    {
        startTyping();
        return;
    }

    // The arrows at the ends step the value; anywhere else a drag begins.
    if (const int direction = arrowAt (e.position.x); direction != 0)
    {
        card.setAsGesture (control, Expression::stepped (control, value(), direction, e.mods.isShiftDown()));
        return;
    }
    // The drag keeps its starting value and its total travel, so each move is computed afresh from
    // them rather than from the last rounded value.
    dragging = true;
    startValue = value();
    travel = 0.0f;
    last = e.position;
    fine = e.mods.isShiftDown();
}

void ReferenceBox::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const bool shift = e.mods.isShiftDown();
    if (shift != fine)
    {
        // Switching between plain and fine steps goes on from the value shown.
        fine = shift;
        startValue = value();
        travel = 0.0f;
    }
    // Right and up both count as positive because screen y grows downwards: 3 units right and 2 up
    // add 3 - (-2) = 5.
    travel += (e.position.x - last.x) - (e.position.y - last.y);
    last = e.position;

    const float v = Expression::referenceAfterDrag (startValue, travel, fine);
    // Results within 0.05 of the shown value send nothing, so jitter opens no gesture.
    if (std::abs (v - value()) < 0.05f)
        return;

    // The gesture begins with the first change, so a click that moves nothing is no gesture.
    auto& attachment = card.attachmentOf (control);
    if (! gestureOpen)
    {
        gestureOpen = true;
        attachment.beginGesture();
    }
    attachment.setValueAsPartOfGesture (v);
}

void ReferenceBox::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    if (gestureOpen)
    {
        gestureOpen = false;
        card.attachmentOf (control).endGesture();
    }
}

bool ReferenceBox::keyPressed (const juce::KeyPress& key)
{
    if (dragging)
        return false;
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        startTyping();
        return true;
    }
    if (isResetKey (key))
    {
        card.setAsGesture (control, Expression::defaultOf (control));
        return true;
    }
    if (const int direction = arrowDirection (key); direction != 0)
    {
        card.setAsGesture (control, Expression::stepped (control, value(), direction, key.getModifiers().isShiftDown()));
        return true;
    }
    return false;
}

void ReferenceBox::finishTyping (bool keep)
{
    // Return, Escape and focus loss all end up here; once the field is gone, a later call does
    // nothing.
    if (field == nullptr)
        return;

    const auto typed = field->getText();
    // The field goes first: taking the value may repaint, and losing focus calls back here.
    auto gone = std::move (field);
    gone->onFocusLost = nullptr;
    gone = nullptr;

    float v = 0.0f;
    if (keep && Expression::parseTyped (control, typed, v))
        card.setAsGesture (control, v);
    // The keys go on working the box the field was typed in.
    if (isShowing() && ! card.isClosing())
        grabKeyboardFocus();
    repaint();
}

int ReferenceBox::arrowAt (float x) const noexcept
{
    // The end zones are 70 units wide: in a 400-wide box, x below 70 gives -1 and x above 330
    // gives +1.
    if (x < 70.0f)
        return -1;
    if (x > (float) getWidth() - 70.0f)
        return 1;
    return 0;
}

void ReferenceBox::startTyping()
{
    if (field != nullptr)
        return;

    field = std::make_unique<juce::TextEditor> ("Reference A4 value");
    field->setTitle ("Reference A4 in Hz");
    field->setFont (uiFont (44.0f, 2));
    field->setJustification (juce::Justification::centred);
    field->setInputRestrictions (8, "0123456789.,");
    field->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field->setColour (juce::TextEditor::focusedOutlineColourId, panel::accent.withAlpha (0.6f));
    field->setColour (juce::TextEditor::textColourId, panel::brightText);
    field->setColour (juce::TextEditor::highlightColourId, panel::accent.withAlpha (0.45f));
    field->setColour (juce::CaretComponent::caretColourId, panel::brightText);
    field->setText (juce::String (value(), 1), false);
    field->setBounds (getLocalBounds().reduced (70, 20));
    field->onReturnKey = [this] { finishTyping (true); };
    field->onEscapeKey = [this] { finishTyping (false); };
    field->onFocusLost = [this] { finishTyping (true); };
    addAndMakeVisible (*field);
    // Everything is selected, so the first keystroke replaces the shown value.
    field->selectAll();
    field->grabKeyboardFocus();
    repaint();
}

