#pragma once

#include "ExpressionCard.h"
#include "GlassMenu.h"
#include "RetunerEditor.h"

/** Reaches inside a RetunerEditor, for the tests and the benchmark: its pictures, its display
    state, and the calls its controls make. */
struct RetunerEditorProbe
{
    static juce::Image& designImage (RetunerEditor& e) { return e.designImage; }
    static juce::Image& screenCache (RetunerEditor& e) { return e.screenCache; }
    /** What the screen cache has still to resample, as one bounding rectangle. */
    static juce::Rectangle<int> dirtyRect (const RetunerEditor& e) { return e.dirtyAreas.getBounds(); }
    static const DirtyAreas& dirtyAreas (const RetunerEditor& e) { return e.dirtyAreas; }
    static const ImageSet& images (const RetunerEditor& e) { return *e.images; }
    static bool isDark (const RetunerEditor& e) { return e.dark; }
    static const std::array<bool, 12>& noteOn (const RetunerEditor& e) { return e.keys.noteOn; }
    static int activeNote (const RetunerEditor& e) { return e.keys.activeNote; }
    static bool fullRepaintPending (const RetunerEditor& e) { return e.fullRepaintPending; }
    static const juce::String& updateTagText (const RetunerEditor& e) { return e.updateTagText; }

    /** Composes a design rectangle; returns what was left of it after clipping. */
    static juce::Rectangle<int> renderRegion (RetunerEditor& e, juce::Rectangle<int> region)
    {
        e.renderRegion (region);
        return region;
    }

    static void invalidateDesign (RetunerEditor& e, juce::Rectangle<int> designArea) { e.invalidateDesign (designArea); }

    /** Clears the design image to transparent, which composition never leaves behind: whatever
        is recomposed afterwards stands out. */
    static void poisonDesign (RetunerEditor& e) { e.designImage.clear (e.designImage.getBounds()); }

    /** One tick of the editor's 30 Hz timer. */
    static void tick (RetunerEditor& e) { e.timerCallback(); }
    /** What the editor does on one display frame: it looks for a new note to light (and lets the
        processor look for key and scale changes). */
    static void frame (RetunerEditor& e) { e.displayFrame(); }

    static bool timerRunning (const RetunerEditor& e) { return e.isTimerRunning(); }

    /** The editor's child with the given accessible title (a preset, the slider, a hit area). */
    static juce::Component* childTitled (RetunerEditor& e, const juce::String& title)
    {
        for (auto* child : e.getChildren())
            if (child->getTitle() == title)
                return child;
        return nullptr;
    }
    /** The editor's hit area (a preset, the info area, the update tag) with the given title. */
    static HitArea* hitAreaTitled (RetunerEditor& e, const juce::String& title)
    {
        return dynamic_cast<HitArea*> (childTitled (e, title));
    }
    static bool tooltipsWatching (const RetunerEditor& e) { return e.tooltips.isWatching(); }

    // The retune-speed control.
    static int barX (const RetunerEditor& e) { return e.retuneSpeed.barX; }
    static int presetIndex (const RetunerEditor& e) { return e.retuneSpeed.presetIndex; }
    static float readoutOpacity (const RetunerEditor& e) { return e.retuneSpeed.readoutOpacity; }
    static bool isGliding (const RetunerEditor& e) { return e.retuneSpeed.barGlide.vBlank != nullptr; }
    /** As if the display sent no more vertical blanks: the glide's attachment stops listening,
        though the glide itself goes on. */
    static void silenceGlideVBlanks (RetunerEditor& e)
    {
        if (auto& vBlank = e.retuneSpeed.barGlide.vBlank)
            *vBlank = juce::VBlankAttachment();
    }

    // The expression tag and card.
    static ExpressionControl& expression (RetunerEditor& e) { return e.expression; }
    /** The MIDI notes list has opened fully. */
    static bool listOpened (ExpressionCard& card) { return card.isListOpen() && ! card.isListOpening(); }
    static int midiHover (ExpressionCard& card) { return card.hoveredListEntry(); }
    /** The centre of entry i of the MIDI notes list, in the window's pixels. */
    static juce::Point<float> midiEntryCentre (ExpressionCard& card, int i)
    {
        const auto list = card.onCard (Expression::midiList).toFloat();
        const juce::Point<float> p { list.getCentreX(), list.getY() + (float) (Expression::listTop + Expression::listEntryHeight * i)
                                                         + 0.5f * (float) Expression::listEntryHeight };
        return p.transformedBy (card.getTransform());
    }
    /** The window point at the centre of a card rectangle. */
    static juce::Point<float> onWindow (ExpressionCard& card, juce::Rectangle<int> cardArea)
    {
        return card.onCard (cardArea).toFloat().getCentre().transformedBy (card.getTransform());
    }
    /** The card's controls as components: bars 0 to 2, the reference box, the MIDI box, the list. */
    static juce::Component& bar (ExpressionCard& card, int i) { return card.barComponent (i); }
    static juce::Component& referenceBox (ExpressionCard& card) { return card.referenceComponent(); }
    static juce::Component& midiBox (ExpressionCard& card) { return card.midiBoxComponent(); }
    static juce::Component& midiList (ExpressionCard& card) { return card.listComponent(); }
    static juce::Image& cardImage (ExpressionCard& card) { return card.cardImage; }
    /** As before the card's first opening at this size: its picture not resampled to the screen,
        and with undecoded, not decoded either. */
    static void dropCardPictures (RetunerEditor& e, bool undecoded)
    {
        if (undecoded)
        {
            e.skin->cards[0] = {};
            e.skin->cards[1] = {};
        }
        e.expression.card().cardImage = {};
    }

    // The selectors and their lists.
    static const std::array<int, 3>& selection (const RetunerEditor& e) { return e.selectors.selection; }
    static GlassMenu* openMenu (const RetunerEditor& e) { return e.selectors.openList(); }
    static void toggleMenu (RetunerEditor& e, int selector) { e.selectors.toggleList (selector); }
    static float progress (const GlassMenu& m) { return m.progress; }
    static int hover (const GlassMenu& m) { return m.hover; }
    static int entries (const GlassMenu& m) { return m.entries; }
    static float listUnits (const GlassMenu& m) { return m.listUnits; }
    /** As if the display sent no vertical blanks to the list. */
    static void silenceMenuVBlanks (GlassMenu& m)
    {
        if (m.vBlank != nullptr)
            *m.vBlank = juce::VBlankAttachment();
    }
};
