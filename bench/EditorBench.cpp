// What the window costs, at window widths 750 and 1500 and display scales 1 and 2:
//   - a full composition of the design space (done at opening and at a skin switch),
//   - a full resample into the screen cache (done when the window's pixel size changes),
//   - one key change as the user or the host makes it: the parameter changes, the key is
//     re-composed, and the area the editor asks to repaint is painted into a frame as the
//     window system would (resample of what changed, blit): a white key, a black key with its
//     halo, and a black key whose halo overlaps its lit neighbours' (every note allowed),
//   - an open window left alone for 10 s, with the pointer away from it and resting over it:
//     the CPU time of the whole process (every thread: the message thread, the framework's
//     timer thread and any other) per second of wall-clock time, in percent of one core, the
//     message and timer threads' shares, their wake-ups per second, and the number of paints,
//   - an open window with its processor against an empty framework window of the same size,
//     taken in turns, so that the load of the machine falls on both alike, and their ratio.
// Each table ends with its target and whether this run met it.
// and the controls, at width 1500 and scale 2 (and 750 at scale 1 for comparison), each painting
// what the editor asks to repaint:
//   - the retune bar moved across the whole track by the host (compose, resample, blit), with
//     and without a preset's light changing too,
//   - one wheel step over the bar, from the slider's handler to the blit,
//   - drawing a drop-down list's two images (once per list opened), and the first, a middle and
//     the last frame of its opening at 60 Hz (the key list, the tallest).
// and the expression card at the same sizes: opening it from the header tag and painting the
// window with the card over it (with its picture still to decode, decoded but not yet at the
// window's size, and as every later opening), and a control's change on the open card, from the
// host and by a wheel step on a bar, each painting what it asked to repaint.
// Needs a display for the idle part; ./velor bench --editor starts a virtual one. With --no-idle
// (build/editor_bench --no-idle under a display) only the times are measured.
#include "DesignSpace.h"
#include "EditorProbe.h"
#include "RetuneSpeed.h"
#include "Selectors.h"
#include "MessageLoop.h"
#include "HostDisplay.h"
#include "NoteKeys.h"
#include "RetunerProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <dirent.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <string>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Fastest and median time of a piece of work, ms. On a busy machine the fastest run is the
    better estimate of the work itself; the median shows what the load adds. */
struct Timing
{
    double fastest, median;
};

template <typename Work>
Timing timeMs (int runs, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const double start = nowMs();
        work();
        times.push_back (nowMs() - start);
    }
    std::sort (times.begin(), times.end());
    return { times.front(), times[times.size() / 2] };
}

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec * 1e-6;
}

struct CountingEditor : RetunerEditor
{
    using RetunerEditor::RetunerEditor;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        RetunerEditor::paint (g);
    }
    int paints = 0;
};

/** Paints the editor as its window would for a repaint of area, at display scale s; with its
    children (an open list) when asked. */
void paintArea (RetunerEditor& editor, juce::Image& frame, float s, const juce::RectangleList<int>& area,
                bool withChildren = false)
{
    juce::Graphics g (frame);
    g.addTransform (juce::AffineTransform::scale (s));
    g.reduceClipRegion (area);
    if (withChildren)
        editor.paintEntireComponent (g, false);
    else
        editor.paint (g);
}

/** Stands in for the window: collects the areas the editor asks to repaint, as separate
    rectangles, which the window system paints in one pass clipped to all of them. */
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        asked.add (area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int> asked;
};

/** Makes the editor visible, so that it asks for repaints, and gives it a recorder to catch them. */
RepaintRecorder& recordRepaints (RetunerEditor& editor)
{
    auto* recorder = new RepaintRecorder();
    editor.setCachedComponentImage (recorder); // the editor owns it from here
    editor.setVisible (true);
    return *recorder;
}

/** Work that changes what the editor shows, followed by the paint of what it asked to repaint
    (with the editor's children when asked), as one piece of work to time. */
template <typename Work>
auto changeThenPaint (RepaintRecorder& recorder, RetunerEditor& editor, juce::Image& frame, float s, bool withChildren,
                      Work work)
{
    return [&recorder, &editor, &frame, s, withChildren, work] {
        recorder.asked.clear();
        work();
        paintArea (editor, frame, s, recorder.asked, withChildren);
    };
}

/** Toggles a note the way the host does and paints what the editor asked to repaint, timed end
    to end. The editor must be visible (so that it asks) and wear recorder. */
