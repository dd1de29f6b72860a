#pragma once

#include <array>
#include <vector>

/** Pitch over time of a monophonic signal, for the renderer's summary and plot. Independent
    of the plug-in's own detector, so it judges the result rather than repeating it. */
struct PitchTrack
{
    double hopSeconds = 0;
    /** MIDI note number (69 = A 440 Hz) per hop, or a negative value where unvoiced. */
    std::vector<double> midiNotes;
};

/** Frames of 2048 samples at hops of 10 ms, a normalised difference function with
    parabolic refinement, 60 Hz to 1.1 kHz. */
PitchTrack trackPitch (const std::vector<float>& mono, double sampleRate);

/** Cents from the nearest allowed pitch class (element i = pitch class i), or a negative
    value when no pitch class is allowed. */
double centsFromNearestAllowed (double midiNote, const std::array<bool, 12>& allowed);

/** Median of |cents from the nearest allowed note| over the voiced hops; negative if none. */
double medianAbsoluteCents (const PitchTrack& track, const std::array<bool, 12>& allowed);
