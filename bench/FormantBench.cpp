// How well each shifting method keeps the voice's formants, and what "Preserve" costs in
// tracking quality. Not a test: a table to read. Run with ./velor bench --formant.
//
//   formant_bench [--tones] [--speech FILE.wav]...   (--tones: the tone suite alone)
//
// 1. The vowel: a band-limited pulse train at eight pitches from 110 to 290 Hz through three
//    formant resonators (700, 1220 and 2600 Hz), moved by a fixed number of semitones. The
//    figure is the error, in dB RMS, of the output's harmonic amplitudes from 100 Hz to 5 kHz
//    against the known envelope, after removing the mean (gain-normalised).
// 2. Speech (a 16-bit mono WAV, e.g. from espeak-ng), not moved, corrected naturally (chromatic,
//    25 ms) and hard (C major, 0 ms): the share of the input's voiced frames that are still
//    voiced in the output, aligned by the method's reported latency. Voicing judge: a 30 ms frame
//    (10 ms hop) is voiced when its level is within 35 dB of the loudest frame's and its
//    normalised autocorrelation peaks at 0.6 or more for a lag between 2.5 and 14 ms.
// 3. The tone suite of the engine tests (detuned held notes, vibrato, glides): pitch accuracy,
//    settle time and wrong-note windows, measured by the tests' own pitch meter on output
//    aligned by each method's reported latency.
//
// A fixed shift of N semitones goes through the engine as an exact MIDI note N above or below
// the input's own note, with the reference pitch set so that the input lies exactly on a note.

#include "FormantVowel.h"
#include "PitchEngine.h"
#include "PitchMeter.h"
#include "TestSignals.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Mode = PitchEngine::FormantMode;
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;

const char* modeName (Mode mode) { return mode == Mode::shift ? "Shift" : "Preserve"; }

std::unique_ptr<PitchEngine> makeEngine (double sampleRate, Mode mode, double retuneMs, const std::array<bool, 12>& mask)
{
    auto engine = std::make_unique<PitchEngine>();
    engine->prepare (sampleRate, 512);
    engine->setChannelLayout (false, false);
    engine->setVoiceType (1);
    engine->setRetuneMs (retuneMs);
    engine->setNoteMask (mask);
    engine->setFormantMode (mode);
    engine->reset();
    return engine;
}

std::vector<float> run (PitchEngine& engine, std::vector<float> audio)
{
    for (size_t start = 0; start < audio.size(); start += 512)
        engine.process (audio.data() + start, nullptr, audio.data() + start, nullptr,
                        static_cast<int> (std::min<size_t> (512, audio.size() - start)));
    return audio;
}

/** The vowel at f0 moved by semitones (formants by formantSemitones in "Preserve"): the
    error against the envelope the method should keep (moved by the formant shift alone). */
double vowelError (Mode mode, double f0, int semitones, double formantSemitones = 0.0)
{
    // The input's own note, with the reference pitch that puts f0 exactly on it.
    const int note = static_cast<int> (std::floor (69.0 + 12.0 * std::log2 (f0 / 440.0) + 0.5));
    const double reference = f0 * std::pow (2.0, (69 - note) / 12.0);
    std::array<bool, 12> all;
    all.fill (true);
    auto engine = makeEngine (rate, mode, 0.0, all);
    engine->setReferencePitch (reference);
    engine->setExactNote (note + semitones);
    engine->setFormantShift (formantSemitones);

    constexpr double seconds = 2.0, measured = 1.0;
    const auto out = run (*engine, FormantVowel::make (f0, seconds, rate));
    const auto window = static_cast<size_t> (measured * rate);
    const double outHz = f0 * std::pow (2.0, semitones / 12.0);
    return FormantVowel::envelopeErrorDb (out.data() + out.size() - window, window, rate, outHz,
                                          std::pow (2.0, formantSemitones / 12.0));
}

