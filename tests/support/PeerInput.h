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
        presses never make a double click); keys such as Shift may be held. */
    void press (juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        time += 500;
        send (p, keys.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    /** Moves the pointer with the left button (and any keys) held. */
    void drag (juce::Point<float> p, juce::ModifierKeys keys = {}) { send (p, keys.withFlags (juce::ModifierKeys::leftButtonModifier)); }

    /** Lets time pass before the next event, as a slow hand does (the events carry their time). */
    void hold (int milliseconds) { time += milliseconds; }

    /** Releases the left button at a point. */
    void release (juce::Point<float> p) { send (p, {}); }

    /** Turns the wheel over a point (deltaY > 0 is up, away from the user), with keys such as
        Shift held as the framework sees them. */
    void wheel (juce::Point<float> p, float deltaY, juce::ModifierKeys keys = {})
    {
        time += 10;
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        const KeysHeld held (keys);
        if (auto* peer = window.getPeer())
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, time, details);
    }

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

        const KeysHeld held (buttons);
        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    time);
    }

    /** The framework reads the keys held during a mouse event from its record of the keyboard,
        which the window system's events keep up to date; this sets it for one event. */
    struct KeysHeld
    {
        explicit KeysHeld (juce::ModifierKeys keys) : before (juce::ModifierKeys::currentModifiers)
        {
            juce::ModifierKeys::currentModifiers = keys;
        }
        ~KeysHeld() { juce::ModifierKeys::currentModifiers = before; }
        const juce::ModifierKeys before;
    };

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
};
