/*
 * Corrects a batch of inputs by running one child copy of this program per input and watching them
 * from a single loop. plannedJobs settles every output and plot name first and refuses collisions
 * before anything starts. renderBatch then starts children into free display slots, up to the slot
 * count. Each pass it feeds what they wrote to readReport, and settles each child whose outputs
 * have closed. Between passes it redraws the progress lines and sleeps on the shared Wake. Only
 * the loop's thread touches the jobs. When every job has ended, summarise prints one line per
 * input.
 */
#include "BatchRender.h"

#include "BatchDisplay.h"
#include "BatchSystem.h"
#include "OutputNames.h"
#include "PitchTrack.h"
#include "RenderFailure.h"
#include "RenderOptions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

// How often the display is redrawn, and how long the batch sleeps at most between looks at an
// interrupt when its children say nothing.
constexpr auto redrawInterval = std::chrono::milliseconds (100);
// The time left is guessed only once this much of the work is done, or it jumps about.
constexpr double estimateFromFraction = 0.01;
// The estimate also waits until this many seconds have passed, however much is done.
constexpr double estimateFromSeconds = 1.0;
constexpr int barWidth = 20;
const std::string messagePrefix = "velor-render: ";

double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

/** Seconds as the summary says them: "42.0 s", "3 min 05.2 s", "1 h 02 min". */
std::string durationText (double seconds, bool tenths)
{
    // Over an hour: "1 h 02 min". Without tenths the seconds past a minute are floored first, so
    // 179.7 s prints "2 min 59 s" and not "2 min 60 s". Under a minute they are rounded up, so 0.3
    // s prints "1 s".
    char text[48];
    if (seconds >= 3600)
        std::snprintf (text, sizeof (text), "%d h %02d min", (int) (seconds / 3600), (int) (seconds / 60) % 60);
    else if (seconds >= 60)
        std::snprintf (text, sizeof (text), tenths ? "%d min %04.1f s" : "%d min %02.0f s", (int) (seconds / 60),
                       tenths ? seconds - 60 * (int) (seconds / 60) : std::floor (seconds - 60 * (int) (seconds / 60)));
    else
        std::snprintf (text, sizeof (text), tenths ? "%.1f s" : "%.0f s", tenths ? seconds : std::ceil (seconds));
    return text;
}

// Orders identities by volume, then by index on that volume, so a FileIdentity can key a std::map.
struct IdentityOrder
{
    bool operator() (const FileIdentity& a, const FileIdentity& b) const
    {
        return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
    }
};
/** Files by identity: each to the first job (or target) that reaches it. */
using FilesByIdentity = std::map<FileIdentity, size_t, IdentityOrder>;

/** One INPUT and what became of it. */
struct Job
{
    enum class State
    {
        waiting,
        running,
        done,
        failed,
        interrupted
    };

    // plot stays empty unless every input is to get a plot.
    std::string input, output, plot;
    int64_t bytes = 0; // the input's size: its share of the work in the time estimate
    std::optional<FileIdentity> outputBefore; // the file at the output's place when the job started
    State state = State::waiting;
    std::unique_ptr<ChildProcess> child;
    int slot = -1; // its row in the display while it runs
    // partialLine keeps standard output text not yet ended by a newline. errors keeps all of
    // standard error until settle reads it.
    std::string partialLine, errors;
    double fractionDone = 0;
    // All three stay -1 until a "rendered" line arrives; settle takes seconds >= 0 as the child's
    // word that it rendered.
    double seconds = -1, inputCents = -1, outputCents = -1;
    std::string reason;
    std::vector<std::string> warnings;

    bool finished() const { return state == State::done || state == State::failed || state == State::interrupted; }
};

/** Takes in what a child wrote on standard output: "progress FRAMES TOTAL" and "rendered SECONDS
    INPUT_CENTS OUTPUT_CENTS" lines, possibly cut anywhere. */
