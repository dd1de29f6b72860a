/*
 * Maps the pointer on the strip to a retune speed and writes it through the control's attachment,
 * which may be absent, so each handler checks it first. A press begins the host gesture, and a
 * release or the destructor ends it. The readout is held when the pointer enters or presses. It is
 * let go when the pointer leaves, or at a release outside the strip.
 */
#include "RetuneSlider.h"

#include "DesignSpace.h"
#include "RetuneSpeed.h"
#include "RetuneSpeedControl.h"

RetuneSlider::RetuneSlider (RetuneSpeedControl& owner) : control (owner)
{
    setTitle ("Retune Speed");
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setWantsKeyboardFocus (false);
}

RetuneSlider::~RetuneSlider()
{
    if (dragging)
        if (auto* attachment = control.attachment())
            attachment->endGesture();
}

float RetuneSlider::designX (const juce::MouseEvent& e) const
{
    // For example, with the window half the design width, local x 10 on a strip at window x 800
    // gives (800 + 10) * 2 = 1620.
    return ((float) getX() + e.position.x) * (float) DesignSpace::width / (float) getParentWidth();
}

void RetuneSlider::mouseEnter (const juce::MouseEvent&)
{
    control.holdReadout();
}

void RetuneSlider::mouseExit (const juce::MouseEvent&)
{
    if (! dragging)
        control.releaseReadout();
}

void RetuneSlider::mouseDown (const juce::MouseEvent& e)
{
    auto* attachment = control.attachment();
    // A second press during a drag is ignored, so the gesture is never begun twice.
    if (dragging || ! e.mods.isLeftButtonDown() || attachment == nullptr)
        return;

    dragging = true;
    control.holdReadout();
    attachment->beginGesture();
    lastX = designX (e);
    fine = e.mods.isShiftDown();

    // Without Shift the bar's end jumps under the pointer; with it, nothing moves until a drag.
    if (fine)
        position = RetuneSpeed::positionOf (control.shownMs());
    else
        attachment->setValueAsPartOfGesture (RetuneSpeed::roundedMs (RetuneSpeed::msAt (lastX), false));
}

void RetuneSlider::mouseDrag (const juce::MouseEvent& e)
{
    auto* attachment = control.attachment();
    if (! dragging || attachment == nullptr)
        return;

    const float x = designX (e);
    const bool shift = e.mods.isShiftDown();

    // Fine turns on but never off: once Shift is released, the drag stays relative but moves at
    // the full rate.
    if (shift && ! fine)
    {
        fine = true;
        position = RetuneSpeed::positionOf (control.shownMs());
    }

    float ms;
    // For example, a 10-unit move with Shift held moves the position by 10 * 0.1 / 629, about
    // 0.0016.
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

void RetuneSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    dragging = false;
    if (auto* attachment = control.attachment())
        attachment->endGesture();

    // mouseExit left the readout alone during the drag, so a release outside the strip lets it go
    // here.
    if (! getLocalBounds().toFloat().contains (e.position))
        control.releaseReadout();
}

void RetuneSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* attachment = control.attachment();
    if (attachment == nullptr)
        return;

    // The larger axis wins, so a sideways wheel also steps the value.
    float delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        delta = -delta;
    if (juce::approximatelyEqual (delta, 0.0f))
        return;

    attachment->setValueAsCompleteGesture (RetuneSpeed::afterWheelStep (control.shownMs(), delta, e.mods.isShiftDown()));
    control.showReadoutAWhile();
}
