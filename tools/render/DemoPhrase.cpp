#include "DemoPhrase.h"

#include <cmath>
#include <cstdint>

namespace
{
struct Note
{
    int midiNote;
    double seconds;
    double centsOff; // how far the singer misses the note
};

// A small tune in C major. Some notes are sung well, some clearly sharp or flat.
const Note tune[] = {
    { 60, 0.55, -8 }, { 62, 0.45, 35 }, { 64, 0.70, -42 }, { 67, 0.55, 12 }, { 65, 0.45, 38 },
    { 64, 0.60, -25 }, { 62, 0.45, 45 }, { 60, 1.10, -27 }, { 57, 0.50, 20 }, { 59, 0.50, -40 }, { 60, 1.20, 28 },
};

constexpr double pi = 3.14159265358979323846;

/** Gain of a vowel-like spectral envelope at a frequency: three resonances of an "ah". */
double formantGain (double hz)
{
    const double formants[][3] = { { 730, 90, 1.0 }, { 1090, 110, 0.5 }, { 2440, 170, 0.25 } };
    double gain = 0.08;
    for (const auto& f : formants)
    {
        const double d = (hz - f[0]) / f[1];
        gain += f[2] / (1.0 + d * d);
    }
    return gain;
}
} // namespace

std::vector<float> makeDemoPhrase (double sampleRate)
{
    constexpr double gapSeconds = 0.06;
    constexpr double vibratoHz = 5.4, vibratoCents = 18;
    constexpr double glideSeconds = 0.06;
    constexpr int numHarmonics = 24;

    double totalSeconds = 0.3;
    for (const auto& n : tune)
        totalSeconds += n.seconds + gapSeconds;

    std::vector<float> out ((size_t) (totalSeconds * sampleRate), 0.0f);
    double phase = 0, previousMidi = tune[0].midiNote + tune[0].centsOff / 100.0;
    uint32_t noise = 12345;
    size_t at = (size_t) (0.15 * sampleRate);

    for (const auto& note : tune)
    {
        const double target = note.midiNote + note.centsOff / 100.0;
        const auto length = (size_t) (note.seconds * sampleRate);
        for (size_t i = 0; i < length && at + i < out.size(); ++i)
        {
            const double t = (double) i / sampleRate;
            // The voice slides in from the last note, drifts a little and gains vibrato as it holds.
            const double slide = t < glideSeconds ? (1.0 - t / glideSeconds) * (previousMidi - target) : 0.0;
            const double drift = 0.06 * std::sin (2 * pi * 0.7 * t + note.midiNote);
            const double vibrato = std::min (1.0, t / 0.25) * vibratoCents / 100.0 * std::sin (2 * pi * vibratoHz * t);
            const double hz = 440.0 * std::pow (2.0, (target + slide + drift + vibrato - 69.0) / 12.0);
            phase += 2 * pi * hz / sampleRate;

            double v = 0;
            for (int h = 1; h <= numHarmonics && h * hz < 0.45 * sampleRate; ++h)
                v += formantGain (h * hz) * std::sin (h * phase) / std::sqrt ((double) h);

            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double breath = ((double) noise / 4294967296.0 - 0.5) * 0.01;

            const double attack = std::min (1.0, t / 0.03);
            const double release = std::min (1.0, (note.seconds - t) / 0.05);
            out[at + i] = (float) (0.22 * attack * release * (v + breath));
        }
        at += length + (size_t) (gapSeconds * sampleRate);
        previousMidi = target;
    }
    return out;
}