void vowelTable()
{
    constexpr int shifts[] = { -12, -7, -3, -1, 1, 3, 7, 12 };
    double pitches[8];
    for (int i = 0; i < 8; ++i)
        pitches[i] = 110.0 * std::pow (290.0 / 110.0, i / 7.0);

    std::printf ("Vowel: harmonic amplitudes 100 Hz - 5 kHz against the envelope, dB RMS (gain-normalised)\n");
    std::printf ("%-9s %6s", "method", "shift");
    for (double p : pitches)
        std::printf (" %6.0f", p);
    std::printf ("   %6s\n", "mean");

    double means[2][8] {};
    for (Mode mode : { Mode::shift, Mode::preserve })
        for (int s = 0; s < 8; ++s)
        {
            std::printf ("%-9s %+6d", modeName (mode), shifts[s]);
            double sum = 0.0;
            for (double p : pitches)
            {
                const double e = vowelError (mode, p, shifts[s]);
                sum += e;
                std::printf (" %6.2f", e);
            }
            means[static_cast<int> (mode)][s] = sum / 8.0;
            std::printf ("   %6.2f\n", sum / 8.0);
            std::fflush (stdout);
        }

    std::printf ("\nPreserve / Shift (mean over the pitches):");
    for (int s = 0; s < 8; ++s)
        std::printf ("  %+d: %.2f", shifts[s], means[1][s] / means[0][s]);
    std::printf ("\n\nFormant shift in Preserve (pitch kept, then +7 semitones), error against the envelope moved by it:\n");
    std::printf ("%-9s %6s", "formant", "shift");
    for (double p : pitches)
        std::printf (" %6.0f", p);
    std::printf ("   %6s\n", "mean");
    for (double formant : { -12.0, -4.0, 4.0, 12.0 })
        for (int shift : { 0, 7 })
        {
            std::printf ("%+9.0f %+6d", formant, shift);
            double sum = 0.0;
            for (double p : pitches)
            {
                const double e = vowelError (Mode::preserve, p, shift, formant);
                sum += e;
                std::printf (" %6.2f", e);
            }
            std::printf ("   %6.2f\n", sum / 8.0);
            std::fflush (stdout);
        }
}

// ------------------------------------------------------------------------------------------
// Speech voicing.

/** A 16-bit PCM WAV's first channel and its rate; empty when it cannot be read. */
std::vector<float> readWav (const std::string& path, double& sampleRate)
{
    std::ifstream file (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    const auto u16 = [&] (size_t at) { return static_cast<unsigned> (static_cast<uint8_t> (bytes[at]) | static_cast<uint8_t> (bytes[at + 1]) << 8); };
    const auto u32 = [&] (size_t at) { return u16 (at) | u16 (at + 2) << 16; };
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return {};
    unsigned channels = 0, bits = 0;
    std::vector<float> out;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const unsigned size = u32 (at + 4);
        const size_t body = at + 8;
        // espeak-ng streams its WAV and leaves the data chunk's size at its largest.
        const size_t available = std::min<size_t> (size, bytes.size() - body);
        if (std::memcmp (bytes.data() + at, "fmt ", 4) == 0 && available >= 16)
        {
            channels = u16 (body + 2);
            sampleRate = u32 (body + 4);
            bits = u16 (body + 14);
        }
        else if (std::memcmp (bytes.data() + at, "data", 4) == 0 && channels > 0 && bits == 16)
        {
            for (size_t i = body; i + 2 * channels <= body + available; i += 2 * channels)
                out.push_back (static_cast<float> (static_cast<int16_t> (u16 (i))) / 32768.0f);
            return out;
        }
        at = body + size + (size & 1u);
    }
    return {};
}

/** Per 10 ms frame: voiced by the judge described at the top. */
std::vector<bool> voicedFrames (const std::vector<float>& x, double sampleRate)
{
    const auto frame = static_cast<size_t> (0.03 * sampleRate), hop = static_cast<size_t> (0.01 * sampleRate);
    const auto minLag = static_cast<size_t> (0.0025 * sampleRate), maxLag = static_cast<size_t> (0.014 * sampleRate);
    std::vector<double> energy;
    for (size_t start = 0; start + frame + maxLag <= x.size(); start += hop)
    {
        double e = 0.0;
        for (size_t i = 0; i < frame; ++i)
            e += double (x[start + i]) * x[start + i];
        energy.push_back (e);
    }
    const double loudest = energy.empty() ? 0.0 : *std::max_element (energy.begin(), energy.end());

    std::vector<bool> voiced (energy.size(), false);
    for (size_t f = 0; f < energy.size(); ++f)
    {
        if (! (energy[f] > loudest * std::pow (10.0, -3.5)))
            continue;
        const float* s = x.data() + f * hop;
        double best = 0.0;
        for (size_t lag = minLag; lag <= maxLag; ++lag)
        {
            double xy = 0.0, yy = 0.0;
            for (size_t i = 0; i < frame; ++i)
            {
                xy += double (s[i]) * s[i + lag];
                yy += double (s[i + lag]) * s[i + lag];
            }
            if (yy > 0.0)
                best = std::max (best, xy / std::sqrt (energy[f] * yy));
        }
        voiced[f] = best >= 0.6;
    }
    return voiced;
}

