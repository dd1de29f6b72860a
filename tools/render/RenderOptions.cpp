#include "RenderOptions.h"

#include "RenderFailure.h"

#include <CLI/CLI.hpp>

#include <cmath>

const char* const renderUsage = R"(usage: velor-render [options] [INPUT [OUTPUT]]

Pitch-corrects INPUT (WAV, RF64, AIFF or FLAC, recognised by content; mono or stereo;
8 to 192 kHz) with VELOR and writes OUTPUT as WAV (default: INPUT's name with -velor.wav).
Nothing is written unless everything succeeds, and an existing OUTPUT is replaced only then.
Without INPUT it renders a built-in sung demo phrase and writes velor-demo.wav,
velor-demo-velor.wav and a plot velor-demo-velor.png into the demo folder.

options (defaults are the plug-in's):
  --voice soprano|alto-tenor|baritone-bass|instrument   pitch band to look in (alto-tenor)
  --retune MS       retune time, 0 to 100 ms in steps of 0.1; 0 snaps at once (0)
  --key NAME        C, C#, Db, D, ... B, in sharps or flats (C)
  --scale major|minor|chromatic                         (major)
  --notes LIST      allowed notes after key and scale, e.g. C,D,E,G,A, or none
  --block N         host block size in samples, 1 to 65536 (512)
  --bits 16|24|32   output sample format; 32 is float (32)
  --plot FILE.png   draw input and output pitch against the allowed notes
  --demo-folder DIR where the demo goes without INPUT (the current folder)
  --quiet           print nothing but errors and warnings
  --help            show this text
)";

namespace
{
RenderFailure invalid (const std::string& option, const std::string& value, const std::string& expected)
{
    return { "invalid value " + shown (value) + " for " + option + ": expected " + expected, 2 };
}

std::string lowerCase (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return text;
}

std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t") - first + 1);
}

std::optional<int> choiceIndex (const std::string& value, std::initializer_list<const char*> names)
{
    int index = 0;
    for (auto* name : names)
    {
        if (lowerCase (value) == name)
            return index;
        ++index;
    }
    return std::nullopt;
}

/** A whole number written in decimal digits only: no sign, no spaces, no other base. */
std::optional<long> wholeNumber (const std::string& text, long lowest, long highest)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of ("0123456789") != std::string::npos)
        return std::nullopt;
    const long value = std::stol (text);
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

/** Milliseconds as digits with at most one decimal after the point, 0 to 100. */
std::optional<float> retuneTime (const std::string& text)
{
    const auto point = text.find ('.');
    const auto whole = text.substr (0, point);
    const auto fraction = point == std::string::npos ? std::string() : text.substr (point + 1);
    const bool digitsOnly = whole.find_first_not_of ("0123456789") == std::string::npos
                            && fraction.find_first_not_of ("0123456789") == std::string::npos;
    if (! digitsOnly || whole.empty() || whole.size() > 3 || (point != std::string::npos && fraction.size() != 1))
        return std::nullopt;
    const float ms = (float) std::stoi (whole) + (fraction.empty() ? 0.0f : (float) (fraction[0] - '0') / 10.0f);
    if (ms > 100.0f)
        return std::nullopt;
    return ms;
}
} // namespace

int pitchClassOfName (const std::string& name)
{
    const auto text = lowerCase (trimmed (name));
    if (text.empty())
        return -1;
    const std::string letters ("c d ef g a b");
    const auto base = letters.find (text[0]);
    if (base == std::string::npos || text[0] == ' ')
        return -1;
    const auto accidental = trimmed (text.substr (1));
    if (accidental.empty())
        return (int) base;
    if (accidental == "#" || accidental == "sharp")
        return ((int) base + 1) % 12;
    if (accidental == "b" || accidental == "flat")
        return ((int) base + 11) % 12;
    return -1;
}

RenderOptions parseRenderOptions (int argc, const char* const* argv)
{
    CLI::App app ("velor-render", "velor-render");
    app.set_help_flag ("-h,--help");

    // Values are taken as text and converted below, so every number is checked whole.
    std::string voice, retune, key, scale, notes, block, bits;
    RenderOptions options;
    app.add_option ("--voice", voice);
    app.add_option ("--retune", retune);
    app.add_option ("--key", key);
    app.add_option ("--scale", scale);
    app.add_option ("--notes", notes);
    app.add_option ("--block", block);
    app.add_option ("--bits", bits);
    app.add_option ("--plot", options.plot);
    app.add_option ("--demo-folder", options.demoFolder);
    app.add_flag ("-q,--quiet", options.quiet);
    app.add_option ("files", options.files);

    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        throw RenderFailure { renderUsage, 0 };
    }
    catch (const CLI::ParseError& error)
    {
        throw RenderFailure { escaped (error.what()) + " (see --help)", 2 };
    }

    if (app.count ("--voice"))
    {
        const auto index = choiceIndex (voice, { "soprano", "alto-tenor", "baritone-bass", "instrument" });
        if (! index)
            throw invalid ("--voice", voice, "soprano, alto-tenor, baritone-bass or instrument");
        options.voiceType = *index;
    }
    if (app.count ("--retune"))
    {
        const auto ms = retuneTime (retune);
        if (! ms)
            throw invalid ("--retune", retune, "a number of ms from 0 to 100 with at most one decimal");
        options.retuneMs = *ms;
    }
    if (app.count ("--key"))
    {
        const int pitchClass = pitchClassOfName (key);
        if (pitchClass < 0)
            throw invalid ("--key", key, "a note name such as C, F#, Bb");
        options.key = pitchClass;
    }
    if (app.count ("--scale"))
    {
        const auto index = choiceIndex (scale, { "major", "minor", "chromatic" });
        if (! index)
            throw invalid ("--scale", scale, "major, minor or chromatic");
        options.scale = *index;
    }
    if (app.count ("--notes"))
    {
        int mask = 0;
        if (lowerCase (trimmed (notes)) != "none")
        {
            const auto expected = "note names separated by commas, e.g. C,D,E,G,A, or none";
            if (trimmed (notes).empty())
                throw invalid ("--notes", notes, expected);
            size_t start = 0;
            for (;;)
            {
                const auto comma = notes.find (',', start);
                const int pitchClass = pitchClassOfName (notes.substr (start, comma - start));
                if (pitchClass < 0)
                    throw invalid ("--notes", notes, expected);
                mask |= 1 << pitchClass;
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
        options.noteMask = mask;
    }
    if (app.count ("--block"))
    {
        const auto n = wholeNumber (block, 1, 65536);
        if (! n)
            throw invalid ("--block", block, "a whole number of samples from 1 to 65536");
        options.blockSize = (int) *n;
    }
    if (app.count ("--bits"))
    {
        if (bits != "16" && bits != "24" && bits != "32")
            throw invalid ("--bits", bits, "16, 24 or 32");
        options.bits = std::stoi (bits);
    }
    if (app.count ("--plot"))
    {
        const auto& plot = options.plot;
        if (plot.size() < 5 || lowerCase (plot.substr (plot.size() - 4)) != ".png" || plot.back() == '/')
            throw invalid ("--plot", plot, "a file name ending in .png");
    }
    if (app.count ("--demo-folder") && options.demoFolder.empty())
        throw invalid ("--demo-folder", options.demoFolder, "a folder");
    if (options.files.size() > 2)
        throw RenderFailure { "too many file names: give at most INPUT and OUTPUT (see --help)", 2 };
    for (const auto& file : options.files)
        if (file.empty())
            throw RenderFailure { "a file name is empty (see --help)", 2 };
    return options;
}
