/*
 * Turns the command line into a checked RenderOptions. CLI11 first collects every valued option as
 * raw text; then a table of ValueOption entries converts and range-checks each given value, and
 * the rules that tie options together come last. Before parsing, when --out appears before any
 * "--", a bare --plot is rewritten to a hidden flag so that it takes no file name. Every refusal
 * is thrown as a RenderFailure with exit code 2, while --help and --version are thrown with exit
 * code 0 and their text as the message. The values that decide how a file is corrected are also
 * kept as "--name=value" strings for a batch to pass on.
 */
#include "RenderOptions.h"

#include "RenderFailure.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <iterator>
#include <optional>

// Printed as it stands for --help, carried by a RenderFailure with exit code 0.
const char* const renderUsage = R"(usage: velor-render [options] [INPUT [OUTPUT]]
       velor-render [options] INPUT... --out FOLDER

Pitch-corrects INPUT (WAV, RF64, AIFF or FLAC, recognised by content; mono or stereo;
8 to 192 kHz) with VELOR and writes OUTPUT as WAV (default: INPUT's name with -velor.wav).
Nothing is written unless everything succeeds, and an existing OUTPUT is replaced only then.
With --out it corrects every INPUT into FOLDER under its own name with -velor.wav, several
at once, each with the same settings, and ends with a line per file: an INPUT that fails
writes nothing and the others go on.
Without INPUT it renders a built-in sung demo phrase and writes velor-demo.wav,
velor-demo-velor.wav and a plot velor-demo-velor.png into the demo folder.

options (defaults are the plug-in's):
  --voice soprano|alto-tenor|baritone-bass|instrument   pitch band to look in (alto-tenor)
  --retune MS       retune time, 0 to 100 ms in steps of 0.1; 0 snaps at once (0)
  --key NAME        C, C#, Db, D, ... B, in sharps or flats (C)
  --scale major|minor|chromatic                         (major)
  --notes LIST      allowed notes after key and scale, e.g. C,D,E,G,A, or none
  --a4 HZ           reference pitch of A4, 400 to 480 Hz in steps of 0.1 (440)
  --hold CENTS      note hold: once a note is targeted, the decision points towards its
                    neighbours move this far away from it, 0 to 50 cents (0)
  --amount PCT      how much of the way to the note the voice is moved, 0 to 100 % (100)
  --humanize PCT    lets sustained notes keep their vibrato and drift, 0 to 100 % (0)
  --midi FILE.mid   a standard MIDI file (type 0 or 1) whose notes are the targets over time
  --midi-mode allowed|exact   the held notes are the allowed notes, or the note itself (exact)
  --formant shift|preserve    the formants move with the pitch, or stay where they are
                    (shift); preserve looks one period of the voice's lowest note ahead
  --formant-shift ST
                    with --formant preserve: moves the formants on their own, -12 to 12
                    semitones in steps of 0.1 (0)
  --block N         host block size in samples, 1 to 65536 (512)
  --bits 16|24|32   output sample format; 32 is float (32)
  --plot FILE.png   draw input and output pitch against the allowed notes
  --out FOLDER      correct every INPUT into FOLDER, an existing folder, as NAME-velor.wav
  --jobs N          with --out: how many inputs are corrected at once, 1 to 256 (one per core)
  --plot            with --out: draw each input's plot into FOLDER as NAME-velor.png
  --demo-folder DIR
                    where the demo goes without INPUT (the current folder)
  --quiet           print nothing but errors and warnings (with --out: no progress either)
  --help            show this text
  --version         show the version

exit status: 0 done; 1 a file could not be read or written (with --out: any INPUT failed);
2 a command line it cannot follow, or --out inputs that would overwrite each other or an INPUT.
)";

namespace
{
RenderFailure invalid (const std::string& option, const std::string& value, const std::string& expected)
{
    // The value is shown escaped and in quotes because it is the user's own bytes and may hold
    // control characters.
    return { "invalid value " + shown (value) + " for " + option + ": expected " + expected, 2 };
}

std::string lowerCase (std::string text)
{
    // Only ASCII letters change, so bytes of other scripts stay as they are and can never match a
    // choice name.
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return text;
}

std::string trimmed (const std::string& text)
{
    // Only spaces and tabs are trimmed; a text made of nothing else becomes empty.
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
        // The match ignores case because value is lowered and every name passed in is already
        // lower case. The index is the name's position, so "Minor" gives 1 among major, minor and
        // chromatic.
        if (lowerCase (value) == name)
            return index;
        ++index;
    }
    return std::nullopt;
}

/** A whole number written in decimal digits only: no sign, no spaces, no other base. */
std::optional<long> wholeNumber (const std::string& text, long lowest, long highest)
{
    // At most nine digits keeps std::stol well inside the range of long. The digits-only test
    // means it never sees a sign, a space or a prefix that it would otherwise accept.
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
    // Exactly one digit is required after a point. "12.5" gives 12.5, while "12.", ".5" and
    // "12.50" are refused, and so is "100.1" for being above 100.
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
    // Case and surrounding blanks are ignored, so " B flat " becomes "b flat".
    const auto text = lowerCase (trimmed (name));
    if (text.empty())
        return -1;
    // A letter's position in this string is its pitch class, C 0 through B 11, with spaces in the
    // places of the black keys. A space would be found there too, hence the second test.
    const std::string letters ("c d ef g a b");
    const auto base = letters.find (text[0]);
    if (base == std::string::npos || text[0] == ' ')
        return -1;
    // Blanks are allowed between the letter and the accidental, and a lone "b" after the letter
    // reads as flat. "Db" gives (2 + 11) % 12 = 1, and "Cb" wraps round to 11.
    const auto accidental = trimmed (text.substr (1));
    if (accidental.empty())
        return (int) base;
    if (accidental == "#" || accidental == "sharp")
        return ((int) base + 1) % 12;
    if (accidental == "b" || accidental == "flat")
        return ((int) base + 11) % 12;
    return -1;
}

namespace
{
/** The allowed notes of a --notes value ("C,D,E" or "none"), bit i = pitch class i. */
std::optional<int> noteMaskOf (const std::string& notes)
{
    // "none" gives the mask 0, allowing no notes at all, which is not the same as leaving noteMask
    // unset to keep the scale's notes.
    if (lowerCase (trimmed (notes)) == "none")
        return 0;
    if (trimmed (notes).empty())
        return std::nullopt;

    int mask = 0;
    size_t start = 0;
    for (;;)
    {
        // Every comma-separated piece must name a note, so an empty piece, as in "C,,D", refuses
        // the whole value; "C,D,E" sets bits 0, 2 and 4, a mask of 21. After the last comma, npos
        // minus start still reaches past the end, so substr takes the rest.
        const auto comma = notes.find (',', start);
        const int pitchClass = pitchClassOfName (notes.substr (start, comma - start));
        if (pitchClass < 0)
            return std::nullopt;
        mask |= 1 << pitchClass;
        if (comma == std::string::npos)
            return mask;
        start = comma + 1;
    }
}

/** A number with at most one decimal after the point, from lowest to highest; digits only. */
bool isPngName (const std::string& name) { return name.size() >= 5 && lowerCase (name.substr (name.size() - 4)) == ".png"; }

// Follows the same rules as retuneTime but with the caller's range. No sign is accepted here, so
// --formant-shift strips one before calling.
std::optional<float> tenths (const std::string& text, float lowest, float highest)
{
    const auto point = text.find ('.');
    const auto whole = text.substr (0, point);
    const auto fraction = point == std::string::npos ? std::string() : text.substr (point + 1);
    const bool digitsOnly = whole.find_first_not_of ("0123456789") == std::string::npos
                            && fraction.find_first_not_of ("0123456789") == std::string::npos;
    if (! digitsOnly || whole.empty() || whole.size() > 3 || (point != std::string::npos && fraction.size() != 1))
        return std::nullopt;
    const float value = (float) std::stoi (whole) + (fraction.empty() ? 0.0f : (float) (fraction[0] - '0') / 10.0f);
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

/** One option that takes a value: what it accepts, and how an accepted value sets the options.
    apply returns false for a value it does not accept. */
struct ValueOption
{
    const char* name;
    const char* expected;
    // Each entry assigns to options only after its check passes, so a refused value leaves the
    // options as they were.
    bool (*apply) (const std::string& value, RenderOptions& options);
    /** It sets how a file is corrected, so every input of a batch is given it. */
    bool perInput = true;
};

// In the order they are checked: the first one given a bad value is the one reported.
const ValueOption valueOptions[] = {
    { "--voice", "soprano, alto-tenor, baritone-bass or instrument", [] (const std::string& v, RenderOptions& o) {
          const auto index = choiceIndex (v, { "soprano", "alto-tenor", "baritone-bass", "instrument" });
          return index ? (o.voiceType = *index, true) : false;
      } },
    { "--retune", "a number of ms from 0 to 100 with at most one decimal", [] (const std::string& v, RenderOptions& o) {
          const auto ms = retuneTime (v);
          return ms ? (o.retuneMs = *ms, true) : false;
      } },
    { "--key", "a note name such as C, F#, Bb", [] (const std::string& v, RenderOptions& o) {
          const int pitchClass = pitchClassOfName (v);
          return pitchClass >= 0 ? (o.key = pitchClass, true) : false;
      } },
    { "--scale", "major, minor or chromatic", [] (const std::string& v, RenderOptions& o) {
          const auto index = choiceIndex (v, { "major", "minor", "chromatic" });
          return index ? (o.scale = *index, true) : false;
      } },
    { "--notes", "note names separated by commas, e.g. C,D,E,G,A, or none", [] (const std::string& v, RenderOptions& o) {
          const auto mask = noteMaskOf (v);
          return mask ? (o.noteMask = *mask, true) : false;
      } },
    { "--a4", "a number of Hz from 400 to 480 with at most one decimal", [] (const std::string& v, RenderOptions& o) {
          const auto hz = tenths (v, 400.0f, 480.0f);
          return hz ? (o.referenceHz = *hz, true) : false;
      } },
    { "--hold", "a number of cents from 0 to 50 with at most one decimal", [] (const std::string& v, RenderOptions& o) {
          const auto cents = tenths (v, 0.0f, 50.0f);
          return cents ? (o.noteHoldCents = *cents, true) : false;
      } },
    { "--amount", "a percentage from 0 to 100 with at most one decimal", [] (const std::string& v, RenderOptions& o) {
          const auto percent = tenths (v, 0.0f, 100.0f);
          return percent ? (o.amountPercent = *percent, true) : false;
      } },
    { "--humanize", "a percentage from 0 to 100 with at most one decimal", [] (const std::string& v, RenderOptions& o) {
          const auto percent = tenths (v, 0.0f, 100.0f);
          return percent ? (o.humanizePercent = *percent, true) : false;
      } },
    { "--midi", "a MIDI file name", [] (const std::string& v, RenderOptions& o) {
          // A MIDI file given without a mode defaults to exact (2). --midi-mode comes after --midi
          // in this table, so a mode given on the command line always overrides that default.
          return ! v.empty() ? (o.midiFile = v, o.midiMode = o.midiMode == 0 ? 2 : o.midiMode, true) : false;
      } },
    { "--midi-mode", "allowed or exact", [] (const std::string& v, RenderOptions& o) {
          const auto index = choiceIndex (v, { "allowed", "exact" });
          // Mode numbers start at 1 because 0 means there is no MIDI file: allowed is 1, exact is
          // 2.
          return index ? (o.midiMode = *index + 1, true) : false;
      } },
    { "--formant", "shift or preserve", [] (const std::string& v, RenderOptions& o) {
          const auto index = choiceIndex (v, { "shift", "preserve" });
          return index ? (o.formant = *index, true) : false;
      } },
    { "--formant-shift", "a number of semitones from -12 to 12 with at most one decimal", [] (const std::string& v, RenderOptions& o) {
          // An optional leading sign is split off and applied afterwards: "-3.5" gives -3.5 and
          // "+12" gives 12. For an empty value tenths refuses the empty whole part, so v[0] is
          // never read.
          const bool signedValue = ! v.empty() && (v[0] == '-' || v[0] == '+');
          const auto semitones = tenths (signedValue ? v.substr (1) : v, 0.0f, 12.0f);
          return semitones ? (o.formantShiftSemitones = v[0] == '-' ? -*semitones : *semitones, true) : false;
      } },
    { "--block", "a whole number of samples from 1 to 65536", [] (const std::string& v, RenderOptions& o) {
          const auto n = wholeNumber (v, 1, 65536);
          return n ? (o.blockSize = (int) *n, true) : false;
      } },
    { "--bits", "16, 24 or 32", [] (const std::string& v, RenderOptions& o) {
          // Only these exact texts are accepted, so "016" or "24.0" is refused before std::stoi
          // sees it.
          return v == "16" || v == "24" || v == "32" ? (o.bits = std::stoi (v), true) : false;
      } },
    { "--plot", "a file name ending in .png", [] (const std::string& v, RenderOptions& o) {
          // The name must end in .png in any case, as in "pitch.PNG", with at least one character
          // before it.
          const bool png = isPngName (v) && v.back() != '/';
          return png ? (o.plot = v, true) : false;
      },
      false },
    { "--demo-folder", "a folder", [] (const std::string& v, RenderOptions& o) {
          return ! v.empty() ? (o.demoFolder = v, true) : false;
      },
      false },
    { "--out", "a folder", [] (const std::string& v, RenderOptions& o) {
          return ! v.empty() ? (o.outFolder = v, true) : false;
      },
      false },
    { "--jobs", "a whole number from 1 to 256", [] (const std::string& v, RenderOptions& o) {
          const auto n = wholeNumber (v, 1, 256);
          return n ? (o.jobs = (int) *n, true) : false;
      },
      false },
};

/** The hidden flag a bare --plot becomes with --out, where it takes no file name. */
constexpr const char* plotEachFlag = "--plot-each";
constexpr const char* reportFlag = "--report-to-parent";

/** True when the command line asks for a batch: --out before any "--". */
bool asksForBatch (const std::vector<std::string>& arguments)
{
    // Arguments after "--" are file names, so an input named --out does not start a batch. Both
    // "--out DIR" and "--out=DIR" count.
    for (size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i)
        if (arguments[i] == "--out" || arguments[i].rfind ("--out=", 0) == 0)
            return true;
    return false;
}
} // namespace

RenderOptions parseRenderOptions (int argc, const char* const* argv)
{
    CLI::App app ("velor-render", "velor-render");
    app.set_help_flag ("-h,--help");
    app.set_version_flag ("--version", std::string ("velor-render ") + JucePlugin_VersionString + "\n");

    // With --out, a bare --plot asks for a plot per input; without, it names the plot's file.
    std::vector<std::string> arguments (argv, argv + argc);
    const bool batch = asksForBatch (arguments);
    // The rewrite happens only in batch mode. There, a .png name right after --plot is refused
    // outright instead of being taken as an INPUT.
    for (size_t i = 1; batch && i < arguments.size() && arguments[i] != "--"; ++i)
    {
        if (arguments[i] != "--plot")
            continue;
        if (i + 1 < arguments.size() && isPngName (arguments[i + 1]))
            throw RenderFailure { "--plot takes no file name with --out: each input's plot goes into FOLDER (see --help)", 2 };
        // The argument is replaced before CLI11 sees it, so the hidden flag sets plotEach and
        // --plot's own value slot stays empty.
        arguments[i] = plotEachFlag;
    }

    // Values are taken as text and converted below, so every number is checked whole.
    RenderOptions options;
    // There is one text slot per table entry at the same index, so the conversion loop can pair
    // values[i] with valueOptions[i].
    std::string values[std::size (valueOptions)];
    for (size_t i = 0; i < std::size (valueOptions); ++i)
        app.add_option (valueOptions[i].name, values[i]);
    app.add_flag ("-q,--quiet", options.quiet);
    app.add_flag (plotEachFlag, options.plotEach)->group ("");
    app.add_flag (reportFlag, options.reportToParent)->group ("");
    app.add_option ("files", options.files);

    try
    {
        // The pointers borrow from arguments, which lives until after the parse call.
        std::vector<const char*> pointers;
        for (const auto& argument : arguments)
            pointers.push_back (argument.c_str());
        app.parse ((int) pointers.size(), pointers.data());
    }
    catch (const CLI::CallForHelp&)
    {
        // Exit code 0 tells the caller to print the message on standard output and succeed.
        throw RenderFailure { renderUsage, 0 };
    }
    catch (const CLI::CallForVersion& version)
    {
        throw RenderFailure { version.what(), 0 };
    }
    catch (const CLI::ParseError& error)
    {
        // CLI11's message can quote the user's bytes, so it is escaped before it reaches the
        // terminal.
        throw RenderFailure { escaped (error.what()) + " (see --help)", 2 };
    }

    // The loop walks the table, not the command line, so when several values are bad the one that
    // comes first in the table is reported. An option that was not given keeps its default.
    for (size_t i = 0; i < std::size (valueOptions); ++i)
    {
        if (! app.count (valueOptions[i].name))
            continue;
        if (! valueOptions[i].apply (values[i], options))
            throw invalid (valueOptions[i].name, values[i], valueOptions[i].expected);
        // Only the settings that change how audio is corrected are recorded; --plot,
        // --demo-folder, --out and --jobs stay with this run.
        if (valueOptions[i].perInput)
            options.settings.push_back (std::string (valueOptions[i].name) + "=" + values[i]);
    }

    // This is checked only after the table loop, because only then is midiFile known.
    if (app.count ("--midi-mode") && options.midiFile.empty())
        throw RenderFailure { "--midi-mode needs --midi FILE.mid (see --help)", 2 };

    for (const auto& file : options.files)
        if (file.empty())
            throw RenderFailure { "a file name is empty (see --help)", 2 };

    if (options.outFolder.empty())
    {
        // Without --out, files holds at most INPUT and OUTPUT, and no files at all means the demo.
        if (options.files.size() > 2)
            throw RenderFailure { "too many file names: give INPUT and OUTPUT, or INPUTs and --out FOLDER (see --help)", 2 };
        if (app.count ("--jobs"))
            throw RenderFailure { "--jobs needs --out FOLDER (see --help)", 2 };
        return options;
    }

    if (options.files.empty())
        throw RenderFailure { "--out needs at least one INPUT (see --help)", 2 };
    // The "--plot=NAME" form is not rewritten above, so a named plot is refused here as well.
    if (! options.plot.empty())
        throw RenderFailure { "--plot takes no file name with --out: each input's plot goes into FOLDER (see --help)", 2 };
    // "-" is refused as any batch INPUT because each INPUT is read as a named file.
    for (const auto& file : options.files)
        if (file == "-")
            throw RenderFailure { "VELOR reads files, not standard input: give each INPUT as a file name", 2 };
    return options;
}