void speechVoicing (const std::string& path)
{
    double sampleRate = 0.0;
    auto speech = readWav (path, sampleRate);
    if (speech.empty() || ! (sampleRate > 0.0))
    {
        std::printf ("\nSpeech: cannot read %s (a 16-bit WAV); skipped.\n", path.c_str());
        return;
    }
    // Half a second of silence after it, so every method's delay lets the end out.
    speech.resize (speech.size() + static_cast<size_t> (sampleRate / 2), 0.0f);
    const auto inVoiced = voicedFrames (speech, sampleRate);
    std::array<bool, 12> cMajor {};
    for (int pc : { 0, 2, 4, 5, 7, 9, 11 })
        cMajor[static_cast<size_t> (pc)] = true;

    std::array<bool, 12> none {}, chromatic;
    chromatic.fill (true);
    struct Correction
    {
        const char* name;
        std::array<bool, 12> mask;
        double retuneMs;
    };
    // No allowed note leaves the voice where it is while the pitch is tracked (the grains still
    // rebuild it); a hard correction to a scale makes steps that no 30 ms frame spans cleanly.
    const Correction corrections[] = { { "not moved", none, 0.0 }, { "chromatic, 25 ms", chromatic, 25.0 },
                                       { "C major, 0 ms", cMajor, 0.0 } };

    std::printf ("\nSpeech (%s, %.1f s at %.0f Hz): %zu voiced frames in the input\n", path.c_str(),
                 static_cast<double> (speech.size()) / sampleRate, sampleRate,
                 static_cast<size_t> (std::count (inVoiced.begin(), inVoiced.end(), true)));
    for (const auto& correction : corrections)
        for (Mode mode : { Mode::shift, Mode::preserve })
        for (double formant : { 0.0, 4.0 })
        {
            if (mode == Mode::shift && formant != 0.0)
                continue;
            auto engine = makeEngine (sampleRate, mode, correction.retuneMs, correction.mask);
            engine->setFormantShift (formant);
            auto out = run (*engine, speech);
            out.erase (out.begin(), out.begin() + engine->getLatencySamples());
            const auto outVoiced = voicedFrames (out, sampleRate);
            size_t kept = 0, total = 0;
            for (size_t f = 0; f < std::min (inVoiced.size(), outVoiced.size()); ++f)
                if (inVoiced[f])
                {
                    ++total;
                    kept += outVoiced[f] ? 1u : 0u;
                }
            std::printf ("  %-17s %-9s formant %+2.0f: %5.1f %% of the voiced frames still voiced (%zu of %zu)\n",
                         correction.name, modeName (mode), formant, 100.0 * static_cast<double> (kept) / static_cast<double> (total),
                         kept, total);
        }
}

// ------------------------------------------------------------------------------------------
// The tone suite.

struct ToneFigures
{
    double worstCents = 0.0;     // largest error of a held note's corrected pitch
    double meanSettleMs = 0.0;   // from the input's start until the output stays within 5 cents
    double worstSettleMs = 0.0;
    int wrongNoteWindows = 0;    // 20 ms windows whose pitch lies nearer another allowed note
    int windows = 0;
};

/** Pitch in Hz of x over [from, from + count) by the tests' meter; 0 when there is none. */
double pitchAt (const std::vector<float>& x, size_t from, size_t count, double sampleRate, double nearHz)
{
    if (from + count > x.size())
        return 0.0;
    return PitchMeter::frequencyHz (x.data() + from, count, sampleRate, nearHz / 1.6, nearHz * 1.6);
}

