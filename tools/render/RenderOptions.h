#pragma once

#include <optional>
#include <string>
#include <vector>

/** What the command line asks for, checked and converted. Paths stay the bytes the user gave. */
struct RenderOptions
{
    int voiceType = 1;
    float retuneMs = 0.0f;
    int key = 0;
    int scale = 0;
    /** Allowed notes after key and scale, bit i = pitch class i; empty keeps the scale's notes. */
    std::optional<int> noteMask;
    /** The expression controls, in the processor's units: Hz, cents, percent, percent. */
    float referenceHz = 440.0f;
    float noteHoldCents = 0.0f;
    float amountPercent = 100.0f;
    float humanizePercent = 0.0f;
    /** A standard MIDI file whose notes are the targets over time, or empty. */
    std::string midiFile;
    /** What the MIDI file's notes do: 1 name the allowed notes, 2 the note itself (the default
        with a MIDI file); 0 without one. */
    int midiMode = 0;
    /** The shifting method: 0 "Shift", 1 "Preserve" (the formants stay); and how far "Preserve"
        moves the formants, in semitones. */
    int formant = 0;
    float formantShiftSemitones = 0.0f;
    int blockSize = 512;
    /** 16 or 24 for integer samples, 32 for float. */
    int bits = 32;
    std::string plot;
    /** Where the demo goes when no INPUT is given. */
    std::string demoFolder = ".";
    bool quiet = false;
    /** INPUT and OUTPUT, when given; with --out, every INPUT. */
    std::vector<std::string> files;

    /** With --out: the folder each INPUT is corrected into; empty for one INPUT. */
    std::string outFolder;
    /** With --out: how many inputs are corrected at once; 0 leaves it to the number of cores. */
    int jobs = 0;
    /** With --out: a plot beside each output. */
    bool plotEach = false;
    /** The options that set how a file is corrected, each as one "--name=value" argument in the
        order given, so a batch hands every input exactly the settings it was given. */
    std::vector<std::string> settings;
    /** Progress and the summary as lines for the batch that started this run (not in --help). */
    bool reportToParent = false;
};

/** The text --help prints. */
extern const char* const renderUsage;

/** Parses the command line. Throws RenderFailure with exit code 2 for anything it cannot
    follow, and with exit code 0 and the usage or the version as message for --help or --version. */
RenderOptions parseRenderOptions (int argc, const char* const* argv);

/** Pitch class of a note name in sharps or flats ("C#", "Db", "e", "B flat"), or -1. */
int pitchClassOfName (const std::string& name);