void readReport (Job& job, const std::string& text)
{
    // Only whole lines are parsed; a trailing fragment waits for the next call. For example,
    // "progress 500 2000" sets fractionDone to 0.25. A total of 0 is ignored, which avoids a
    // division by zero. Lines of neither form are dropped.
    job.partialLine += text;
    for (auto end = job.partialLine.find ('\n'); end != std::string::npos; end = job.partialLine.find ('\n'))
    {
        const auto line = job.partialLine.substr (0, end);
        job.partialLine.erase (0, end + 1);
        long long frames = 0, total = 0;
        double seconds = 0, inputCents = 0, outputCents = 0;
        if (std::sscanf (line.c_str(), "progress %lld %lld", &frames, &total) == 2 && total > 0)
            job.fractionDone = std::clamp ((double) frames / (double) total, 0.0, 1.0);
        else if (std::sscanf (line.c_str(), "rendered %lf %lf %lf", &seconds, &inputCents, &outputCents) == 3)
        {
            job.seconds = seconds;
            job.inputCents = inputCents;
            job.outputCents = outputCents;
        }
    }
}

/** Decides how a job ended from its child's ending and its messages on standard error. */
void settle (Job& job, const ChildEnding& ending, bool interrupted)
{
    // The slot is already marked free in the loop; clearing it here hides the job from the
    // display.
    job.slot = -1;
    std::string lastMessage;
    bool saidInterrupted = false;
    size_t start = 0;
    while (start < job.errors.size())
    {
        auto end = job.errors.find ('\n', start);
        if (end == std::string::npos)
            end = job.errors.size();
        auto line = job.errors.substr (start, end - start);
        start = end + 1;
        // Drops a carriage return, so lines ending in "\r\n" compare like the others.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        // Warnings are kept whole, prefix included, because summarise prints them as they came.
        // Any other non-empty line replaces lastMessage, so the last one wins, with its prefix cut
        // off.
        if (line.rfind (messagePrefix + "warning: ", 0) == 0)
            job.warnings.push_back (line);
        else if (line.rfind (messagePrefix + "interrupted", 0) == 0)
            saidInterrupted = true;
        else if (! line.empty())
            lastMessage = line.rfind (messagePrefix, 0) == 0 ? line.substr (messagePrefix.size()) : line;
    }

    // A child interrupted just after it put its files in place (which an interrupt cannot
    // tear) ends as interrupted: its output, a file new at that place, says it did.
    const auto outputNow = findFile (job.output);
    // The output counts as put in place only if a file is there now and it is not the file that
    // was there when the job started.
    const bool putInPlace = outputNow && ! (job.outputBefore && outputNow->identity == *job.outputBefore);
    // A clean exit is done. So is an interrupted child that had reported its render and left a new
    // output.
    if ((ending.exitCode == 0 && ending.signal == 0) || ((interrupted || saidInterrupted) && job.seconds >= 0 && putInPlace))
    {
        job.state = Job::State::done;
        job.fractionDone = 1;
        return;
    }
    // An interrupted child counts as interrupted only if it said nothing else; a child with a
    // message fails with that message as its reason.
    if ((interrupted || saidInterrupted) && lastMessage.empty())
    {
        job.state = Job::State::interrupted;
        return;
    }
    job.state = Job::State::failed;
    if (! lastMessage.empty())
        job.reason = lastMessage;
    else if (ending.signal != 0)
        job.reason = "the render ended with signal " + std::to_string (ending.signal);
    else
        job.reason = "the render ended with status " + std::to_string (ending.exitCode);
}

