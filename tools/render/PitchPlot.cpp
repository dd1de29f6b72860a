/*
 * Renders two pitch tracks as a PNG. The vertical note range comes from both tracks' voiced points
 * and any requested notes, widened by a semitone and a half on each side. The note grid, time
 * axis, note bars, the two pitch lines and the legend are then drawn in that order onto a fixed
 * 1600 by 720 image, so later layers cover earlier ones. The grid and the bars are shifted by the
 * reference pitch's distance from A 440, while the tracks are plotted as measured.
 */
#include "PitchPlot.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace
{
const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Only positive, voiced values count. With none at all the range falls back to 57..69, which the
// widening turns into 55.5..70.5.
void noteRange (const PitchTrack& a, const PitchTrack& b, double& lowest, double& highest)
{
    lowest = 1e9;
    highest = -1e9;
    for (const auto* track : { &a, &b })
        for (double n : track->midiNotes)
            if (n > 0)
            {
                lowest = std::min (lowest, n);
                highest = std::max (highest, n);
            }
    if (lowest > highest)
    {
        lowest = 57;
        highest = 69;
    }
    lowest = std::floor (lowest) - 1.5;
    highest = std::ceil (highest) + 1.5;
}
} // namespace

double timeLabelStep (double seconds, double pixels, double minPixels)
{
    // Returns the first step whose labels land at least minPixels apart, or the largest one if
    // none does. For example, 100 s over 1470 px with a 90 px minimum: a step of 5 gives 73.5 px
    // and 10 gives 147 px, so the result is 10.
    static const double steps[] = { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 18000, 36000 };
    for (double step : steps)
        if (step * pixels / seconds >= minPixels)
            return step;
    return steps[std::size (steps) - 1];
}

juce::String timeLabel (double t, double seconds)
{
    // The format depends on the whole axis length, not on t, so every label on one axis shares it.
    // For example, t = 3725 on a two-hour plot gives "1:02:05".
    const auto whole = (long long) std::llround (t);
    if (seconds < 60)
        return juce::String (whole) + " s";
    const auto twoDigits = [] (long long n) { return juce::String (n).paddedLeft ('0', 2); };
    if (seconds < 3600)
        return juce::String (whole / 60) + ":" + twoDigits (whole % 60);
    return juce::String (whole / 3600) + ":" + twoDigits (whole / 60 % 60) + ":" + twoDigits (whole % 60);
}

