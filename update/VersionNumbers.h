#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Reads a version such as "v1.2.3-beta" as its leading numbers (1, 2, 3); stops at the first part that is not a plain number. */
std::vector<int> parseVersion (const juce::String& version);

/** Compares two versions number by number, a missing number counting as 0: -1 when a is older, 1 when newer, else 0. */
int compareVersions (const juce::String& a, const juce::String& b);

/** The display form "v" + major + "." + minor, plus "." + patch when it is not 0; text without numbers comes back trimmed. */
juce::String formatVersion (const juce::String& version);