/** Every input with the files it will write, checked before anything runs. */
std::vector<Job> plannedJobs (const RenderOptions& options)
{
    // The folder is checked first, so a batch that could write nothing is refused with exit code 1
    // before any name is worked out.
    if (const auto problem = folderProblem (options.outFolder); ! problem.empty())
        throw RenderFailure { "cannot write into FOLDER " + shown (options.outFolder) + ": " + problem, 1 };

    std::vector<Job> jobs;
    FilesByIdentity inputs;
    for (const auto& input : options.files)
    {
        Job job;
        job.input = input;
        job.output = inFolder (options.outFolder, defaultOutputFor (lastNameOf (input)));
        // Replaces the output's last four characters with ".png", so an output ending in a
        // four-character extension such as ".wav" gets its plot beside it.
        if (options.plotEach)
            job.plot = job.output.substr (0, job.output.size() - 4) + ".png";
        // An input that is not there keeps bytes 0 and no identity; its child reports the failure.
        // With duplicate identities, emplace keeps the first job's index.
        if (const auto found = findFile (input))
        {
            job.bytes = found->size;
            inputs.emplace (found->identity, jobs.size());
        }
        jobs.push_back (std::move (job));
    }

    // Two targets are one folder entry when their names are, as the file system compares them;
    // existing ones are one file when they reach it, through links.
    std::map<std::string, const std::string*> byName;
    FilesByIdentity byFile;
    std::vector<const std::string*> targets;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        // Outputs and plots share one namespace here, so a plot cannot take another job's output
        // name either.
        for (const auto* target : { &jobs[i].output, &jobs[i].plot })
        {
            if (target->empty())
                continue;
            // Only the last name is compared, as every target lies in the one out folder. The map
            // remembers whose input claimed the name, so the message can name both inputs.
            const auto [named, newName] = byName.emplace (folderEntryKey (lastNameOf (*target)), &jobs[i].input);
            if (! newName)
                throw RenderFailure { "INPUTs " + shown (*named->second) + " and " + shown (jobs[i].input) + " would both be written as "
                                          + shown (*target) + ": correct them into different folders (see --help)",
                                      2 };
            const auto found = findFile (*target);
            if (! found)
                continue;
            // An existing target reached by an input's identity would overwrite that input.
            if (const auto input = inputs.find (found->identity); input != inputs.end())
                throw RenderFailure { "OUTPUT " + shown (*target) + " is the same file as INPUT " + shown (jobs[input->second].input)
                                          + "; VELOR never overwrites its input",
                                      2 };
            // Catches two different names that reach one existing file through links, which the
            // name check cannot see.
            const auto [same, newFile] = byFile.emplace (found->identity, targets.size());
            if (! newFile)
                throw RenderFailure { shown (*targets[same->second]) + " and " + shown (*target)
                                          + " are the same file: VELOR would write both into it",
                                      2 };
            targets.push_back (target);
        }
    }
    return jobs;
}

/** The arguments that make a copy of this program correct one job as a single run would. */
std::vector<std::string> childArguments (const std::string& program, const RenderOptions& options, const Job& job)
{
    // The child gets the same settings as a single run. The "--" before input and output keeps
    // names starting with "-" from being read as options.
    std::vector<std::string> arguments { program };
    arguments.insert (arguments.end(), options.settings.begin(), options.settings.end());
    if (options.quiet)
        arguments.push_back ("--quiet");
    arguments.push_back ("--report-to-parent");
    if (! job.plot.empty())
        arguments.push_back ("--plot=" + job.plot);
    arguments.push_back ("--");
    arguments.push_back (job.input);
    arguments.push_back (job.output);
    return arguments;
}