ToneFigures toneSuite (Mode mode)
{
    using namespace TestSignals;
    ToneFigures figures;
    int settled = 0;

    // Held notes, detuned from a C major note, at the rates of the engine tests.
    struct Held
    {
        double sampleRate;
        int pitchClass, octave;
        double cents;
    };
    constexpr Held held[] = { { 44100.0, 4, 4, -30.0 }, { 48000.0, 9, 3, 45.0 }, { 44100.0, 9, 2, -45.0 },
                              { 96000.0, 9, 4, 30.0 },  { 192000.0, 0, 4, -30.0 }, { 88200.0, 7, 3, 40.0 },
                              { 48000.0, 2, 3, -20.0 }, { 48000.0, 11, 3, 35.0 } };
    for (const auto& h : held)
    {
        const double target = noteHz (h.pitchClass, h.octave);
        auto engine = makeEngine (h.sampleRate, mode, 0.0, { true, false, true, false, true, true, false, true, false, true, false, true });
        auto out = run (*engine, voice (h.sampleRate, detune (target, h.cents), 1.5));
        out.erase (out.begin(), out.begin() + engine->getLatencySamples());

        const auto window = static_cast<size_t> (0.4 * h.sampleRate);
        const double cents = centsBetween (pitchAt (out, out.size() - window, window, h.sampleRate, target), target);
        if (std::getenv ("FORMANT_BENCH_DETAIL") != nullptr)
            std::printf ("  %s %.0f Hz %.1f Hz %+.0f cents: %+.3f\n", modeName (mode), h.sampleRate, target, h.cents, cents);
        figures.worstCents = std::max (figures.worstCents, std::abs (cents));

        // Settling: windows of 20 ms (or the meter's least, two and a bit periods of its lowest
        // frequency) every 5 ms; the first after which every window is within 5 cents.
        const double windowSeconds = std::max (0.02, 2.2 * 1.6 / target);
        const auto w = static_cast<size_t> (windowSeconds * h.sampleRate), hop = static_cast<size_t> (0.005 * h.sampleRate);
        double settle = -1.0;
        for (size_t from = 0; from + w <= out.size(); from += hop)
        {
            const double hz = pitchAt (out, from, w, h.sampleRate, target);
            const bool onTarget = hz > 0.0 && std::abs (centsBetween (hz, target)) <= 5.0;
            if (! onTarget)
                settle = -1.0;
            else if (settle < 0.0)
                settle = 1000.0 * static_cast<double> (from + w) / h.sampleRate;
        }
        if (settle >= 0.0)
        {
            figures.meanSettleMs += settle;
            figures.worstSettleMs = std::max (figures.worstSettleMs, settle);
            ++settled;
        }
        else
        {
            figures.worstSettleMs = 1e9;
        }
    }
    figures.meanSettleMs /= std::max (1, settled);

    // Vibrato and glides at 48 kHz, corrected at 0 ms: every window's pitch should sit on the
    // allowed note nearest the input's pitch at that moment.
    struct Moving
    {
        std::vector<float> audio;
        std::function<double (double)> inputHz;
    };
    const double r = 48000.0;
    std::vector<Moving> moving;
    moving.push_back ({ vibrato (r, 196.0, 40.0, 5.5, 1.5), [] (double t) { return detune (196.0, 40.0 * std::sin (2.0 * pi * 5.5 * t)); } });
    moving.push_back ({ vibrato (r, 262.0, 30.0, 6.0, 1.5), [] (double t) { return detune (262.0, 30.0 * std::sin (2.0 * pi * 6.0 * t)); } });
    moving.push_back ({ glide (r, 300.0, 150.0, 1.5), [] (double t) { return 300.0 * std::pow (0.5, t / 1.5); } });
    moving.push_back ({ glide (r, 140.0, 280.0, 1.5), [] (double t) { return 140.0 * std::pow (2.0, t / 1.5); } });
    const std::array<bool, 12> cMajor { true, false, true, false, true, true, false, true, false, true, false, true };
    const auto nearestAllowedHz = [&] (double hz)
    {
        const double midi = 69.0 + 12.0 * std::log2 (hz / 440.0);
        double best = 0.0, bestDistance = 1e9;
        for (int m = static_cast<int> (midi) - 3; m <= static_cast<int> (midi) + 3; ++m)
            if (cMajor[static_cast<size_t> (((m % 12) + 12) % 12)] && std::abs (m - midi) < bestDistance)
            {
                bestDistance = std::abs (m - midi);
                best = 440.0 * std::pow (2.0, (m - 69) / 12.0);
            }
        return best;
    };
    for (auto& m : moving)
    {
        auto engine = makeEngine (r, mode, 0.0, cMajor);
        auto out = run (*engine, m.audio);
        out.erase (out.begin(), out.begin() + engine->getLatencySamples());
        const auto w = static_cast<size_t> (0.02 * r);
        for (size_t from = static_cast<size_t> (0.2 * r); from + w <= out.size(); from += w)
        {
            const double t = (static_cast<double> (from) + 0.5 * static_cast<double> (w)) / r;
            const double expected = nearestAllowedHz (m.inputHz (t));
            // Near a decision point the input itself is between notes: not counted.
            if (std::abs (centsBetween (m.inputHz (t), expected)) > 40.0)
                continue;
            const double hz = pitchAt (out, from, w, r, expected);
            ++figures.windows;
            if (! (hz > 0.0) || nearestAllowedHz (hz) != expected)
                ++figures.wrongNoteWindows;
        }
    }
    return figures;
}

void toneTable()
{
    std::printf ("\nTone suite (output aligned by each method's reported latency):\n");
    std::printf ("%-9s %14s %16s %16s %18s\n", "method", "worst cents", "mean settle ms", "worst settle ms", "wrong-note windows");
    for (Mode mode : { Mode::shift, Mode::preserve })
    {
        const auto f = toneSuite (mode);
        std::printf ("%-9s %14.2f %16.1f %16.1f %11d of %d\n", modeName (mode), f.worstCents, f.meanSettleMs, f.worstSettleMs,
                     f.wrongNoteWindows, f.windows);
        std::fflush (stdout);
    }
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> speech;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], "--speech") == 0)
            speech.push_back (argv[i + 1]);

    const bool tonesOnly = argc > 1 && std::strcmp (argv[1], "--tones") == 0;
    if (! tonesOnly)
        vowelTable();
    for (const auto& path : speech)
        speechVoicing (path);
    toneTable();
    return 0;
}
