#pragma once

#include "HitArea.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class ControlHost;
class GlassMenu;
class RetunerProcessor;

/** The three selectors (voice type, key, scale): their faces, the choice parameters behind them,
    and the drop-down list (GlassMenu) that one of them may have open. Where they lie is in
    Selectors.h. Message thread only. */
class SelectorsControl
{
public:
    /** Lays the selectors' hit areas on the host's window and attaches them to the processor's
        parameters. A key or scale picked from a list is the user's edit, and so are the note
        switches it rewrites; the key or scale in force picked again resets the switches to it. */
    SelectorsControl (ControlHost&, RetunerProcessor&);
    ~SelectorsControl();

    /** Lays out the hit areas, and an open list over the whole window. */
    void layOut (float scale);

    /** The faces' layer. */
    void composeFaces (juce::Image::BitmapData&, juce::Rectangle<int> region) const;

    /** Opens selector j's list, or closes it when it is the one open. */
    void toggleList (int selector);
    /** Deletes the open list at once, if there is one. */
    void closeList();
    /** The open list, or nullptr. */
    GlassMenu* openList() const noexcept { return openMenu.get(); }

    /** One tick of the host's timer: carries a list's opening on, in case no vertical blanks come. */
    void step (double nowMs);
    /** True while a list is still opening. */
    bool isMoving() const noexcept;

    /** The part of the window an open list covers with opaque pixels (empty without one). */
    juce::Rectangle<int> coveredArea() const;

private:
    friend struct RetunerEditorProbe;

    /** The attachment callback of selector j's parameter. */
    void choiceChanged (int selector, float value);
    /** Entry i was picked from selector j's list, whose choice in force was inForce. */
    void chosen (int selector, int index, int inForce);

    ControlHost& host;
    RetunerProcessor& processor;
    /** The choice shown by each selector: voice type, key, scale. */
    std::array<int, 3> selection { 1, 0, 0 };
    std::array<HitArea, 3> selectors;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 3> attachments;
    std::unique_ptr<GlassMenu> openMenu;
};