juce::MemoryBlock drawPitchPlot (const PitchTrack& input, const PitchTrack& output, double duration,
                                 const std::array<bool, 12>& allowed, const juce::String& title, double referenceHz,
                                 const std::vector<PlotNote>& notes)
{
    using namespace juce;
    constexpr int width = 1600, height = 720;
    // The plot area is 1470 by 600 px, with 90 px on the left for note names.
    const Rectangle<float> area (90, 60, width - 130, height - 120);

    const Colour background (0xff10161c), gridOff (0xff1e2830), gridOn (0xff34424e), text (0xffa4dff5);
    const Colour inputColour (0xfff0a040), outputColour (0xff35b8e8), noteColour (0xff7be08c);

    Image image (Image::RGB, width, height, true);
    Graphics g (image);
    g.fillAll (background);

    double lowest, highest;
    noteRange (input, output, lowest, highest);
    // A 432 Hz reference, for example, gives a shift of about -0.32 semitones.
    const double shift = std::log2 (referenceHz / 440.0) * 12.0;
    for (const auto& n : notes)
    {
        // The range is widened so every requested bar fits; a bar is still skipped below if its
        // centre falls outside.
        lowest = std::min (lowest, std::floor (n.note + shift) - 1.5);
        highest = std::max (highest, std::ceil (n.note + shift) + 1.5);
    }
    // At least one second, so xOf never divides by zero.
    const double seconds = std::max (1.0, duration);

    const auto xOf = [&] (double t) { return area.getX() + (float) (t / seconds) * area.getWidth(); };
    const auto yOf = [&] (double note) { return area.getBottom() - (float) ((note - lowest) / (highest - lowest)) * area.getHeight(); };

    // The note grid, moved with the reference: allowed notes bright and named, the others faint.
    g.setFont (15.0f);
    for (int note = (int) std::ceil (lowest - shift); note <= (int) std::floor (highest - shift); ++note)
    {
        // Wraps negative notes into 0..11. The octave label note / 12 - 1 names note 60 as C4.
        const int pitchClass = ((note % 12) + 12) % 12;
        const bool isAllowed = allowed[(size_t) pitchClass];
        const float y = yOf (note + shift);
        g.setColour (isAllowed ? gridOn : gridOff);
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
        if (isAllowed)
        {
            g.setColour (text);
            g.drawText (String (noteNames[pitchClass]) + String (note / 12 - 1), 10, (int) y - 9, 70, 18, Justification::centredRight);
        }
    }

    // Labels are up to 70 px wide ("1:23:45"); keep a gap between neighbours at any length.
    g.setColour (text.withAlpha (0.6f));
    const double step = timeLabelStep (seconds, area.getWidth(), 90.0);
    // The small tolerance keeps the final label at exactly `seconds` from being lost to rounding
    // in the repeated additions.
    for (double t = 0; t <= seconds + 1e-9; t += step)
    {
        const float x = xOf (t);
        g.drawVerticalLine ((int) x, area.getBottom(), area.getBottom() + 6);
        g.drawText (timeLabel (t, seconds), (int) x - 40, (int) area.getBottom() + 8, 80, 18, Justification::centred);
    }

    // The notes asked for, as bars a semitone high behind the pitch.
    for (const auto& n : notes)
    {
        const double centre = n.note + shift;
        if (centre < lowest || centre > highest)
            continue;
        const float top = yOf (centre + 0.5), bottom = yOf (centre - 0.5);
        g.setColour (noteColour.withAlpha (0.28f));
        // Bars are at least 2 px wide, so zero-length notes stay visible.
        g.fillRect (Rectangle<float>::leftTopRightBottom (xOf (n.start), top, std::max (xOf (n.end), xOf (n.start) + 2.0f), bottom));
    }

    const auto drawTrack = [&] (const PitchTrack& track, Colour colour, float thickness) {
        Path path;
        bool drawing = false;
        for (size_t i = 0; i < track.midiNotes.size(); ++i)
        {
            const double note = track.midiNotes[i];
            // Unvoiced or out-of-range points end the current sub-path, so gaps show as breaks
            // rather than as lines joining across them. Point i sits at i times the hop.
            if (note <= 0 || note < lowest || note > highest)
            {
                drawing = false;
                continue;
            }
            const Point<float> p (xOf ((double) i * track.hopSeconds), yOf (note));
            if (drawing)
                path.lineTo (p);
            else
                path.startNewSubPath (p);
            drawing = true;
        }
        g.setColour (colour);
        g.strokePath (path, PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::rounded));
    };
    drawTrack (input, inputColour.withAlpha (0.85f), 2.0f);
    drawTrack (output, outputColour, 2.6f);

    g.setColour (text);
    g.setFont (20.0f);
    // The title box is narrower when the MIDI legend entry is drawn, so the two do not overlap.
    g.drawText (title, 90, 14, width - (notes.empty() ? 400 : 520), 30, Justification::centredLeft);
    g.setFont (16.0f);
    g.setColour (inputColour);
    g.fillRect (width - 300, 26, 24, 4);
    g.drawText ("input", width - 268, 16, 80, 24, Justification::centredLeft);
    g.setColour (outputColour);
    g.fillRect (width - 180, 26, 24, 4);
    g.drawText ("corrected", width - 148, 16, 110, 24, Justification::centredLeft);
    if (! notes.empty())
    {
        g.setColour (noteColour);
        g.fillRect (width - 410, 22, 24, 12);
        g.drawText ("MIDI", width - 378, 16, 70, 24, Justification::centredLeft);
    }

    MemoryOutputStream png;
    // An encoding failure yields an empty block, not a partial image.
    if (! PNGImageFormat().writeImageToStream (image, png))
        return {};
    return png.getMemoryBlock();
}
