#pragma once

// Real X input and pixels for a window on the (virtual) display, through the desktop's own
// tools: xdotool sends real pointer events, ImageMagick's import reads back what the X server
// holds. The window can be anyone's, a plug-in's window embedded in a host's included.

#include <juce_gui_basics/juce_gui_basics.h>

/** The component's window as X knows it, as xdotool and import take it. */
inline juce::String windowId (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle()) : juce::String();
}

/** Runs a command and waits up to 10 s for it; true when it succeeded. */
inline bool runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return false;
    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

/** Runs xdotool with the arguments and waits for it; true when it succeeded. */
inline bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    return runTool (command);
}

/** Presses and releases a mouse button (1 left, 3 right) at a point of the component's window,
    given in its own coordinates, through real X events. */
inline bool clickAt (juce::Component& component, juce::Point<int> point, int button)
{
    return xdotool ({ "mousemove", "--window", windowId (component), juce::String (point.x), juce::String (point.y),
                      "click", juce::String (button) });
}

/** xdotool's arguments that move the pointer to a point of the component's window, followed
    by more (a press, a click, a wheel notch). */
inline juce::StringArray moveTo (juce::Component& component, juce::Point<float> p, const juce::StringArray& then = {})
{
    juce::StringArray arguments { "mousemove", "--window", windowId (component), juce::String (juce::roundToInt (p.x)),
                                  juce::String (juce::roundToInt (p.y)) };
    arguments.addArray (then);
    return arguments;
}

/** Real X key presses, 30 ms apart, into the window that has the keyboard focus. */
inline bool pressKeys (const juce::StringArray& keys)
{
    juce::StringArray arguments { "key", "--delay", "30" };
    arguments.addArray (keys);
    return xdotool (arguments);
}

/** The component's window as the X server holds it, child windows included, as ARGB. */
inline juce::Image grabWindow (juce::Component& component)
{
    const auto file = juce::File::createTempFile (".png");
    const bool grabbed = runTool ({ "import", "-window", windowId (component), "-depth", "8", "png:" + file.getFullPathName() });
    auto image = grabbed ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
    file.deleteFile();
    return image.isValid() ? image.convertedToFormat (juce::Image::ARGB) : image;
}
