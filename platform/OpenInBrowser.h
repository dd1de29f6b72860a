#pragma once

#include <juce_core/juce_core.h>

/** Opens an https:// or file:// address in the user's default browser (or PDF viewer). The
    address is escaped first, so it can only ever name a page, and the launch leaves no process
    behind for this one to wait for. Other schemes, and a failing launch, are ignored. Message
    thread. */
void openInBrowser (const juce::String& address);

/** The address exactly as openInBrowser hands it on: characters outside the URL set (and $ ` \ ")
    written as %XX escapes. */
juce::String escapeForLaunch (const juce::String& address);
