#pragma once

#include "RetunerEditor.h"

/** Reaches inside a RetunerEditor, for the tests and the benchmark: its pictures, its display
    state, and the calls its controls make. */
struct RetunerEditorProbe
{
    static juce::Image& designImage (RetunerEditor& e) { return e.designImage; }
    static juce::Image& screenCache (RetunerEditor& e) { return e.screenCache; }
    static juce::Rectangle<int> dirtyRect (const RetunerEditor& e) { return e.dirtyRect; }
    static const ImageSet& images (const RetunerEditor& e) { return *e.images; }
    static bool isDark (const RetunerEditor& e) { return e.dark; }
    static const std::array<bool, 12>& noteOn (const RetunerEditor& e) { return e.noteOn; }
    static int activeNote (const RetunerEditor& e) { return e.activeNote; }
    static bool fullRepaintPending (const RetunerEditor& e) { return e.fullRepaintPending; }
    static const juce::String& updateTagText (const RetunerEditor& e) { return e.updateTagText; }

    /** Composes a design rectangle; returns what was left of it after clipping. */
    static juce::Rectangle<int> renderRegion (RetunerEditor& e, juce::Rectangle<int> region)
    {
        e.renderRegion (region);
        return region;
    }

    static void invalidateDesign (RetunerEditor& e, juce::Rectangle<int> designArea) { e.invalidateDesign (designArea); }

    /** One tick of the editor's 30 Hz timer. */
    static void tick (RetunerEditor& e) { e.timerCallback(); }
};
