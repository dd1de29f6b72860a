#pragma once

// A stand-in for the desktop's "xdg-open", put first on PATH for the life of the object. The
// plug-in's browser launch runs it like the real one; it only writes down the address it was
// asked to open, so a test can see exactly what would have reached the browser.

#include "MessageLoop.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

class BrowserStandIn
{
public:
    BrowserStandIn()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("velor-browser-", "", false))
    {
        folder.createDirectory();
        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log().getFullPathName() + "'\n", false, false, "\n");
        script.setExecutePermission (true);

        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~BrowserStandIn()
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** Every address opened so far, in order. */
    juce::StringArray opened() const
    {
        juce::StringArray lines;
        lines.addLines (log().loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** Waits until at least count addresses have been opened (the launch runs in a child
        process); true when they were. */
    bool waitForOpened (int count, int timeoutMs = 5000) const
    {
        return runMessageLoopUntil ([&] { return opened().size() >= count; }, timeoutMs);
    }

private:
    juce::File log() const { return folder.getChildFile ("opened.txt"); }

    const juce::File folder;
    juce::String oldPath;
};
