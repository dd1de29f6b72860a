#pragma once

#include "ControlHost.h"
#include "DirtyAreas.h"
#include "ExpressionControl.h"
#include "HitArea.h"
#include "HoverTooltips.h"
#include "Look.h"
#include "LookSetting.h"
#include "NoteKeysControl.h"
#include "RetuneSpeedControl.h"
#include "SelectorsControl.h"
#include "Skin.h"

#include <juce_audio_processors/juce_audio_processors.h>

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

    The controls own their state, their attachments, their hit areas (invisible children laid
    over the picture) and their layers, and reach the window only through ControlHost: the note
    keys (NoteKeysControl), the retune-speed control (RetuneSpeedControl) and the selectors with
    their lists (SelectorsControl), and the expression tag with its card (ExpressionControl). The window itself keeps the picture, the layer order, the
    size and skin (Resizing.cpp), the info area and the update tag (UpdateTag.cpp).

    Adding a control: a class that takes the ControlHost, keeps its display state, sets it from
    its ParameterAttachment callback and calls invalidateDesign with the design rectangle that
    changed; renderRegion calls its layer in the fixed layer order, resized its layOut. Message
    thread only.
*/
class RetunerEditor : public juce::AudioProcessorEditor,
                      private ControlHost,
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

    class Grip;

private:
    friend struct RetunerEditorProbe; // tests and the benchmark look at the pictures inside

    /** How long after a width change the cheap stretched preview stands in for the cache. */
    static constexpr double resizeSettleMs = 250.0;

    // What the controls may ask (ControlHost).
    juce::Component& window() noexcept override { return *this; }
    /** Re-composes a design rectangle and schedules the resample and repaint of the part whose
        pixels changed. Every change of displayed state goes through here. */
    void invalidateDesign (juce::Rectangle<int> designArea) override;
    void repaintDesign (juce::Rectangle<float> designArea, int marginPixels) override;
    /** Pixels per design unit at the current width. */
    float scale() const noexcept override;
    void startMoving() override;
    bool isDark() const noexcept override { return dark; }
    const ImageSet& pictures() const noexcept override { return *images; }
    const juce::Image& designPicture() const noexcept override { return designImage; }
    const Look& look() const noexcept override { return lookAndFonts; }

    /** The width stored in the processor's state, within the limits. */
    int storedWidth() const;
    void addInfoAreaAndUpdateTag();

    // Design image (DesignImage.cpp).
    /** Composes region of designImage from every layer, in their fixed order; clips region to
        the design space first (its height becomes 0 when nothing is left). */
    void renderRegion (juce::Rectangle<int>& region);
    /** Marks a design rectangle for resampling into screenCache and repaints its window area. */
    void markForScreen (juce::Rectangle<int> designArea);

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

    int designHeight() const noexcept;

    /** Runs only while something is in motion (a resize settling, the preset glide, the readout's
        fade, a list opening); each starts it where it begins, and it stops itself once nothing
        is left to do. */
    void timerCallback() override;
    /** What the window does on each display frame: it lights a new target note and lets the
        processor look for key and scale changes. */
    void displayFrame();
    void parentSizeChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    RetunerProcessor& retunerProcessor;
    Look lookAndFonts;
    std::shared_ptr<Skin> skin;
    std::shared_ptr<LookSetting> lookSetting;
    /** The processor's (process-wide) update checker, held so that it outlives the info panel. */
    std::shared_ptr<UpdateChecker> updateChecker;
    bool dark = false;
    const ImageSet* images = nullptr;

    /** Made once the controls exist: until then their first values compose nothing. */
    juce::Image designImage;
    juce::Image screenCache;
    /** Areas of screenCache, in its pixels, still to be resampled from designImage. */
    DirtyAreas dirtyAreas;
    /** The design pixels an invalidation recomposes, as they were before (kept between calls). */
    std::vector<juce::uint32> recomposedPixels;

    HoverTooltips tooltips { *this, 700 };

    // The controls, in the order their hit areas lie on the window.
    NoteKeysControl keys;
    RetuneSpeedControl retuneSpeed;
    SelectorsControl selectors;
    ExpressionControl expression;
    /** The window system wakes the message thread for every frame anyway, so what polls on the
        frames adds no wake-up of its own. */
    juce::VBlankAttachment frames { this, [this] { displayFrame(); } };

    bool constructed = false;
    /** When the width last changed, ms on the high-resolution counter. */
    double lastResizeTime = -1.0e9;
    bool fullRepaintPending = false;
    int lastWidth = 0;
    bool fitPending = false;

    /** The product name at the top left, which opens the info panel. */
    HitArea infoArea;
    /** Hidden until a check finds a release to download. */
    HitArea updateTag;
    /** What the update tag reads, and its width in design units. */
    juce::String updateTagText;
    int updateTagTextWidth = 0;
    /** Hidden until the info area is clicked; above every other child, lists included. */
    std::unique_ptr<InfoPanel> infoPanel;
    /** The host may resize; the framework's own corner resizer is not used. */
    std::unique_ptr<Grip> grip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RetunerEditor)
};
