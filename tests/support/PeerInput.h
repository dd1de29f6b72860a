#pragma once

// Mouse input delivered to a window the way the window system does: through the window's peer,
// so the framework finds the component under the pointer, tracks hover and drags, and calls
// the handlers itself.

#include <juce_gui_basics/juce_gui_basics.h>

class PeerInput
{
public:
    /** Drives the given window, which must be on the desktop. */
    explicit PeerInput (juce::Component& windowToDrive) : window (windowToDrive) {}

    /** Moves the pointer (no button held) to a point in the window's own coordinates. */
    void move (juce::Point<float> p) { send (p, {}); }

    /** Presses the left button at a point, half a second after the last event (so that two
        presses never make a double click). */
    void press (juce::Point<float> p)
    {
        time += 500;
        send (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    }

    /** Moves the pointer with the left button held. */
    void drag (juce::Point<float> p) { send (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)); }

    /** Lets time pass before the next event, as a slow hand does (the events carry their time). */
    void hold (int milliseconds) { time += milliseconds; }

    /** Releases the left button at a point. */
    void release (juce::Point<float> p) { send (p, {}); }

    /** Moves there, presses and releases. */
    void click (juce::Point<float> p)
    {
        move (p);
        press (p);
        release (p);
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys buttons)
    {
        // A quick hand: the framework takes a press held over 300 ms for a long press.
        time += 10;

        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time);
    }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
};
