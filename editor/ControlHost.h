#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ImageSet;
struct Look;

/**
    What a control of the window may ask of the window, and all it may ask.

    A control (the note keys, the retune-speed control, the selectors) owns its attachments, its
    display state, its hit areas and the layers it composes; the window composes the controls'
    layers in a fixed order into one picture of the design space, and the controls tell it where
    that picture is out of date. Message thread only.
*/
class ControlHost
{
public:
    virtual ~ControlHost() = default;

    /** The window, for the control's child components and its vertical-blank attachments. */
    virtual juce::Component& window() noexcept = 0;

    /** Re-composes a design rectangle after the control's displayed state changed there. */
    virtual void invalidateDesign (juce::Rectangle<int> designArea) = 0;

    /** Repaints the window over a design area, for what a control draws over the picture. */
    virtual void repaintDesign (juce::Rectangle<float> designArea, int marginPixels) = 0;

    /** Pixels per design unit at the window's current width. */
    virtual float scale() const noexcept = 0;

    /** Something of the control has begun to move: the window's timer ticks the controls until
        none is moving any more. */
    virtual void startMoving() = 0;

    /** The skin in use: dark or light, and its pictures. */
    virtual bool isDark() const noexcept = 0;
    virtual const ImageSet& pictures() const noexcept = 0;

    /** The composed picture of the whole design space, read by a list that slides out of it. */
    virtual const juce::Image& designPicture() const noexcept = 0;

    /** The window's fonts. */
    virtual const Look& look() const noexcept = 0;
};
