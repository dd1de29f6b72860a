#pragma once

#include <juce_core/juce_core.h>

/** The folder "VELOR" in the user's per-user settings folder: the local application-data folder
    on Windows (%LOCALAPPDATA%), $XDG_CONFIG_HOME (else ~/.config) on Linux. */
juce::File settingsFolder();

/** The file's text when it is a regular file of at most maxBytes (at most 1024), else empty.
    Never blocks on a pipe or device in the file's place and never reads more than that. */
juce::String readSmallRegularFile (const juce::File& file, int maxBytes);
