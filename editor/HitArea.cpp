/*
 * Calls onClick on a left-button press; other buttons are ignored.
 */
#include "HitArea.h"

HitArea::HitArea()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

void HitArea::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() && onClick != nullptr)
        onClick();
}
