#pragma once

#include "DirtyAreas.h"
#include "HoverTooltips.h"
#include "Look.h"
#include "LookSetting.h"
#include "Skin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class InfoPanel;
class RetunerProcessor;
class UpdateChecker;

/**
    The plug-in window.

    Everything it shows is composed from the skin's pictures into designImage, one picture of
    the whole design space (2400 units wide, DesignSpace.h) at full resolution. A change of
    displayed state re-composes only the design rectangle it touches (invalidateDesign), which
    also marks the part of screenCache (the picture at the window's physical pixel size) whose
    design pixels really changed for resampling on the next paint; paint itself is a blit of
    screenCache plus the live overlays.
    Invisible child components (HitArea) laid over the picture take the clicks.

    The work is split by concern, all member functions of this class:
      RetunerEditor.cpp  construction, destruction, layout, timer, change messages
      DesignImage.cpp    the layer order, invalidation and paint
      NoteKeys.cpp       the twelve note keys and their halos
      Resizing.cpp       size limits and aspect, the stored width, the grip, the skin switch
      UpdateTag.cpp      the tag announcing an update, drawn over the picture
      RetuneSpeed.cpp    the retune bar, its readout and the presets (RetuneSlider.cpp takes
                         the pointer over the bar, RetuneBar.cpp composes its pixels)
      Selectors.cpp      the three selectors' faces and opening their lists (GlassMenu.cpp)

    Adding a control: keep its display state in members, set them from its ParameterAttachment
    callback and call invalidateDesign with the design rectangle that changed; draw it in its
    layer function, which renderRegion calls in the fixed layer order; lay out its HitArea in
    resized with DesignSpace::place. Message thread only.
*/
class RetunerEditor : public juce::AudioProcessorEditor,
                      private juce::Timer,
                      private juce::ChangeListener
{
public:
    /** Opens at the width stored in the processor's state, in the skin the shared setting names. */
    explicit RetunerEditor (RetunerProcessor&);
    ~RetunerEditor() override;

    /** Blits the screen cache, first resampling what changed, then draws the live overlays. */
    void paint (juce::Graphics&) override;

    /** Lays the child components out for the current width and stores a changed width. */
    void resized() override;

    /** An invisible clickable area over the picture, with a tooltip; acts on a left-button press. */
    class HitArea : public juce::Component,
                    public juce::SettableTooltipClient
    {
    public:
        HitArea();

        /** Called on a left-button press, before release. */
        std::function<void()> onClick;

    private:
        void mouseDown (const juce::MouseEvent&) override;
    };

    class Grip;
    class RetuneSlider;
    class GlassMenu;

private:
    friend struct RetunerEditorProbe; // tests and the benchmark look at the pictures inside

    /** The processor state's property that keeps the window width. */
    static constexpr const char* uiWidthProperty = "uiWidth";
    /** How long after a width change the cheap stretched preview stands in for the cache. */
    static constexpr double resizeSettleMs = 250.0;

    // Design image (DesignImage.cpp).
    /** Composes region of designImage from every layer; clips region to the design space first
        (its height becomes 0 when nothing is left). */
    void renderRegion (juce::Rectangle<int>& region);
    /** Re-composes a design rectangle and schedules the resample and repaint of the part whose
        pixels changed. Every change of displayed state goes through here. */
    void invalidateDesign (juce::Rectangle<int> designArea);
    /** Marks a design rectangle for resampling into screenCache and repaints its window area. */
    void markForScreen (juce::Rectangle<int> designArea);

    // Layers, in the order renderRegion composes them; each draws only inside region.
    void composeKeys (juce::Image::BitmapData&, juce::Rectangle<int> region);
    void composePresetStrip (juce::Image::BitmapData&, juce::Rectangle<int> region);
    void composeSelectorFaces (juce::Image::BitmapData&, juce::Rectangle<int> region);
    void composeRetuneBar (juce::Image::BitmapData&, juce::Rectangle<int> barRegion);
    void composeHalos (juce::Image::BitmapData&, juce::Rectangle<int> region);

    // Note keys (NoteKeys.cpp).
    void toggleNote (int pitchClass);
    void noteChanged (int pitchClass, float value);
    void pollTargetNote();

    // Retune speed (RetuneSpeed.cpp).
    /** The "retuneMs" attachment's callback: the presets' light, and the bar, which glides only
        while a preset click is being applied. */
    void retuneChanged (float ms);
    void presetClicked (int index);
    /** Moves the bar's end to a design x, re-composing the band it sweeps. */
    void setBarX (int designX);
    /** The preset glide at a time (ms): each vertical blank, and each timer tick in case none come. */
    void advanceBarGlide (double nowMs);
    /** Timer step: carries a glide on and fades the readout in or out. */
    void stepRetuneControl (double nowMs);
    /** True while the glide or the readout still has steps to take, or a readout let go of is
        waiting to fade out. */
    bool retuneControlMoving (double nowMs) const noexcept;
    /** The pointer let go of the readout: it stays a moment longer, then fades. */
    void releaseReadout();
    /** Whether the readout should be showing at a time (ms). */
    bool readoutWanted (double nowMs) const noexcept;
    void repaintReadout();
    void drawReadout (juce::Graphics&);

    // Selectors (Selectors.cpp).
    /** The attachment callback of selector j's parameter. */
    void choiceChanged (int selector, float value);
    /** Opens selector j's list, or closes it when it is the one open. */
    void toggleMenu (int selector);
    /** Deletes the open list at once, if there is one. */
    void deleteOpenMenu();

    // Resizing and skin (Resizing.cpp).
    /** Applies the skin's size limits and aspect, then sets the size for a window width. */
    void setSizeForWidth (int windowWidth);
    void storeWidthIfChanged();
    void switchSkin();
    /** Whether the window's size is one the limits and the aspect allow (the height within a
        pixel of the width's). */
    bool sizeFitsLimits() const noexcept;
    /** The window's width, or the nearest limit when it lies outside them. */
    int widthWithinLimits() const noexcept;
    /** Puts a size outside the limits right, and a wrapper that does not fit the window around
        it, once the call that made it has returned. */
    void fitToLimitsLater();
    void fitToLimits();

    // Update tag (UpdateTag.cpp).
    /** Shows or hides the tag as the checker's state says and lays it out; on a change message
        also repaints the header. */
    void refreshUpdateTag (bool repaintHeader);
    void layoutUpdateTag();
    /** Draws the tag over the cached picture while it is shown: the last step of paint. */
    void drawUpdateTag (juce::Graphics&);
    /** Opens the download page, if the checker offers one right now. */
    void openDownloadPage();

    /** Pixels per design unit at the current width. */
    float scale() const noexcept;
    int designHeight() const noexcept;

    /** Runs only while something is in motion (a resize settling, the preset glide, the readout's
        fade, a list opening); each starts it where it begins, and it stops itself once nothing
        is left to do. */
    void timerCallback() override;
    void startTimerIfIdle();
    void parentSizeChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    RetunerProcessor& retunerProcessor;
    Look look;
    std::shared_ptr<Skin> skin;
    std::shared_ptr<LookSetting> lookSetting;
    /** The processor's (process-wide) update checker, held so that it outlives the info panel. */
    std::shared_ptr<UpdateChecker> updateChecker;
    bool dark = false;
    const ImageSet* images = nullptr;

    juce::Image designImage;
    juce::Image screenCache;
    /** Areas of screenCache, in its pixels, still to be resampled from designImage. */
    DirtyAreas dirtyAreas;
    /** The design pixels an invalidation recomposes, as they were before (kept between calls). */
    std::vector<juce::uint32> recomposedPixels;

    HoverTooltips tooltips { *this, 700 };

    std::array<bool, 12> noteOn {};
    /** Pitch class the correction aims at, as last read from the engine; -1 for none. */
    int activeNote = -1;

    /** The preset lit (0, 1, 2), or -1 for none. */
    int presetIndex = 0;
    /** The retune speed shown, ms. */
    float displayMs = 0.0f;
    /** Design x of the retune bar's end. */
    int barX = 0;
    /** Set only while a preset click sets the value: the one change that glides. */
    bool applyingPreset = false;
    /** The bar's glide after a preset click; it runs while vBlank exists. */
    struct BarGlide
    {
        int from = 0, to = 0;
        double startMs = 0.0;
        std::unique_ptr<juce::VBlankAttachment> vBlank;
    } barGlide;
    float readoutOpacity = 0.0f;
    /** Set while the pointer is over the bar or dragging it. */
    bool readoutHold = false;
    /** When the pointer last left or let go of the bar, or a wheel step or preset click came. */
    double lastInteraction = -1.0e9;
    /** The choice shown by each selector: voice type, key, scale. */
    std::array<int, 3> selection { 1, 0, 0 };

    bool constructed = false;
    /** When the width last changed, ms on the high-resolution counter. */
    double lastResizeTime = -1.0e9;
    bool fullRepaintPending = false;
    int lastWidth = 0;
    bool fitPending = false;

    std::array<HitArea, 12> keys;
    std::array<HitArea, 3> presets;
    std::array<HitArea, 3> selectors;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 12> noteAttachments;
    std::unique_ptr<juce::ParameterAttachment> retuneAttachment;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 3> choiceAttachments;
    std::unique_ptr<GlassMenu> openMenu;
    std::unique_ptr<Grip> grip;
    HitArea infoArea;
    HitArea updateTag;
    /** What the update tag reads, and its width in design units. */
    juce::String updateTagText;
    int updateTagTextWidth = 0;
    std::unique_ptr<InfoPanel> infoPanel;
    std::unique_ptr<RetuneSlider> slider;
    /** Polls the note the correction aims at once per display frame: the window system wakes
        the message thread for every frame anyway, so the poll adds no wake-up of its own. */
    juce::VBlankAttachment frames { this, [this] { pollTargetNote(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RetunerEditor)
};
