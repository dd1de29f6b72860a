#include "RealWindow.h"

#include "MessageLoop.h"
#include "HostDisplay.h"

namespace
{
// Before main, so before any window of any test.
const bool xlibReady = (tolerateXErrors(), true);

bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return false;
    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}
} // namespace

juce::String windowId (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle()) : juce::String();
}

bool showOnDisplay (WatchedEditor& editor, juce::Point<int> position)
{
    editor.setTopLeftPosition (position);
    editor.addToDesktop (0);
    editor.setVisible (true);
    const int paintsBefore = editor.paints;
    if (! runMessageLoopUntil ([&] { return editor.paints > paintsBefore; }, 2000))
        return false;

    // The framework's first repaint of a new window brings one more full paint with it; have
    // it now. Settled: 300 ms without a paint (and the pixels have reached the server by then).
    editor.repaint (0, 0, 1, 1);
    for (int seen = -1, rounds = 0; seen != editor.paints && rounds < 10; ++rounds)
    {
        seen = editor.paints;
        pumpMessages (300);
    }
    return true;
}

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    return run (command);
}

bool clickAt (juce::Component& component, juce::Point<int> point, int button)
{
    return xdotool ({ "mousemove", "--window", windowId (component), juce::String (point.x), juce::String (point.y),
                      "click", juce::String (button) });
}

juce::Image grabWindow (juce::Component& component)
{
    const auto file = juce::File::createTempFile (".png");
    const bool grabbed = run ({ "import", "-window", windowId (component), "-depth", "8", "png:" + file.getFullPathName() });
    auto image = grabbed ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
    file.deleteFile();
    return image.isValid() ? image.convertedToFormat (juce::Image::ARGB) : image;
}
