#pragma once

#include "PitchTrack.h"

#include <juce_core/juce_core.h>

#include <array>

/** Draws the pitch of input and output over time against the allowed notes and writes a PNG.
    Returns false when the file cannot be written. */
bool writePitchPlot (const juce::File& png, const PitchTrack& input, const PitchTrack& output,
                     const std::array<bool, 12>& allowed, const juce::String& title);
