#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** Pitch over time of a monophonic signal, for the renderer's summary and plot. */
struct PitchTrack
{
    double hopSeconds = 0;
    /** MIDI note number (69 = A 440 Hz) per hop, or a negative value where unvoiced. */
    std::vector<double> midiNotes;
};

/** Measures pitch while the audio streams past, at a coarse hop: a summary needs a few
    thousand points, not one every few milliseconds, so the cost stays a small fraction of the
    render's whatever the length. Independent of the plug-in's own detector, so it judges the
    result rather than repeating it: a cumulative-mean-normalised difference function on a
    decimated copy finds the period, refined with parabolic interpolation at the full rate (or
    at 40 kHz or more, interpolated, for lower rates), 60 Hz to 1.1 kHz. */
class PitchTracker
{
public:
    /** expectedFrames (-1 if unknown) sets the hop: 10 ms for short takes, longer for long ones. */
    PitchTracker (double sampleRate, int64_t expectedFrames);

    /** Takes the next samples of every channel; channels are averaged. */
    void push (const float* const* channels, int numChannels, int numSamples);

    /** The points so far. */
    const PitchTrack& getTrack() const { return track; }

    /** Points a track keeps at most; beyond that the hop doubles. */
    static constexpr size_t maxPoints = 4000;

private:
    double measure();
    void halveResolution();

    double sampleRate;
    int decimation, upsampling;
    int maxLag, minLag, window, frameLength;
    int margin; // samples kept before and after the frame for the interpolation kernel
    int64_t hopSamples;
    // The frame being gathered holds samples [frameStart, frameStart + filled); samples that
    // fall between frames are never looked at.
    std::vector<float> frame;
    int64_t frameStart = 0;
    int filled = 0;
    int64_t samplesSeen = 0;
    std::vector<float> decimated, upsampled, kernels;
    std::vector<double> difference;
    PitchTrack track;
};

/** Cents from the nearest allowed pitch class (element i = pitch class i), or a negative
    value when no pitch class is allowed. */
double centsFromNearestAllowed (double midiNote, const std::array<bool, 12>& allowed);

/** Median of |cents from the nearest allowed note| over the voiced hops; negative if none. The
    notes are tuned to referenceHz for A4. */
double medianAbsoluteCents (const PitchTrack& track, const std::array<bool, 12>& allowed, double referenceHz = 440.0);

/** A median distance as the summaries print it, "12.3 cents", or "n/a" when it is negative. */
std::string centsText (double cents);

/** How far a grid tuned to referenceHz for A4 lies above the usual one, in semitones. */
double semitonesFromA440 (double referenceHz);
