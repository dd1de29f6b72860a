// What the window costs, at window widths 750 and 1500 and display scales 1 and 2:
//   - a full composition of the design space (done at opening and at a skin switch),
//   - a full resample into the screen cache (done when the window's pixel size changes),
//   - one key change as the user or the host makes it: the parameter changes, the key is
//     re-composed, its screen area resampled and blitted (a white key, and a black key with its halo),
//   - an open window left alone for 10 s: the process's CPU time and the number of paints;
// and the controls, at width 1500 and scale 2 (and 750 at scale 1 for comparison):
//   - the retune bar moved across the whole track by the host (compose, resample, blit), with
//     and without a preset's light changing too,
//   - one wheel step over the bar, from the slider's handler to the blit,
//   - drawing a drop-down list's two images (once per list opened), and the first, a middle and
//     the last frame of its opening at 60 Hz (the key list, the tallest).
// Needs a display for the idle part; ./velor bench --editor starts a virtual one.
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

/** Paints the editor as its window would for a repaint of area, at display scale s. */
void paintArea (RetunerEditor& editor, juce::Image& frame, float s, juce::Rectangle<int> area)
{
    juce::Graphics g (frame);
    g.addTransform (juce::AffineTransform::scale (s));
    g.reduceClipRegion (area);
    editor.paint (g);
}

/** Toggles a note the way the host does and repaints what changed, timed end to end. */
Timing keyChangeMs (RetunerProcessor& processor, RetunerEditor& editor, juce::Image& frame, float s, int pitchClass)
{
    auto* parameter = processor.valueTreeState.getParameter ("note" + juce::String (pitchClass));
    const auto area = DesignSpace::touchedPixels (NoteKeys::repaintArea (pitchClass),
                                                  (float) editor.getWidth() / DesignSpace::width, 1);
    return timeMs (41, [&] {
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        paintArea (editor, frame, s, area);
    });
}

/** The window area whose screen cache a change has marked, in window pixels at scale s. */
juce::Rectangle<int> markedArea (RetunerEditor& editor, float s)
{
    return (RetunerEditorProbe::dirtyRect (editor).toFloat() / s).getSmallestIntegerContainer();
}

/** Paints the editor and its children (an open list) as its window would for a repaint of area. */
void paintWithChildren (RetunerEditor& editor, juce::Image& frame, float s, juce::Rectangle<int> area)
{
    juce::Graphics g (frame);
    g.addTransform (juce::AffineTransform::scale (s));
    g.reduceClipRegion (area);
    editor.paintEntireComponent (g, false);
}

juce::Component* childTitled (juce::Component& parent, const juce::String& title)
{
    for (auto* child : parent.getChildren())
        if (child->getTitle() == title)
            return child;
    return nullptr;
}

/** What the retune control and the lists cost; prints one row. */
void controlCosts (int width, float s)
{
    using Probe = RetunerEditorProbe;
    RetunerProcessor processor;
    processor.valueTreeState.state.setProperty ("uiWidth", width, nullptr);
    RetunerEditor editor (processor);
    juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * s),
                       juce::roundToInt ((float) editor.getHeight() * s), true);
    paintArea (editor, frame, s, editor.getLocalBounds()); // the screen cache at this scale

    // The host moves the bar from 0 to 100 ms and back, each move across the whole track; the
    // 0 ms preset's light goes out and on with it, at the other end of the window.
    auto* retune = processor.valueTreeState.getParameter ("retuneMs");
    const auto barMove = timeMs (21, [&] {
        retune->setValueNotifyingHost (retune->getValue() < 0.5f ? 1.0f : 0.0f);
        paintArea (editor, frame, s, markedArea (editor, s));
    });
    // The same without the preset: from 0.1 to 100 ms and back.
    const float nearlyZero = retune->convertTo0to1 (0.1f);
    const auto barAlone = timeMs (21, [&] {
        retune->setValueNotifyingHost (retune->getValue() < 0.5f ? 1.0f : nearlyZero);
        paintArea (editor, frame, s, markedArea (editor, s));
    });

    // A wheel notch over the bar at 40 ms, alternately up and down, through the slider's handler.
    retune->setValueNotifyingHost (retune->convertTo0to1 (40.0f));
    paintArea (editor, frame, s, editor.getLocalBounds());
    auto* slider = childTitled (editor, "Retune Speed");
    const auto over = slider->getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), over, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, slider, slider, juce::Time::getCurrentTime(), over, juce::Time::getCurrentTime(),
                                  0, false);
    float notch = 50.0f / 256.0f;
    const auto wheel = timeMs (21, [&] {
        juce::MouseWheelDetails details {};
        details.deltaY = notch = -notch;
        slider->mouseWheelMove (event, details);
        paintArea (editor, frame, s, markedArea (editor, s));
    });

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
    // what that changed.
    const auto frameAt = [&] (double elapsedMs) {
        constexpr double start = 1.0e6, frameMs = 1000.0 / 60.0;
        const auto revealedAt = [] (double ms) {
            return Selectors::revealedAt ((float) Selectors::listHeight (1), Selectors::openingProgress (ms));
        };
        const auto area = (Selectors::openingChange (1, revealedAt (elapsedMs - frameMs), revealedAt (elapsedMs)) * k)
                              .getSmallestIntegerContainer()
                              .expanded (2);
        std::vector<double> times;
        for (int run = 0; run < 21; ++run)
        {
            menu->startOpening (start);
            if (elapsedMs > frameMs)
                menu->advanceOpening (start + elapsedMs - frameMs);
            const double begin = nowMs();
            menu->advanceOpening (start + elapsedMs);
            paintWithChildren (editor, frame, s, area);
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
    std::printf ("%-6d %-5.0f %-14s %-14s %-14s %-14s %-14s %-14s %-14s\n", width, s, cell (barMove).toRawUTF8(),
                 cell (barAlone).toRawUTF8(), cell (wheel).toRawUTF8(), cell (images).toRawUTF8(), cell (firstFrame).toRawUTF8(),
                 cell (halfOpen).toRawUTF8(), cell (fullyOpen).toRawUTF8());
    std::fflush (stdout);
}

struct Idle
{
    double cpuPercent;
    int paints;
};

/** Runs the message loop as an application's does, blocking between events, for seconds;
    returns the process's CPU use over that time, in percent of one core. */
double cpuPercentWhileIdle (double seconds)
{
    bool done = false;
    juce::Timer::callAfterDelay ((int) (seconds * 1000), [&] { done = true; });
    const double cpuBefore = cpuSeconds(), wallBefore = nowMs();
    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
    return 100.0 * (cpuSeconds() - cpuBefore) / ((nowMs() - wallBefore) / 1000.0);
}

Idle idleWindow (RetunerProcessor& processor, float s)
{
    juce::Desktop::getInstance().setGlobalScaleFactor (s);
    CountingEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoopUntil ([&] { return editor.paints > 0; }, 5000);
    pumpMessages (1000); // settle: the first full resample and any late expose

    const int paintsBefore = editor.paints;
    const double cpu = cpuPercentWhileIdle (10.0);

    processor.editorBeingDeleted (&editor);
    editor.removeFromDesktop();
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    return { cpu, editor.paints - paintsBefore };
}
} // namespace