/** The display's lines: how far the batch is and the time left, then each job in progress. */
std::vector<std::string> progressLines (const std::vector<Job>& jobs, int slots, double elapsedSeconds)
{
    int finished = 0, failed = 0;
    double weightDone = 0, weightAll = 0;
    std::vector<const Job*> bySlot ((size_t) slots, nullptr);
    for (const auto& job : jobs)
    {
        // Each job weighs its input's size, at least 1 byte, so missing or empty inputs still
        // count. Finished jobs count whole, whatever their fractionDone.
        const double weight = (double) std::max<int64_t> (job.bytes, 1);
        weightAll += weight;
        weightDone += weight * (job.finished() ? 1.0 : job.fractionDone);
        finished += job.finished();
        failed += job.state == Job::State::failed;
        if (job.slot >= 0)
            bySlot[(size_t) job.slot] = &job;
    }

    const double fraction = weightDone / weightAll;
    std::string head = "VELOR: " + std::to_string (finished) + " of " + std::to_string (jobs.size()) + " files done";
    if (failed > 0)
        head += " (" + std::to_string (failed) + " failed)";
    // For example, 30 s elapsed with 0.25 of the weight done leaves 30 × 0.75 / 0.25 = 90 s, shown
    // as "about 1 min 30 s left".
    if (fraction >= estimateFromFraction && elapsedSeconds >= estimateFromSeconds)
        head += ", about " + durationText (elapsedSeconds * (1 - fraction) / fraction, false) + " left";
    else
        head += ", estimating the time left";

    std::vector<std::string> lines { head };
    for (const auto* job : bySlot)
    {
        // An empty slot still gets a blank row, so each running job keeps its row while others
        // end.
        if (job == nullptr)
        {
            lines.emplace_back();
            continue;
        }
        // For example, fractionDone 0.47 gives 47%, and 47 × 20 / 100 = 9 '#' characters of the
        // 20.
        const int percent = (int) (job->fractionDone * 100);
        const int filled = percent * barWidth / 100;
        char bar[64];
        std::snprintf (bar, sizeof (bar), "  [%s%s] %3d%%  ", std::string ((size_t) filled, '#').c_str(),
                       std::string ((size_t) (barWidth - filled), ' ').c_str(), percent);
        lines.push_back (bar + shown (job->input));
    }
    return lines;
}

/** The lines at the end: one per input, in the order given, then the total. */
void summarise (const std::vector<Job>& jobs, const RenderOptions& options, double elapsedSeconds, bool interrupted)
{
    int done = 0, failed = 0;
    double audioSeconds = 0;
    for (const auto& job : jobs)
    {
        if (job.state == Job::State::done)
        {
            ++done;
            audioSeconds += std::max (job.seconds, 0.0);
            if (! options.quiet)
            {
                char length[32];
                std::snprintf (length, sizeof (length), "%.1f s", std::max (job.seconds, 0.0));
                std::cout << shown (job.input) << ": " << length << ", input " << centsText (job.inputCents) << ", output "
                          << centsText (job.outputCents) << " -> " << shown (job.output);
                if (! job.plot.empty())
                    std::cout << " (plot " << shown (job.plot) << ")";
                std::cout << std::endl;
            }
        }
        else if (job.state == Job::State::failed)
        {
            ++failed;
            // Standard output is flushed before each message on standard error, so the two keep
            // their order on a shared terminal.
            std::cout << std::flush;
            std::cerr << messagePrefix << shown (job.input) << " failed: " << job.reason << std::endl;
        }
        for (const auto& warning : job.warnings)
        {
            std::cout << std::flush;
            std::cerr << warning << std::endl;
        }
    }
    // Successes and the total are silenced by --quiet, and the total is also left out after an
    // interrupt. Failures and warnings always print.
    if (options.quiet || interrupted)
        return;
    std::cout << "VELOR: " << done << " of " << jobs.size() << " files corrected into " << shown (options.outFolder);
    if (failed > 0)
        std::cout << " (" << failed << " failed)";
    std::cout << ": " << durationText (audioSeconds, true) << " of audio in " << durationText (elapsedSeconds, true);
    if (elapsedSeconds > 0 && audioSeconds > 0)
    {
        char speed[32];
        // For example, 600 s of audio corrected in 20 s prints ", 30x real time".
        std::snprintf (speed, sizeof (speed), ", %.0fx real time", audioSeconds / elapsedSeconds);
        std::cout << speed;
    }
    std::cout << std::endl;
}
} // namespace

