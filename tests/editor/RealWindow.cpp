#include "RealWindow.h"

#include "MessageLoop.h"
#include "HostDisplay.h"

namespace
{
// Before main, so before any window of any test.
const bool xlibReady = (tolerateXErrors(), true);
} // namespace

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

