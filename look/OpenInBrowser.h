#pragma once

#include <juce_core/juce_core.h>

/** Opens an https:// or file:// address in the user's default browser (or PDF viewer) through
    the framework's launcher. Characters that the launcher's shell would act on are escaped
    first, so an address can only ever name a page. Other schemes, and a failing launch, are
    ignored. Message thread. */
void openInBrowser (const juce::String& address);

/** The address exactly as openInBrowser hands it on: characters outside the URL set and those
    with a meaning to a shell between double quotes ($ ` \ ") written as %XX escapes. */
juce::String escapeForLaunch (const juce::String& address);