int renderBatch (const RenderOptions& options)
{
    auto jobs = plannedJobs (options);
    const auto program = ownProgramPath();
    // The slot count is options.jobs, or the core count (at least 1) when it is 0. It never
    // exceeds the number of jobs, so the display has no row that could never be used.
    int slots = options.jobs > 0 ? options.jobs : (int) std::max (1u, std::thread::hardware_concurrency());
    slots = std::min (slots, (int) jobs.size());

    catchInterrupts();
    const auto started = Clock::now();
    BatchDisplay display (! options.quiet && standardErrorIsTerminal());
    // Set one interval in the past, so the first pass draws at once.
    auto lastDrawn = Clock::now() - redrawInterval;
    Wake wake;
    uint64_t eventsSeen = 0;
    std::vector<bool> slotTaken ((size_t) slots, false);
    size_t next = 0;
    int running = 0;
    int interrupt = 0;

    for (;;)
    {
        // The interrupt is read only until one arrives. Each running child is then asked to stop
        // once, and no new child starts.
        if (interrupt == 0 && (interrupt = interruptReceived()) != 0)
            for (auto& job : jobs)
                if (job.state == Job::State::running)
                    job.child->interrupt();

        while (interrupt == 0 && running < slots && next < jobs.size())
        {
            auto& job = jobs[next++];
            // Records what sits at the output before the child can replace it, for settle's check.
            if (const auto found = findFile (job.output))
                job.outputBefore = found->identity;
            try
            {
                job.child = std::make_unique<ChildProcess> (childArguments (program, options, job), wake);
            }
            catch (const RenderFailure& failure)
            {
                // A child that cannot start fails on its own, takes no slot, and the loop goes on
                // to the next job.
                job.state = Job::State::failed;
                job.reason = failure.message;
                continue;
            }
            job.state = Job::State::running;
            // Takes the lowest free slot. One is always free, because running < slots.
            job.slot = (int) (std::find (slotTaken.begin(), slotTaken.end(), false) - slotTaken.begin());
            slotTaken[(size_t) job.slot] = true;
            ++running;
        }

        for (auto& job : jobs)
        {
            if (job.state != Job::State::running)
                continue;
            readReport (job, job.child->takeOutput());
            job.errors += job.child->takeErrors();
            if (! job.child->outputsClosed())
                continue;
            // Once both outputs are closed, wait returns without blocking. Output is taken again
            // after it, so text the readers stored since the first take is not lost.
            const auto ending = job.child->wait();
            readReport (job, job.child->takeOutput());
            job.errors += job.child->takeErrors();
            slotTaken[(size_t) job.slot] = false;
            settle (job, ending, interrupt != 0);
            job.child.reset();
            --running;
        }

        // The loop ends when no child runs and none will start: either all were started, or an
        // interrupt stopped the starting.
        if (running == 0 && (interrupt != 0 || next == jobs.size()))
            break;

        if (display.isShown() && Clock::now() - lastDrawn >= redrawInterval)
        {
            display.draw (progressLines (jobs, slots, secondsSince (started)));
            lastDrawn = Clock::now();
        }

        std::unique_lock<std::mutex> locked (wake.lock);
        // Sleeps at most one redraw interval, and not at all if events were counted since the last
        // look. This way an event counted while the loop was busy cannot be missed.
        wake.condition.wait_for (locked, redrawInterval, [&] { return wake.events != eventsSeen; });
        eventsSeen = wake.events;
    }

    // Clearing first makes the summary start where the display's first row was.
    display.clear();
    summarise (jobs, options, secondsSince (started), interrupt != 0);

    if (interrupt != 0)
    {
        const auto done = std::count_if (jobs.begin(), jobs.end(), [] (const Job& job) { return job.state == Job::State::done; });
        std::cout << std::flush;
        std::cerr << messagePrefix << "interrupted; " << done << " of " << jobs.size() << " files were corrected, no other file was written or replaced"
                  << std::endl;
        // Does not return: the process ends as the interrupt would have ended it.
        endAsInterrupted (interrupt);
    }
    // Exit status 0 requires every job done; any failed job gives 1.
    const bool allDone = std::all_of (jobs.begin(), jobs.end(), [] (const Job& job) { return job.state == Job::State::done; });
    return allDone ? 0 : 1;
}