int main()
{
    tolerateXErrors();
    const juce::ScopedJuceInitialiser_GUI framework;

    // The skin setting from a scratch folder, never the user's own.
    const auto settingsHome = juce::File::createTempFile ("velor-bench-settings");
    settingsHome.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", settingsHome.getFullPathName().toRawUTF8(), 1);

    std::printf ("Times in ms, fastest / median run.\n");
    std::printf ("%-6s %-5s %-14s %-14s %-14s %-14s %10s %7s\n", "width", "scale", "compose", "resample",
                 "white key", "black key", "idle CPU %", "paints");

    for (const int width : { 750, 1500 })
        for (const float s : { 1.0f, 2.0f })
        {
            RetunerProcessor processor;
            processor.valueTreeState.state.setProperty ("uiWidth", width, nullptr);
            // C major plus C#, so the black key's change carries its halo.
            processor.valueTreeState.getParameter ("note1")->setValueNotifyingHost (1.0f);

            Timing composeMs {}, resampleMs {}, whiteMs {}, blackMs {};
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

                whiteMs = keyChangeMs (processor, editor, frame, s, 4);
                blackMs = keyChangeMs (processor, editor, frame, s, 1);
                processor.editorBeingDeleted (&editor);
            }

            const auto idle = idleWindow (processor, s);
            const auto cell = [] (Timing t) { return juce::String (t.fastest, 2) + " / " + juce::String (t.median, 2); };
            std::printf ("%-6d %-5.0f %-14s %-14s %-14s %-14s %10.2f %7d\n", width, s, cell (composeMs).toRawUTF8(),
                         cell (resampleMs).toRawUTF8(), cell (whiteMs).toRawUTF8(), cell (blackMs).toRawUTF8(),
                         idle.cpuPercent, idle.paints);
            std::fflush (stdout);
        }

    std::printf ("\nControls, ms, fastest / median run.\n");
    std::printf ("%-6s %-5s %-14s %-14s %-14s %-14s %-14s %-14s %-14s\n", "width", "scale", "bar + preset", "bar across",
                 "wheel step", "list images", "first frame", "middle frame", "last frame");
    controlCosts (750, 1.0f);
    controlCosts (1500, 2.0f);
    std::printf ("\n");

    // What the framework costs by itself: no window, then an empty window of the default size
    // (on Linux every window runs a timer at the display's refresh rate, 100 Hz without one).
    std::printf ("idle CPU with no window open: %.2f %%\n", cpuPercentWhileIdle (10.0));
    {
        juce::Component empty;
        empty.setSize (750, 560);
        empty.setOpaque (true);
        empty.addToDesktop (0);
        empty.setVisible (true);
        pumpMessages (1000);
        std::printf ("idle CPU with an empty 750 x 560 window: %.2f %%\n", cpuPercentWhileIdle (10.0));
    }

    settingsHome.deleteRecursively();
    return 0;
}