Timing keyChangeMs (RetunerProcessor& processor, RetunerEditor& editor, RepaintRecorder& recorder,
                    juce::Image& frame, float s, int pitchClass)
{
    auto* parameter = processor.valueTreeState.getParameter ("note" + juce::String (pitchClass));
    return timeMs (41, changeThenPaint (recorder, editor, frame, s, false, [&] {
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
    }));
}

/** One thread's scheduler time (ns precision, from /proc) and voluntary context switches. */
struct ThreadUse
{
    double seconds = 0.0;
    long wakeups = 0;
};

/** The name the message thread (the process's first thread) goes by in threadUse. */
const std::string messageThread = "(message thread)";

/** Every thread of this process, by name (threads of one name added up); the message thread as
    messageThread, whatever the program is called. */
std::map<std::string, ThreadUse> threadUse()
{
    std::map<std::string, ThreadUse> use;
    if (auto* folder = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (folder))
        {
            if (entry->d_name[0] == '.')
                continue;
            const std::string task = std::string ("/proc/self/task/") + entry->d_name;
            std::string name, line;
            double ns = 0.0;
            long wakeups = 0;
            std::getline (std::ifstream (task + "/comm"), name);
            std::ifstream (task + "/schedstat") >> ns;
            std::ifstream status (task + "/status");
            while (std::getline (status, line))
                if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                    wakeups = std::stol (line.substr (line.find (':') + 1));
            if (std::atoi (entry->d_name) == (int) getpid())
                name = messageThread;
            use[name].seconds += ns * 1e-9;
            use[name].wakeups += wakeups;
        }
        closedir (folder);
    }
    return use;
}

/** What the retune control and the lists cost; prints one row. */
void controlCosts (int width, float s)
{
    using Probe = RetunerEditorProbe;
    RetunerProcessor processor;
    processor.setWindowWidth (width);
    RetunerEditor editor (processor);
    juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * s),
                       juce::roundToInt ((float) editor.getHeight() * s), true);
    paintArea (editor, frame, s, editor.getLocalBounds()); // the screen cache at this scale
    auto& recorder = recordRepaints (editor);
    // A change made by work(), then the paint of what it asked to repaint.
    const auto changeAndPaint = [&] (auto work) { return changeThenPaint (recorder, editor, frame, s, false, work); };

    // The host moves the bar from 0 to 100 ms and back, each move across the whole track; the
    // 0 ms preset's light goes out and on with it, at the other end of the window.
    auto* retune = processor.valueTreeState.getParameter ("retuneMs");
    const auto barMove = timeMs (21, changeAndPaint ([&] {
        retune->setValueNotifyingHost (retune->getValue() < 0.5f ? 1.0f : 0.0f);
    }));
    // The same without the preset: from 0.1 to 100 ms and back.
    const float nearlyZero = retune->convertTo0to1 (0.1f);
    const auto barAlone = timeMs (21, changeAndPaint ([&] {
        retune->setValueNotifyingHost (retune->getValue() < 0.5f ? 1.0f : nearlyZero);
    }));

    // Clicks on the 0 ms and 25 ms presets in turn: in a window not on the screen the bar jumps
    // to its place at once, so each click changes the strip's light and the bar together.
    auto* presetNone = RetunerEditorProbe::childTitled (editor, "Retune speed 0 ms");
    auto* presetSlow = RetunerEditorProbe::childTitled (editor, "Retune speed 25 ms");
    bool slow = false;
    const auto presetClick = timeMs (21, changeAndPaint ([&] {
        slow = ! slow;
        dynamic_cast<HitArea*> (slow ? presetSlow : presetNone)->onClick();
    }));

    // A wheel notch over the bar at 40 ms, alternately up and down, through the slider's handler.
    retune->setValueNotifyingHost (retune->convertTo0to1 (40.0f));
    paintArea (editor, frame, s, editor.getLocalBounds());
    auto* slider = RetunerEditorProbe::childTitled (editor, "Retune Speed");
    const auto over = slider->getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), over, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, slider, slider, juce::Time::getCurrentTime(), over, juce::Time::getCurrentTime(),
                                  0, false);
    float notch = 50.0f / 256.0f;
    const auto wheel = timeMs (21, changeAndPaint ([&] {
        juce::MouseWheelDetails details {};
        details.deltaY = notch = -notch;
        slider->mouseWheelMove (event, details);
    }));

    // The key list: its two images, then frames of its opening.
    Probe::toggleMenu (editor, 1);
    auto* menu = Probe::openMenu (editor);
    const float k = (float) editor.getWidth() / DesignSpace::width;
    float scaleStep = 0.0f;
    const auto images = timeMs (5, [&] {
        // A scale a hair different each time, so the images are drawn afresh.
        menu->prepareImages (k * s * (1.0f + (scaleStep += 1.0e-4f)));
    });
    menu->prepareImages (k * s);

    // A frame at 60 Hz: the list moves on from where it was a frame earlier and the window paints
    // what that asked to repaint.
    const auto frameAt = [&] (double elapsedMs) {
        constexpr double start = 1.0e6, frameMs = 1000.0 / 60.0;
        std::vector<double> times;
        for (int run = 0; run < 21; ++run)
        {
            menu->startOpening (start);
            if (elapsedMs > frameMs)
                menu->advanceOpening (start + elapsedMs - frameMs);
            recorder.asked.clear();
            const double begin = nowMs();
            menu->advanceOpening (start + elapsedMs);
            paintArea (editor, frame, s, recorder.asked, true);
            times.push_back (nowMs() - begin);
        }
        std::sort (times.begin(), times.end());
        return Timing { times.front(), times[times.size() / 2] };
    };
    const auto firstFrame = frameAt (1000.0 / 60.0);
    const auto halfOpen = frameAt (Selectors::openingMs / 2.0);
    const auto fullyOpen = frameAt (Selectors::openingMs);
    processor.editorBeingDeleted (&editor);

    const auto cell = [] (Timing t) { return juce::String (t.fastest, 2) + " / " + juce::String (t.median, 2); };
    std::printf ("%-6d %-5.0f %-14s %-14s %-14s %-14s %-14s %-14s %-14s %-14s\n", width, s, cell (barMove).toRawUTF8(),
                 cell (barAlone).toRawUTF8(), cell (presetClick).toRawUTF8(), cell (wheel).toRawUTF8(),
                 cell (images).toRawUTF8(), cell (firstFrame).toRawUTF8(), cell (halfOpen).toRawUTF8(),
                 cell (fullyOpen).toRawUTF8());
    std::fflush (stdout);
}

