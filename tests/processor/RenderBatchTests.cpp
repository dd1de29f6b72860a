// velor-render with many inputs and --out: the same files as single runs, failures that stay with
// their input, refusals before anything runs, an interrupt that leaves only complete files, and
// the progress display on a real pseudo-terminal.
#include "RenderToolFixture.h"

#include <atomic>
#include <chrono>
#include <pty.h>
#include <sys/ioctl.h>

using namespace RenderToolRun;

namespace
{
// Builds a 16-bit WAV in memory from a format chunk and a data chunk holding toneSamples16's tone.
// The rate is cast to uint32_t for the format chunk, so a fractional rate would be cut to its
// whole part.
std::string wav16 (double sampleRate, double seconds, int channels)
{
    return riff (chunk ("fmt ", wavFormat (channels, (uint32_t) sampleRate, 16)) + chunk ("data", toneSamples16 (sampleRate, seconds, channels)));
}

// Builds a mono 16-bit AIFF. The frame count in the common chunk is the byte count over two,
// because each mono 16-bit frame takes two bytes.
std::string aiff16 (uint32_t sampleRate, double seconds)
{
    const auto samples = toneSamples16 (sampleRate, seconds, 1, true);
    return form (chunk ("COMM", aiffCommon (1, (uint32_t) (samples.size() / 2), 16, sampleRate), true) + soundData (samples));
}

// rfind starting at position 0 can only match at index 0, so this is a prefix test that never
// scans the rest of the text.
bool startsWith (const std::string& text, const std::string& start) { return text.rfind (start, 0) == 0; }

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

// Resumes each search one past the last hit, so overlapping matches count: "aaa" holds "aa" twice.
// The tests mostly use it on "\n" to count output lines.
int countOf (const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;
    return n;
}

// Any name beginning ".velor-" counts as an unfinished output here. The tests use it both to see
// that a render is under way and to see that nothing is left behind.
bool hasTemporaryFile (const std::string& folder)
{
    for (const auto& name : namesIn (folder))
        if (startsWith (name, ".velor-"))
            return true;
    return false;
}

/** Polls until the condition holds, for at most a generous deadline; true if it did. */
template <typename Condition>
bool eventually (Condition condition, double seconds = 120)
{
    // The steady clock is used so that a change to the wall clock cannot stretch or cut the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    // The condition is checked before any sleep, so one that already holds returns at once. After
    // the deadline the function returns false without checking again.
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::usleep (5000);
    }
    return true;
}

/** velor-render on a pseudo-terminal of its own, as a user's shell runs it: the terminal is its
    standard input, output and error, and it leads the terminal's foreground process group. */
struct TerminalRun
{
    // Raw bytes read from the master side, escape sequences included, so tests can find and split
    // the progress display's control codes.
    std::string screen; // everything written to the terminal
    // Stays -1 when the fork failed or the child was killed; signal is then 0 or the killing
    // signal, never both set.
    int exitCode = -1;
    int signal = 0;
};

