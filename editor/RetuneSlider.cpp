#include "RetuneSlider.h"

#include "DesignSpace.h"
#include "RetuneSpeed.h"

RetunerEditor::RetuneSlider::RetuneSlider (RetunerEditor& owner) : editor (owner)
{
    setTitle ("Retune Speed");
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setWantsKeyboardFocus (false);
}

RetunerEditor::RetuneSlider::~RetuneSlider()
{
    if (dragging && editor.retuneAttachment != nullptr)
        editor.retuneAttachment->endGesture();
}

float RetunerEditor::RetuneSlider::designX (const juce::MouseEvent& e) const
{
    return ((float) getX() + e.position.x) * (float) DesignSpace::width / (float) editor.getWidth();
}

void RetunerEditor::RetuneSlider::mouseEnter (const juce::MouseEvent&)
{
    editor.readoutHold = true;
    editor.startTimerIfIdle();
}

void RetunerEditor::RetuneSlider::mouseExit (const juce::MouseEvent&)
{
    if (! dragging)
        editor.releaseReadout();
}

void RetunerEditor::RetuneSlider::mouseDown (const juce::MouseEvent& e)
{
    auto* attachment = editor.retuneAttachment.get();
    if (dragging || ! e.mods.isLeftButtonDown() || attachment == nullptr)
        return;

    dragging = true;
    editor.readoutHold = true;
    editor.startTimerIfIdle();
    attachment->beginGesture();
    lastX = designX (e);
    fine = e.mods.isShiftDown();

    // Without Shift the bar's end jumps under the pointer; with it, nothing moves until a drag.
    if (fine)
        position = RetuneSpeed::positionOf (editor.displayMs);
    else
        attachment->setValueAsPartOfGesture (RetuneSpeed::roundedMs (RetuneSpeed::msAt (lastX), false));
}

void RetunerEditor::RetuneSlider::mouseDrag (const juce::MouseEvent& e)
{
    auto* attachment = editor.retuneAttachment.get();
    if (! dragging || attachment == nullptr)
        return;

    const float x = designX (e);
    const bool shift = e.mods.isShiftDown();

    if (shift && ! fine)
    {
        fine = true;
        position = RetuneSpeed::positionOf (editor.displayMs);
    }

    float ms;
    if (fine)
    {
        // The whole travel is 629 units; with Shift a pointer move covers a tenth of that.
        position = juce::jlimit (0.0f, 1.0f, position + (x - lastX) * (shift ? 0.1f : 1.0f) / (float) RetuneSpeed::travel);
        ms = RetuneSpeed::roundedMs (RetuneSpeed::msAtPosition (position), shift);
    }
    else
    {
        ms = RetuneSpeed::roundedMs (RetuneSpeed::msAt (x), false);
    }

    attachment->setValueAsPartOfGesture (ms);
    lastX = x;
}

void RetunerEditor::RetuneSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    dragging = false;
    if (auto* attachment = editor.retuneAttachment.get())
        attachment->endGesture();

    if (! getLocalBounds().toFloat().contains (e.position))
        editor.releaseReadout();
}

void RetunerEditor::RetuneSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* attachment = editor.retuneAttachment.get();
    if (attachment == nullptr)
        return;

    float delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        delta = -delta;
    if (juce::approximatelyEqual (delta, 0.0f))
        return;

    attachment->setValueAsCompleteGesture (RetuneSpeed::afterWheelStep (editor.displayMs, delta, e.mods.isShiftDown()));
    editor.lastInteraction = juce::Time::getMillisecondCounterHiRes();
    editor.startTimerIfIdle();
}
