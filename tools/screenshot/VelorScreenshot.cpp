// Screenshots of the real window, for people to look at. Each shot opens the plug-in's editor in
// a window of its own on the X display, sets the plug-in up as the shot asks, and grabs the
// window's pixels from the X server with ImageMagick's import. The skin setting is read from a
// temporary settings folder, never the user's own.
//
//   velor-screenshot FOLDER        (needs a display; ./velor screenshot starts a virtual one)
//
// To add a shot, add a row to the table in main: a file name, the skin, the window width, a
// function that sets the plug-in and the editor up before the window shows and, where a shot
// needs them, one that works the window on the screen before the grab and the local update
// server the window asks (on loopback, signing with the tests' key, as the tests' own server
// does: no address outside this machine is ever asked or opened).
#include "DesignSpace.h"
#include "ExpressionCard.h"
#include "EditorProbe.h"
#include "GlassMenu.h"
#include "HostDisplay.h"
#include "InfoPanel.h"
#include "LocalUpdateServer.h"
#include "MessageLoop.h"
#include "RetunerEditor.h"
#include "RetunerProcessor.h"
#include "Selectors.h"
#include "XWindowTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <iostream>

namespace
{
struct Shot
{
    const char* fileName;
    bool dark;
    int windowWidth;
    /** Sets the plug-in and its open window up; the grab waits until it returns true. */
    std::function<bool (RetunerProcessor&, RetunerEditor&)> prepare;
    /** The update server the window asks, or none (the build's own setting, off by default). */
    LocalUpdateServer* updateServer = nullptr;
    /** Works the window once it is on the screen (pointer, lists); the grab waits until it
        returns true. */
    std::function<bool (RetunerEditor&)> onScreen = nullptr;
};

/** The editor, noting when it has painted. */
struct ShotEditor : RetunerEditor
{
    using RetunerEditor::RetunerEditor;

    void paint (juce::Graphics& g) override
    {
        RetunerEditor::paint (g);
        ++paints;
    }

    int paints = 0;
};

void setParameter (RetunerProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** D major, with the voice being corrected to F#: allowed, disallowed and active keys, and the
    halos of two lit black keys, one of them brightened. */
bool singingInDMajor (RetunerProcessor& processor, RetunerEditor&)
{
    setParameter (processor, "key", 2.0f);
    // The switches follow the key on the message thread; F# on shows they have.
    const bool followed = runMessageLoopUntil (
        [&] { return processor.valueTreeState.getRawParameterValue ("note6")->load() >= 0.5f; }, 3000);
    processor.engine.targetNote.store (6); // what the audio thread publishes while F# is sung
    return followed;
}

/** The answer of the update server has come and the window shows it. */
bool updateAnswered (RetunerProcessor& processor)
{
    return runMessageLoopUntil (
        [&] {
            const auto state = processor.updateChecker->getStatus().state;
            return state != UpdateChecker::State::idle && state != UpdateChecker::State::checking;
        },
        10000);
}

/** The tag announcing an update, over the window singing in D major. */
bool updateFound (RetunerProcessor& processor, RetunerEditor& editor)
{
    auto* tag = RetunerEditorProbe::hitAreaTitled (editor, "Update available");
    return singingInDMajor (processor, editor) && updateAnswered (processor)
           && runMessageLoopUntil ([&] { return tag != nullptr && tag->isVisible(); }, 3000);
}

/** The info panel, opened as a click on the product name opens it, once the check has answered. */
bool infoPanelOpen (RetunerProcessor& processor, RetunerEditor& editor)
{
    auto* infoArea = RetunerEditorProbe::hitAreaTitled (editor, "Info panel");
    if (infoArea == nullptr || ! singingInDMajor (processor, editor) || ! updateAnswered (processor))
        return false;

    infoArea->onClick();
    pumpMessages (100); // the check the panel asks for is not due again so soon
    for (auto* child : editor.getChildren())
        if (auto* panel = dynamic_cast<InfoPanel*> (child))
            return panel->isVisible();
    return false;
}

/** D major with every expression setting away from its default: the header tag lit. The formant
    shift is at work in the light skin (Formant on "Preserve"); in the dark skin Formant stays on
    "Shift", so the card shows the formant shift dimmed. */
bool expressionSet (RetunerProcessor& processor, RetunerEditor& editor)
{
    setParameter (processor, "referencePitch", 442.0f);
    setParameter (processor, "noteHold", 25.0f);
    setParameter (processor, "correctionAmount", 80.0f);
    setParameter (processor, "humanize", 35.0f);
    setParameter (processor, "midiNotes", 1.0f);
    setParameter (processor, "formant", RetunerEditorProbe::isDark (editor) ? 0.0f : 1.0f);
    setParameter (processor, "formantShift", 3.5f);
    auto& expression = RetunerEditorProbe::expression (editor);
    return singingInDMajor (processor, editor) && runMessageLoopUntil ([&] { return expression.isLit(); }, 3000);
}

/** The same, with the expression card opened as a click on the header tag opens it. */
bool expressionCardOpen (RetunerProcessor& processor, RetunerEditor& editor)
{
    if (! expressionSet (processor, editor))
        return false;
    auto* tag = RetunerEditorProbe::hitAreaTitled (editor, "Expression: changed");
    if (tag == nullptr)
        return false;
    tag->onClick();
    return RetunerEditorProbe::expression (editor).isCardOpen();
}

bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command, juce::ChildProcess::wantStdErr) && process.waitForProcessToFinish (20000)
           && process.getExitCode() == 0;
}