// The child gets a fresh pseudo-terminal of 40 rows and the given columns. A reader thread drains
// the master while whileRunning, on the calling thread, can type into it. The run ends with
// waitpid and then joining the reader.
TerminalRun runOnTerminal (const std::string& folder, const std::vector<std::string>& arguments, int columns,
                           const std::function<void (int master)>& whileRunning = {})
{
    // execv takes non-const char pointers. The strings stay alive in arguments until execv
    // replaces the child image.
    std::vector<char*> argv { const_cast<char*> (VELOR_RENDER_PATH) };
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    winsize size {};
    size.ws_row = 40;
    size.ws_col = (unsigned short) columns;
    int master = -1;
    // forkpty makes the child a session leader with the new terminal as its controlling terminal
    // and as its standard streams. The window size passed here is what the tool sees as its width.
    const pid_t pid = ::forkpty (&master, nullptr, nullptr, &size);
    if (pid == 0)
    {
        // chdir happens only in the child, so relative names in arguments resolve against folder
        // and the test's own working folder is untouched. _exit avoids running the parent's exit
        // handlers in the copy. Code 126 marks a failed chdir and 127 a failed exec.
        if (::chdir (folder.c_str()) != 0)
            ::_exit (126);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    TerminalRun run;
    // If the fork failed, the result comes back with exitCode -1 and no output.
    if (pid < 0)
        return run;

    // The reader runs alongside the child so the terminal's buffer never fills and blocks the
    // tool's writes, which would stall a long render.
    std::thread reader ([&] {
        char buffer[4096];
        for (;;)
        {
            const auto n = ::read (master, buffer, sizeof (buffer));
            // A read cut short by a signal is retried rather than taken as the end of output.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) // EIO once the last holder of the terminal has closed it
                break;
            run.screen.append (buffer, (size_t) n);
        }
    });
    // whileRunning runs while the child is still alive; for example, it writes Ctrl-C to the
    // master.
    if (whileRunning)
        whileRunning (master);
    // The child is reaped first; the reader then ends on its own once the last holder of the
    // terminal has closed it.
    int status = 0;
    ::waitpid (pid, &status, 0);
    reader.join();
    ::close (master);
    // A normal exit fills exitCode and death by a signal fills signal; the interrupt test relies
    // on SIGINT showing up in the second.
    if (WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        run.signal = WTERMSIG (status);
    return run;
}

/** The settings every batch below is given, the plot aside. */
const std::vector<std::string> settings { "--key", "A", "--scale", "minor", "--retune", "25", "--bits", "24", "--humanize", "40" };

// a is taken by value, so the caller's vector is left unchanged: with ({ "--out", "out" }, inputs)
// gives the options followed by the inputs.
std::vector<std::string> with (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// Every test gets an empty "out" folder under the fixture's folder; the mkdir result is not
// checked.
struct RenderBatch : RenderToolFixture
{
    RenderBatch() { ::mkdir (path ("out").c_str(), 0755); }

    /** A folder listing with each file's bytes, to tell that nothing changed. */
    std::vector<std::pair<std::string, std::string>> contentsOf (const std::string& folder) const
    {
        // Pairs come in namesIn's order, so comparing two listings catches a file that was added,
        // removed or rewritten.
        std::vector<std::pair<std::string, std::string>> contents;
        for (const auto& name : namesIn (folder))
            contents.emplace_back (name, readBytes (folder + "/" + name));
        return contents;
    }
};

// Checks that a batch with --out and two jobs writes exactly what a single run writes for each
// input, for WAV and AIFF at several rates, mono and stereo, and for a name that starts with a
// dash.
TEST_F (RenderBatch, EveryOutputIsTheSingleRunsFileByteForByte)
{
    ::mkdir (path ("takes").c_str(), 0755);
    ::mkdir (path ("single").c_str(), 0755);
    writeBytes (path ("mono.wav"), wav16 (44100, 1.2, 1));
    writeBytes (path ("takes/stereo.wav"), wav16 (48000, 0.9, 2));
    writeBytes (path ("low.aiff"), aiff16 (16000, 1.5));
    writeBytes (path ("takes/-dash"), wav16 (22050, 0.7, 1));
    const std::vector<std::string> inputs { "mono.wav", "takes/stereo.wav", "low.aiff", "takes/-dash" };
    // The output stem drops the folder and the extension: "takes/stereo.wav" gives "stereo", and
    // "takes/-dash", which has no extension, keeps "-dash".
    const std::vector<std::string> stems { "mono", "stereo", "low", "-dash" };

    // --demo-folder as ./velor run always gives it: no use here, and no harm.
    const auto batch = render (with (with (settings, { "--plot", "--jobs", "2", "--demo-folder", "single", "--out", "out" }), inputs));
    ASSERT_EQ (batch.exitCode, 0) << batch.output;

    // Two outputs per input make eight names, sorted to match namesIn's order.
    std::vector<std::string> expected;
    for (const auto& stem : stems)
        expected.insert (expected.end(), { stem + "-velor.png", stem + "-velor.wav" });
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (namesIn (path ("out")), expected) << "no temporary file left, nothing else written";

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        SCOPED_TRACE (inputs[i]);
        // "--" ends the options, so every name after it is taken as a file; the single run names
        // its plot and output explicitly.
        const auto single = render (with (settings, { "--plot", "single/" + stems[i] + ".png", "--", inputs[i], "single/" + stems[i] + ".wav" }));
        ASSERT_EQ (single.exitCode, 0) << single.output;
        EXPECT_TRUE (readBytes (path ("out/" + stems[i] + "-velor.wav")) == readBytes (path ("single/" + stems[i] + ".wav")));
        EXPECT_TRUE (readBytes (path ("out/" + stems[i] + "-velor.png")) == readBytes (path ("single/" + stems[i] + ".png")));
        // One line per file, in the order given, with its length and both distances.
        const auto line = "'" + inputs[i] + "': ";
        ASSERT_TRUE (contains (batch.output, line)) << batch.output;
        // Keeps the output from this input's line onward; only that first line is checked for the
        // output and plot names.
        const auto text = batch.output.substr (batch.output.find (line));
        EXPECT_TRUE (contains (text.substr (0, text.find ('\n')), "-> 'out/" + stems[i] + "-velor.wav' (plot 'out/" + stems[i] + "-velor.png')"))
            << text;
        if (i > 0)
        {
            // Even with two jobs at once, the per-file lines must come in the order the inputs
            // were given.
            EXPECT_LT (batch.output.find ("'" + inputs[i - 1] + "': "), batch.output.find (line));
        }
    }
    EXPECT_TRUE (contains (batch.output, "'mono.wav': 1.2 s, input 30.")) << batch.output;
    EXPECT_TRUE (contains (batch.output, "VELOR: 4 of 4 files corrected into 'out': ")) << batch.output;
    // Four per-file lines plus the summary line make five newlines.
    EXPECT_EQ (countOf (batch.output, "\n"), 5) << batch.output;
    EXPECT_FALSE (contains (batch.output, "\x1b")) << "no progress display on a pipe";
}

// Three failures of different kinds: a damaged header, a missing file and a write-protected
// existing output. Each pass checks that the good inputs still render and the exit code is 1. It
// runs twice, with and without --quiet.
TEST_F (RenderBatch, AnInputThatFailsWritesNothingAndTheOthersGoOn)
{
    writeBytes (path ("good1.wav"), wav16 (48000, 0.6, 1));
    writeBytes (path ("damaged.wav"), "RIFF....WAVEfmt ");
    writeBytes (path ("good2.wav"), wav16 (48000, 0.6, 2));
    writeBytes (path ("locked.wav"), wav16 (48000, 0.6, 1));
    writeBytes (path ("out/locked-velor.wav"), "a render the user protected");
    ::chmod (path ("out/locked-velor.wav").c_str(), 0444);
    const auto inputs = std::vector<std::string> { "good1.wav", "damaged.wav", "missing.wav", "good2.wav", "locked.wav" };

    for (const bool quiet : { false, true })
    {
        SCOPED_TRACE (quiet ? "quiet" : "with the summary");
        ::unlink (path ("out/good1-velor.wav").c_str());
        ::unlink (path ("out/good2-velor.wav").c_str());
        // The good outputs were unlinked just before, so each pass writes them afresh instead of
        // finding them from the pass before.
        auto arguments = with ({ "--jobs", "2", "--out", "out" }, inputs);
        if (quiet)
            arguments.push_back ("--quiet");
        const auto r = render (arguments);
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_EQ (namesIn (path ("out")), (std::vector<std::string> { "good1-velor.wav", "good2-velor.wav", "locked-velor.wav" }));
        EXPECT_EQ (readBytes (path ("out/locked-velor.wav")), "a render the user protected");
        // Each failure on a line of its own with the reason the single run gives.
        for (const auto* failure : { "velor-render: 'damaged.wav' failed: 'damaged.wav' is ",
                                     "velor-render: 'missing.wav' failed: cannot read 'missing.wav': no such file\n",
                                     "velor-render: 'locked.wav' failed: cannot write OUTPUT 'out/locked-velor.wav': it is write-protected" })
            EXPECT_EQ (countOf (r.output, failure), 1) << failure << "\n" << r.output;
        // With --quiet, only the failure lines are printed.
        EXPECT_EQ (contains (r.output, "'good1.wav': 0.6 s"), ! quiet) << r.output;
        EXPECT_EQ (contains (r.output, "VELOR: 2 of 5 files corrected into 'out' (3 failed)"), ! quiet) << r.output;
        // Quiet gives the three failure lines; otherwise the two good files' lines and the summary
        // are added, making six.
        EXPECT_EQ (countOf (r.output, "\n"), quiet ? 3 : 6) << r.output;
    }
}

// Every case must be refused with a single line, exit 2 for bad usage or clashing outputs and 1
// for an unusable folder. Neither the fixture folder nor "out" may change at all.
TEST_F (RenderBatch, RefusesOverlappingOrImpossibleOutputsBeforeAnyWork)
{
    for (const auto* folder : { "a", "b", "out/sub" })
        ::mkdir (path (folder).c_str(), 0755);
    // Next come out/linked-velor.wav, a symlink to other.wav; out/hard-velor.wav, a hard link to
    // it; and out/again-velor.wav, a symlink to the hard link. Writing those outputs would
    // therefore land on an input or on each other.
    for (const auto* input : { "a/take.wav", "b/take.wav", "b/take.flac", "take.wav", "take-velor.wav", "other.wav" })
        writeBytes (path (input), wav16 (48000, 0.3, 1));
    ::symlink ("../other.wav", path ("out/linked-velor.wav").c_str());
    ::link (path ("other.wav").c_str(), path ("out/hard-velor.wav").c_str());
    ::symlink ("hard-velor.wav", path ("out/again-velor.wav").c_str());
    // A plain file, for the case where --out names something that is not a folder.
    writeBytes (path ("file"), "not a folder");
    // These inputs produce the outputs linked-, hard- and again-velor.wav, which are the links
    // made above.
    for (const auto* input : { "linked.wav", "hard.wav", "again.wav" })
        writeBytes (path (input), wav16 (48000, 0.3, 1));

    const struct
    {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        { { "a/take.wav", "b/take.wav", "--out", "out" }, 2,
          "INPUTs 'a/take.wav' and 'b/take.wav' would both be written as 'out/take-velor.wav'" },
        { { "b/take.flac", "other.wav", "a/take.wav", "--out", "out", "--plot" }, 2,
          "INPUTs 'b/take.flac' and 'a/take.wav' would both be written as 'out/take-velor.wav'" },
        { { "take.wav", "take.wav", "--out", "out" }, 2, "INPUTs 'take.wav' and 'take.wav' would both be written" },
        { { "take.wav", "take-velor.wav", "--out", "." }, 2,
          "OUTPUT 'take-velor.wav' is the same file as INPUT 'take-velor.wav'; VELOR never overwrites its input" },
        { { "other.wav", "linked.wav", "--out", "out" }, 2, "OUTPUT 'out/linked-velor.wav' is the same file as INPUT 'other.wav'" },
        { { "--out", "out/", "hard.wav", "other.wav" }, 2, "OUTPUT 'out/hard-velor.wav' is the same file as INPUT 'other.wav'" },
        { { "hard.wav", "again.wav", "--out", "out" }, 2, "'out/hard-velor.wav' and 'out/again-velor.wav' are the same file" },
        { { "take.wav", "--out", "missing" }, 1, "cannot write into FOLDER 'missing': it does not exist" },
        { { "take.wav", "--out", "file" }, 1, "cannot write into FOLDER 'file': it is not a folder" },
        { { "take.wav", "--jobs", "0", "--out", "out" }, 2, "invalid value '0' for --jobs" },
        { { "take.wav", "--jobs", "257", "--out", "out" }, 2, "invalid value '257' for --jobs" },
        { { "take.wav", "--jobs", "2", "out.wav" }, 2, "--jobs needs --out FOLDER" },
        { { "--out", "out" }, 2, "--out needs at least one INPUT" },
        { { "take.wav", "--plot", "take.png", "--out", "out" }, 2, "--plot takes no file name with --out" },
        { { "take.wav", "--plot=take.png", "--out=out" }, 2, "--plot takes no file name with --out" },
        { { "take.wav", "-", "--out", "out" }, 2, "VELOR reads files, not standard input" },
        { { "take.wav", "other.wav", "a/take.wav" }, 2, "too many file names: give INPUT and OUTPUT, or INPUTs and --out FOLDER" },
    };
    // The snapshot is taken after setup, and every case is compared against it. A case that wrote
    // anything fails, and each later case still starts from the same state.
    const auto before = contentsOf (dir);
    const auto outBefore = contentsOf (path ("out"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto r = render (c.args);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (startsWith (r.output, std::string ("velor-render: ") + c.message)) << r.output;
        // One newline: the refusal line and nothing else.
        EXPECT_EQ (countOf (r.output, "\n"), 1) << r.output;
        EXPECT_EQ (contentsOf (dir), before);
        EXPECT_EQ (contentsOf (path ("out")), outBefore);
        // No case may write into a subfolder of the output folder.
        EXPECT_TRUE (namesIn (path ("out/sub")).empty());
    }
}

TEST_F (RenderBatch, AnInterruptLeavesTheFolderAsItWasPlusCompleteFiles)
{
    // A short take done first, then long ones still under way when the interrupt comes.
    writeBytes (path ("short.wav"), wav16 (48000, 0.5, 1));
    // Sixty-second takes rendered with --block 1 are still running when the interrupt arrives.
    const auto longTake = wav16 (48000, 60, 1);
    for (const auto* name : { "long1.wav", "long2.wav", "long3.wav" })
        writeBytes (path (name), longTake);
    // A single-run render of the short take is the reference for the copy the interrupted batch
    // must keep.
    ASSERT_EQ (render ({ "--quiet", "--block", "1", "short.wav", "short-single.wav" }).exitCode, 0);
    // A file already in the output folder must survive the interrupt unchanged.
    writeBytes (path ("out/earlier.wav"), "an earlier render");
    const std::vector<std::string> arguments { "--block", "1", "--jobs", "2", "--out", "out", "short.wav", "long1.wav", "long2.wav", "long3.wav" };

    // Waits until the short take's output has content and a ".velor-" temporary file exists. At
    // that point one file is finished and a long one is part way through.
    const auto underWay = [&] {
        return eventually ([&] { return readBytes (path ("out/short-velor.wav")).size() > 0 && hasTemporaryFile (path ("out")); });
    };
    // Only the earlier file and the finished short take may remain, equal to the single run. The
    // short output is then removed so the second scenario starts from the same state.
    const auto leftAsItWasPlusTheShortTake = [&] {
        EXPECT_EQ (namesIn (path ("out")), (std::vector<std::string> { "earlier.wav", "short-velor.wav" }));
        EXPECT_EQ (readBytes (path ("out/earlier.wav")), "an earlier render");
        EXPECT_TRUE (readBytes (path ("out/short-velor.wav")) == readBytes (path ("short-single.wav")));
        ::unlink (path ("out/short-velor.wav").c_str());
    };

    {
        // Byte 0x03 on the master makes the terminal send SIGINT to the whole foreground process
        // group, so the batch and its children get it at the same time.
        SCOPED_TRACE ("Ctrl-C on the terminal: the whole foreground group");
        bool caught = false;
        const auto r = runOnTerminal (dir, arguments, 100, [&] (int master) {
            caught = underWay();
            // The byte is written even if the wait timed out, so the run still ends.
            [[maybe_unused]] const auto written = ::write (master, "\x03", 1);
        });
        EXPECT_TRUE (caught);
        // The tool must end by dying of SIGINT, not by exiting with a code.
        EXPECT_EQ (r.signal, SIGINT) << r.screen;
        EXPECT_TRUE (contains (r.screen, "velor-render: interrupted; 1 of 4 files were corrected, no other file was written or replaced"))
            << r.screen;
        leftAsItWasPlusTheShortTake();
    }
    {
        // kill reaches only the batch process, so it must pass the stop on to its own children.
        SCOPED_TRACE ("SIGINT to the batch alone: it stops its children itself");
        bool caught = false;
        Options options;
        options.whileRunning = [&] (pid_t pid) {
            caught = underWay();
            ::kill (pid, SIGINT);
        };
        const auto r = render (arguments, options);
        EXPECT_TRUE (caught);
        EXPECT_EQ (r.signal, SIGINT) << r.output;
        EXPECT_TRUE (contains (r.output, "'short.wav': 0.5 s")) << r.output;
        EXPECT_TRUE (contains (r.output, "velor-render: interrupted; 1 of 4 files were corrected")) << r.output;
        leftAsItWasPlusTheShortTake();
    }
}

TEST_F (RenderBatch, ShowsItsProgressInPlaceOnATerminalOnly)
{
    // Long enough to be drawn several times, and a name wider than the terminal.
    const std::string wide = std::string (90, 'w') + ".wav";
    // Twenty-second takes with --block 4 keep the display drawing long enough for several frames.
    const auto take = wav16 (48000, 20, 1);
    for (const auto& name : { std::string ("one.wav"), std::string ("two.wav"), wide })
        writeBytes (path (name), take);
    const std::vector<std::string> arguments { "--block", "4", "--jobs", "2", "--out", "out", "one.wav", "two.wav", wide };
    // Sixty columns is narrower than the 94-character name, so that name must be cut.
    constexpr int columns = 60;

    const auto r = runOnTerminal (dir, arguments, columns);
    ASSERT_EQ (r.exitCode, 0) << r.screen;

    // A frame is drawn with wrapping off; each goes back up over the rows the one before it
    // drew, so the display stays on the same rows.
    const std::string frameStart = "\x1b[?7l", frameEnd = "\x1b[?7h";
    std::vector<std::string> frames;
    // Each frame runs from a wrap-off code to the next wrap-on code. If no wrap-on follows, find
    // gives npos and the frame runs to the end of the screen.
    for (auto at = r.screen.find (frameStart); at != std::string::npos; at = r.screen.find (frameStart, at + 1))
        frames.push_back (r.screen.substr (at, r.screen.find (frameEnd, at) - at));
    ASSERT_GE (frames.size(), 3u) << r.screen;
    bool bothJobsShown = false;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& frame = frames[i];
        EXPECT_TRUE (contains (frame, "VELOR: ") && contains (frame, " of 3 files done")) << frame;
        // Three lines, the head line and two job lines, hold two newlines between them.
        EXPECT_EQ (countOf (frame, "\n"), 2) << "the head line and one line per job";
        if (i + 1 < frames.size())
        {
            // Each next frame follows a carriage return and a cursor-up-two, which returns to the
            // head row of the three-line frame before it.
            EXPECT_NE (r.screen.find ("\r\x1b[2A" + frames[i + 1]), std::string::npos) << "frame " << i + 1;
        }
        // At least one frame must show both short names together, which shows that two jobs ran at
        // once.
        bothJobsShown |= contains (frame, "%  'one.wav'") && contains (frame, "%  'two.wav'");
        // No line wider than the terminal: the wide name is cut.
        size_t start = 0;
        // Each line is measured after the listed control codes are stripped, so only visible
        // characters count. It must be strictly narrower than the terminal.
        for (auto end = frame.find ('\n'); start < frame.size(); end = frame.find ('\n', start))
        {
            auto line = frame.substr (start, end == std::string::npos ? std::string::npos : end - start);
            for (const auto* control : { "\x1b[?7l", "\x1b[2K", "\x1b[J", "\r" })
                for (auto at = line.find (control); at != std::string::npos; at = line.find (control))
                    line.erase (at, std::strlen (control));
            EXPECT_LT ((int) line.size(), columns) << line;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    EXPECT_TRUE (bothJobsShown) << "two jobs at once";
    // The display is gone before the summary, which scrolls as usual.
    const auto summary = r.screen.substr (r.screen.rfind ("\x1b[J") + 3);
    EXPECT_TRUE (startsWith (summary, "'one.wav': 20.0 s")) << summary;
    EXPECT_TRUE (contains (summary, "VELOR: 3 of 3 files corrected into 'out'")) << summary;
    EXPECT_FALSE (contains (summary, "\x1b")) << summary;

    // Quiet on the terminal: no display; on a pipe: the summary only.
    for (const auto* name : { "one", "two" })
        ::unlink (path (std::string ("out/") + name + "-velor.wav").c_str());
    // With --quiet on a terminal, nothing at all may reach the screen.
    const auto quiet = runOnTerminal (dir, with (arguments, { "--quiet" }), columns);
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_EQ (quiet.screen, "");
    // Through a pipe there is no escape code and no "files done" head line; the output starts with
    // the first file's line.
    const auto piped = render (arguments);
    EXPECT_EQ (piped.exitCode, 0);
    EXPECT_FALSE (contains (piped.output, "\x1b")) << piped.output;
    EXPECT_FALSE (contains (piped.output, "files done")) << piped.output;
    EXPECT_TRUE (startsWith (piped.output, "'one.wav': 20.0 s")) << piped.output;
}