struct Idle
{
    double cpuPercent = 0.0;    // the whole process, percent of one core
    double messagePercent = 0.0, timerPercent = 0.0;
    double messageWakeups = 0.0, timerWakeups = 0.0; // per second
    int paints = 0;
};

/** Runs the message loop as an application's does, blocking between events, for seconds. */
Idle measureIdle (double seconds)
{
    bool done = false;
    juce::Timer::callAfterDelay ((int) (seconds * 1000), [&] { done = true; });
    const auto threadsBefore = threadUse();
    const double cpuBefore = cpuSeconds(), wallBefore = nowMs();
    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
    const double wall = (nowMs() - wallBefore) / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    auto threadsAfter = threadUse();

    const auto change = [&] (const std::string& name) {
        const auto before = threadsBefore.count (name) != 0 ? threadsBefore.at (name) : ThreadUse {};
        const auto after = threadsAfter[name];
        return ThreadUse { after.seconds - before.seconds, after.wakeups - before.wakeups };
    };
    const auto message = change (messageThread), timer = change ("JUCE Timer");
    return { 100.0 * cpu / wall, 100.0 * message.seconds / wall, 100.0 * timer.seconds / wall,
             (double) message.wakeups / wall, (double) timer.wakeups / wall, 0 };
}

void printIdle (const char* what, const Idle& idle)
{
    std::printf ("%-34s %8.2f %9.2f %7.2f %10.0f %8.0f %7d\n", what, idle.cpuPercent, idle.messagePercent,
                 idle.timerPercent, idle.messageWakeups, idle.timerWakeups, idle.paints);
    std::fflush (stdout);
}

/** A place on the virtual screen that no window of the benchmark covers. */
const juce::Point<int> awayFromTheWindows { 3190, 2390 };

