#pragma once

#include "HostLog.h"
#include "MessageLoop.h"
#include "SettingsSandbox.h"
#include "RetunerEditor.h"
#include "RetunerProcessor.h"
#include "XWindowTools.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The editor with a count of its paints and the area each covered. */
struct WatchedEditor : RetunerEditor
{
    using RetunerEditor::RetunerEditor;

    void paint (juce::Graphics& g) override
    {
        ++paints;
        paintedAreas.push_back (g.getClipBounds());
        RetunerEditor::paint (g);
    }

    int paints = 0;
    std::vector<juce::Rectangle<int>> paintedAreas;
};

/** Puts the editor on the virtual display as a borderless window at a position and waits until
    it has painted and settled; false when nothing was painted within two seconds. */
bool showOnDisplay (WatchedEditor& editor, juce::Point<int> position = { 40, 40 });

/** A processor and a fresh configuration folder, so the skin setting is the test's own. */
class EditorTest : public SettingsSandbox
{
protected:
    /** Writes the skin choice for the next LookSetting to read ("dark" or "light"). */
    void chooseSkin (const char* word)
    {
        lookFile().getParentDirectory().createDirectory();
        lookFile().replaceWithText (word);
    }

    std::unique_ptr<WatchedEditor> openEditor() { return std::make_unique<WatchedEditor> (*processor); }

    std::unique_ptr<RetunerProcessor> processor = std::make_unique<RetunerProcessor>();
};

/** The editor on the display with the host listening to the processor; both go when the test ends. */
class HostedEditorTest : public EditorTest
{
protected:
    /** Opens the editor at the width stored in the processor and shows it; the host listens
        from then on. */
    void showWithHost()
    {
        editor = openEditor();
        ASSERT_TRUE (showOnDisplay (*editor));
        host = std::make_unique<HostLog> (*processor);
    }

    void TearDown() override
    {
        host.reset();
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        pumpMessages (50);
    }

    std::unique_ptr<WatchedEditor> editor;
    std::unique_ptr<HostLog> host;
};
