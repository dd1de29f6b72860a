#pragma once

#include "PitchTrack.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** A note the plot shows as a bar behind the pitch: a MIDI note number from start to end, s. */
struct PlotNote
{
    double start, end;
    int note;
};

/** Draws the pitch of input and output over `seconds` of audio against the allowed notes, tuned
    to referenceHz for A4, with the given notes as bars behind them, and returns the picture as
    PNG bytes (empty if it could not be encoded). */
juce::MemoryBlock drawPitchPlot (const PitchTrack& input, const PitchTrack& output, double seconds,
                                 const std::array<bool, 12>& allowed, const juce::String& title,
                                 double referenceHz = 440.0, const std::vector<PlotNote>& notes = {});

/** The spacing of the time axis's labels for a plot of `seconds` over `pixels`: a round step
    (1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1 h...) leaving at least minPixels between
    labels. */
double timeLabelStep (double seconds, double pixels, double minPixels);

/** A time axis label: "12 s" below a minute of audio, else "m:ss", or "h:mm:ss" from an hour. */
juce::String timeLabel (double t, double seconds);