/** The editor alone on the screen for 10 s, once with the pointer away and once resting on it. */
std::pair<Idle, Idle> idleWindow (RetunerProcessor& processor, float s)
{
    juce::Desktop::getInstance().setGlobalScaleFactor (s);
    juce::Desktop::setMousePosition (awayFromTheWindows);
    CountingEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoopUntil ([&] { return editor.paints > 0; }, 5000);
    pumpMessages (1000); // settle: the first full resample and any late expose

    std::pair<Idle, Idle> result;
    for (auto* idle : { &result.first, &result.second })
    {
        const int paintsBefore = editor.paints;
        *idle = measureIdle (10.0);
        idle->paints = editor.paints - paintsBefore;

        // Then over the plate, clear of the keys, where no tip shows.
        juce::Desktop::setMousePosition (editor.localPointToGlobal (juce::Point<int> (20, 20)));
        pumpMessages (500);
    }

    juce::Desktop::setMousePosition (awayFromTheWindows);
    processor.editorBeingDeleted (&editor);
    editor.removeFromDesktop();
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    return result;
}
/** What the expression card costs; prints one row. */
void expressionCosts (int width, float s)
{
    using Probe = RetunerEditorProbe;
    RetunerProcessor processor;
    processor.setWindowWidth (width);
    RetunerEditor editor (processor);
    juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * s),
                       juce::roundToInt ((float) editor.getHeight() * s), true);
    paintArea (editor, frame, s, editor.getLocalBounds());
    auto& recorder = recordRepaints (editor);
    auto& expression = Probe::expression (editor);
    auto* tag = Probe::hitAreaTitled (editor, "Expression: defaults");
    if (tag == nullptr)
        return;

    // A click on the tag, then the paint of what it asked to repaint (the whole window: the card
    // dims all of it), with the card; then closed again.
    const auto open = [&] {
        recorder.asked.clear();
        tag->onClick();
        paintArea (editor, frame, s, recorder.asked, true);
    };
    // Cold: the card's picture still to decode, as when the card opens before the window has
    // finished decoding it in the background. First: decoded, but not yet resampled to the screen.
    const auto cold = timeMs (5, [&] {
        Probe::dropCardPictures (editor, true);
        open();
        expression.closeCard();
    });
    const auto first = timeMs (5, [&] {
        Probe::dropCardPictures (editor, false);
        open();
        expression.closeCard();
    });
    const auto warm = timeMs (11, [&] {
        open();
        expression.closeCard();
    });

    open();
    auto& card = expression.card();
    const auto changeAndPaint = [&] (auto work) { return changeThenPaint (recorder, editor, frame, s, true, work); };
    auto* humanize = processor.valueTreeState.getParameter ("humanize");
    const auto hostChange = timeMs (21, changeAndPaint ([&] {
        humanize->setValueNotifyingHost (humanize->getValue() < 0.5f ? 0.75f : 0.25f);
    }));

    auto& bar = Probe::bar (card, 1);
    const auto over = bar.getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), over, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &bar, &bar, juce::Time::getCurrentTime(), over, juce::Time::getCurrentTime(), 0,
                                  false);
    float notch = 50.0f / 256.0f;
    const auto wheel = timeMs (21, changeAndPaint ([&] {
        juce::MouseWheelDetails details {};
        details.deltaY = notch = -notch;
        bar.mouseWheelMove (event, details);
    }));
    processor.editorBeingDeleted (&editor);

    const auto cell = [] (Timing t) { return juce::String (t.fastest, 2) + " / " + juce::String (t.median, 2); };
    std::printf ("%-6d %-5.0f %-16s %-16s %-16s %-16s %-16s\n", width, s, cell (cold).toRawUTF8(), cell (first).toRawUTF8(),
                 cell (warm).toRawUTF8(), cell (hostChange).toRawUTF8(), cell (wheel).toRawUTF8());
    std::fflush (stdout);
}

/** The median of some values. */
double medianOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** An open window with its processor against an empty framework window of the same size, both
    idle with the pointer away, each made afresh and alone in the process. */
struct AgainstEmpty
{
    double ours = 0.0, empty = 0.0; // median CPU of the whole process, percent of one core
    double ratio = 0.0;             // median of the ratios of neighbouring measurements
    double oursWakeups = 0.0, emptyWakeups = 0.0; // median wake-ups per second, both threads
};

/** Rounds of the two in turns (and in turns first), seconds each: neighbours share the load the
    machine has at the time, so their ratio says more than either alone. */