/** The MIDI notes list opened on the card, and the real pointer resting on "Exact". */
bool midiListOpen (RetunerEditor& editor)
{
    auto& card = RetunerEditorProbe::expression (editor).card();
    card.openList (Expression::Control::midiNotes);
    if (! runMessageLoopUntil ([&] { return RetunerEditorProbe::listOpened (card); }, 3000))
        return false;

    const auto entry = RetunerEditorProbe::midiEntryCentre (card, 2);
    const auto id = windowId (editor);
    return xdotool ({ "mousemove", "--window", id, "1", "1", "sleep", "0.05", "mousemove", "--window", id,
                  juce::String (juce::roundToInt (entry.x)), juce::String (juce::roundToInt (entry.y)) })
           && runMessageLoopUntil ([&] { return RetunerEditorProbe::midiHover (card) == 2; }, 3000);
}

/** The key list opened on the screen, and the real pointer resting on its "E". */
bool keyListOpen (RetunerEditor& editor)
{
    RetunerEditorProbe::toggleMenu (editor, 1);
    auto* list = RetunerEditorProbe::openMenu (editor);
    if (list == nullptr || ! runMessageLoopUntil ([list] { return RetunerEditorProbe::progress (*list) >= 1.0f; }, 3000))
        return false;

    const auto e = Selectors::entryBand (1, 4).toFloat().getCentre() * ((float) editor.getWidth() / (float) DesignSpace::width);
    // From the window's corner first: where the pointer already rests, a move to it is no motion.
    const auto id = windowId (editor);
    return xdotool ({ "mousemove", "--window", id, "1", "1", "sleep", "0.05", "mousemove", "--window", id,
                  juce::String (juce::roundToInt (e.x)), juce::String (juce::roundToInt (e.y)) })
           && runMessageLoopUntil ([list] { return RetunerEditorProbe::hover (*list) == 4; }, 3000);
}


/** Takes one shot into folder; prints what went wrong and returns false on failure. */
bool take (const Shot& shot, const juce::File& settingsHome, const juce::File& folder)
{
    const auto lookFile = settingsHome.getChildFile ("VELOR").getChildFile ("Look.txt");
    lookFile.getParentDirectory().createDirectory();
    lookFile.replaceWithText (shot.dark ? "dark" : "light");

    RetunerProcessor processor;
    processor.setWindowWidth (shot.windowWidth);
    if (shot.updateServer != nullptr)
        processor.updateChecker = shot.updateServer->makeChecker();
    auto editor = std::make_unique<ShotEditor> (processor);

    if (shot.prepare != nullptr && ! shot.prepare (processor, *editor))
    {
        std::cerr << shot.fileName << ": the set-up did not take effect\n";
        return false;
    }

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // A few timer ticks for the editor to pick up what the set-up changed, then the repaint.
    pumpMessages (300);
    if (! runMessageLoopUntil ([&] { return editor->paints > 0; }, 3000))
    {
        std::cerr << shot.fileName << ": the window was never painted\n";
        return false;
    }
    if (shot.onScreen != nullptr && ! shot.onScreen (*editor))
    {
        std::cerr << shot.fileName << ": the window did not respond as the shot needs\n";
        return false;
    }
    pumpMessages (200);

    const auto file = folder.getChildFile (shot.fileName);
    const bool grabbed = run ({ "import", "-window", windowId (*editor), "-depth", "8", "png:" + file.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (file);

    if (! grabbed || image.getWidth() != editor->getWidth() || image.getHeight() != editor->getHeight())
    {
        std::cerr << shot.fileName << ": the grab failed or has the wrong size\n";
        return false;
    }

    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    processor.editorBeingDeleted (editor.get());
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velor-screenshot FOLDER\n";
        return 2;
    }

    tolerateXErrors();
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto settingsHome = juce::File::createTempFile ("velor-screenshot-settings");
    if (! folder.createDirectory() || ! settingsHome.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << " or a temporary folder\n";
        return 1;
    }
    ::setenv ("XDG_CONFIG_HOME", settingsHome.getFullPathName().toRawUTF8(), 1);

    LocalUpdateServer newerRelease ("1.2.0", "https://velor.invalid/download/velor-1.2.0");
    LocalUpdateServer sameRelease ("1.1.0", "https://velor.invalid/download/velor-1.1.0");
    if (! newerRelease.isRunning() || ! sameRelease.isRunning())
    {
        std::cerr << "cannot start a local update server\n";
        return 1;
    }

    const Shot shots[] = {
        { "light-1000.png", false, 1000, singingInDMajor },
        { "dark-1000.png", true, 1000, singingInDMajor },
        { "update-light-1000.png", false, 1000, updateFound, &newerRelease },
        { "update-dark-1000.png", true, 1000, updateFound, &newerRelease },
        { "panel-light-1000.png", false, 1000, infoPanelOpen, &sameRelease },
        { "panel-dark-1000.png", true, 1000, infoPanelOpen, &newerRelease },
        { "light-1000-key-list.png", false, 1000, singingInDMajor, nullptr, keyListOpen },
        { "dark-1000-key-list.png", true, 1000, singingInDMajor, nullptr, keyListOpen },
        { "expression-tag-light-1000.png", false, 1000, expressionSet },
        { "expression-light-1000.png", false, 1000, expressionCardOpen },
        { "expression-dark-1000.png", true, 1000, expressionCardOpen, nullptr, midiListOpen },
    };

    bool allTaken = true;
    for (const auto& shot : shots)
        allTaken = take (shot, settingsHome, folder) && allTaken;

    settingsHome.deleteRecursively();
    return allTaken ? 0 : 1;
}