AgainstEmpty windowAgainstEmpty (int width, float s, int rounds, double seconds)
{
    juce::Desktop::getInstance().setGlobalScaleFactor (s);
    juce::Desktop::setMousePosition (awayFromTheWindows);
    std::vector<double> ours, empty, ratios, oursWakeups, emptyWakeups;
    for (int round = 0; round < rounds; ++round)
    {
        Idle withWindow, withEmpty;
        const bool oursFirst = round % 2 == 0;
        for (const bool measureOurs : { oursFirst, ! oursFirst })
        {
            if (measureOurs)
            {
                RetunerProcessor processor;
                processor.setWindowWidth (width);
                CountingEditor editor (processor);
                editor.addToDesktop (0);
                editor.setVisible (true);
                runMessageLoopUntil ([&] { return editor.paints > 0; }, 5000);
                pumpMessages (500);
                withWindow = measureIdle (seconds);
                processor.editorBeingDeleted (&editor);
                editor.removeFromDesktop();
            }
            else
            {
                juce::Component window;
                window.setSize (width, DesignSpace::heightOf (false) * width / DesignSpace::width);
                window.setOpaque (true);
                window.addToDesktop (0);
                window.setVisible (true);
                pumpMessages (500);
                withEmpty = measureIdle (seconds);
            }
        }
        ours.push_back (withWindow.cpuPercent);
        empty.push_back (withEmpty.cpuPercent);
        ratios.push_back (withWindow.cpuPercent / withEmpty.cpuPercent);
        oursWakeups.push_back (withWindow.messageWakeups + withWindow.timerWakeups);
        emptyWakeups.push_back (withEmpty.messageWakeups + withEmpty.timerWakeups);
    }
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    return { medianOf (ours), medianOf (empty), medianOf (ratios), medianOf (oursWakeups), medianOf (emptyWakeups) };
}
} // namespace

int main (int argc, char** argv)
{
    // --no-idle leaves out the idle measurements, which take most of the time.
    const bool withIdle = ! (argc > 1 && juce::String (argv[1]) == "--no-idle");
    tolerateXErrors();
    const juce::ScopedJuceInitialiser_GUI framework;

    // The skin setting from a scratch folder, never the user's own.
    const auto settingsHome = juce::File::createTempFile ("velor-bench-settings");
    settingsHome.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", settingsHome.getFullPathName().toRawUTF8(), 1);

    std::printf ("Times in ms, fastest / median run (key changes: 41 runs, compose 11, resample 7).\n");
    std::printf ("%-6s %-5s %-14s %-14s %-14s %-14s %-14s\n", "width", "scale", "compose", "resample",
                 "white key", "black key", "black, all on");
    std::vector<std::pair<juce::String, std::pair<Idle, Idle>>> idles;
    Timing blackAtLargest {};

    for (const int width : { 750, 1500 })
        for (const float s : { 1.0f, 2.0f })
        {
            RetunerProcessor processor;
            processor.setWindowWidth (width);
            // C major plus C#, so the black key's change carries its halo.
            processor.valueTreeState.getParameter ("note1")->setValueNotifyingHost (1.0f);

            Timing composeMs {}, resampleMs {}, whiteMs {}, blackMs {}, crowdedMs {};
            {
                RetunerEditor editor (processor);
                const auto everything = DesignSpace::boundsOf (false);
                composeMs = timeMs (11, [&] { RetunerEditorProbe::renderRegion (editor, everything); });

                juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * s),
                                   juce::roundToInt ((float) editor.getHeight() * s), true);
                resampleMs = timeMs (7, [&] {
                    RetunerEditorProbe::screenCache (editor) = {};
                    paintArea (editor, frame, s, editor.getLocalBounds());
                });

                auto& recorder = recordRepaints (editor);
                whiteMs = keyChangeMs (processor, editor, recorder, frame, s, 4);
                blackMs = keyChangeMs (processor, editor, recorder, frame, s, 1);
                for (int note = 0; note < 12; ++note)
                    processor.valueTreeState.getParameter ("note" + juce::String (note))->setValueNotifyingHost (1.0f);
                crowdedMs = keyChangeMs (processor, editor, recorder, frame, s, 3);
                for (int note = 0; note < 12; ++note)
                    processor.valueTreeState.getParameter ("note" + juce::String (note))
                        ->setValueNotifyingHost (juce::MidiMessage::isMidiNoteBlack (note) && note != 1 ? 0.0f : 1.0f);
                processor.editorBeingDeleted (&editor);
            }

            if (withIdle)
                idles.push_back ({ juce::String (width) + " x " + juce::String (s, 0), idleWindow (processor, s) });
            if (width == 1500 && s == 2.0f)
                blackAtLargest = blackMs;
            const auto cell = [] (Timing t) { return juce::String (t.fastest, 2) + " / " + juce::String (t.median, 2); };
            std::printf ("%-6d %-5.0f %-14s %-14s %-14s %-14s %-14s\n", width, s, cell (composeMs).toRawUTF8(),
                         cell (resampleMs).toRawUTF8(), cell (whiteMs).toRawUTF8(), cell (blackMs).toRawUTF8(),
                         cell (crowdedMs).toRawUTF8());
            std::fflush (stdout);
        }

    std::printf ("Target: a black key change at 1500 x 2 under 2 ms median: %.2f ms (fastest %.2f), %s.\n",
                 blackAtLargest.median, blackAtLargest.fastest, blackAtLargest.median < 2.0 ? "met" : "NOT met");

    std::printf ("\nControls, ms, fastest / median run.\n");
    std::printf ("%-6s %-5s %-14s %-14s %-14s %-14s %-14s %-14s %-14s %-14s\n", "width", "scale", "bar + preset",
                 "bar across", "preset click", "wheel step", "list images", "first frame", "middle frame", "last frame");
    for (const int width : { 750, 1500 })
        for (const float s : { 1.0f, 2.0f })
            controlCosts (width, s);

    std::printf ("\nThe expression card, ms, fastest / median run (openings 5 and 11 runs, changes 21): opening\n"
                 "it with its picture still to decode, with the picture decoded (as the window does while it\n"
                 "opens) but not yet at this size, and again; a change from the host; a wheel step on a bar.\n");
    std::printf ("%-6s %-5s %-16s %-16s %-16s %-16s %-16s\n", "width", "scale", "cold opening", "first opening",
                 "opening", "host change", "wheel on a bar");
    for (const int width : { 750, 1500 })
        for (const float s : { 1.0f, 2.0f })
            expressionCosts (width, s);
    if (! withIdle)
    {
        settingsHome.deleteRecursively();
        return 0;
    }

    std::printf ("\nAn idle window (with its processor) over 10 s. CPU in percent of one core: the whole\n"
                 "process, then the message thread and the framework's timer thread alone; their wake-ups\n"
                 "per second; paints.\n");
    std::printf ("%-34s %8s %9s %7s %10s %8s %7s\n", "", "process", "message", "timer", "msg wakes", "t wakes", "paints");
    for (const auto& [what, idle] : idles)
    {
        printIdle ((what + ", pointer away").toRawUTF8(), idle.first);
        printIdle ((what + ", pointer resting on it").toRawUTF8(), idle.second);
    }

    // What the rest costs by itself: no window, the processor alone (it polls for key and scale
    // changes made on the audio thread), then an empty framework window of the default size (on
    // Linux every window runs a timer at the display's refresh rate, 100 Hz without one).
    printIdle ("no window open", measureIdle (10.0));
    {
        RetunerProcessor processor;
        printIdle ("a processor, no window", measureIdle (10.0));
    }
    {
        juce::Component empty;
        empty.setSize (750, 560);
        empty.setOpaque (true);
        empty.addToDesktop (0);
        empty.setVisible (true);
        pumpMessages (1000);
        printIdle ("an empty 750 x 560 window", measureIdle (10.0));
    }

    std::printf ("\nAn idle window with its processor against an empty framework window of the same size,\n"
                 "pointer away, 3 s each, in turns, 9 rounds: median CPU of the whole process in percent of one\n"
                 "core, median wake-ups per second of the message and timer threads together, and the median\n"
                 "ratio of neighbouring measurements.\n");
    std::printf ("%-12s %8s %8s %10s %10s %7s\n", "", "window", "empty", "w wakes", "e wakes", "ratio");
    double worstRatio = 0.0;
    for (const auto& [width, s] : { std::pair { 750, 1.0f }, std::pair { 1500, 2.0f } })
    {
        const auto r = windowAgainstEmpty (width, s, 9, 3.0);
        worstRatio = std::max (worstRatio, r.ratio);
        std::printf ("%-12s %8.2f %8.2f %10.0f %10.0f %7.2f\n", (juce::String (width) + " x " + juce::String (s, 0)).toRawUTF8(),
                     r.ours, r.empty, r.oursWakeups, r.emptyWakeups, r.ratio);
        std::fflush (stdout);
    }
    std::printf ("Target: an idle window at most 1.2 times an empty window: %.2f, %s.\n", worstRatio,
                 worstRatio <= 1.2 ? "met" : "NOT met");

    settingsHome.deleteRecursively();
    return 0;
}
