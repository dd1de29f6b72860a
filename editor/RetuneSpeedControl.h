#pragma once

#include "HitArea.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class ControlHost;
class RetuneSlider;

/** The retune-speed control: the light bar at the top right with the readout under it, the slider
    over the bar (RetuneSlider), and the three presets at the bottom. A preset click glides the
    bar; every other change (drags, the wheel, automation, a loaded project) puts it in place at
    once. The readout shows while the pointer is over the bar and for a moment after. Its
    arithmetic is in RetuneSpeed.h, the bar's pixels in RetuneBar.h. Message thread only. */
class RetuneSpeedControl
{
public:
    /** Lays the presets and the slider on the host's window and attaches them to "retuneMs". */
    RetuneSpeedControl (ControlHost&, juce::AudioProcessorValueTreeState&);
    ~RetuneSpeedControl();

    void layOut (float scale);

    /** The preset strip's layer, and the bar's within barRegion. */
    void composePresetStrip (juce::Image::BitmapData&, juce::Rectangle<int> region) const;
    void composeBar (juce::Image::BitmapData&, juce::Rectangle<int> barRegion) const;

    /** One tick of the host's timer: carries a glide on and fades the readout in or out. */
    void step (double nowMs);
    /** True while the glide or the readout still has steps to take, or a readout let go of is
        waiting to fade out. */
    bool isMoving (double nowMs) const noexcept;

    /** The readout, over the picture, while it shows. */
    void drawReadout (juce::Graphics&) const;

    // What the slider over the bar uses.
    /** The retune speed shown, ms. */
    float shownMs() const noexcept { return displayMs; }
    /** The parameter's attachment, or nullptr when the processor has no such parameter. */
    juce::ParameterAttachment* attachment() const noexcept { return retuneAttachment.get(); }
    /** The pointer is over the bar or dragging it: the readout shows and stays. */
    void holdReadout();
    /** The pointer let go of the readout: it stays a moment longer, then fades. */
    void releaseReadout();
    /** A step that leaves the hold as it is (the wheel): the readout stays a moment from now. */
    void showReadoutAWhile();

private:
    friend struct RetunerEditorProbe;

    /** The attachment's callback: the presets' light, and the bar, which glides only while a
        preset click is being applied. */
    void retuneChanged (float ms);
    void presetClicked (int index);
    /** Moves the bar's end to a design x, re-composing the band it sweeps. */
    void setBarX (int designX);
    /** The preset glide at a time (ms): each vertical blank, and each timer tick in case none come. */
    void advanceBarGlide (double nowMs);
    /** Whether the readout should be showing at a time (ms). */
    bool readoutWanted (double nowMs) const noexcept;
    void repaintReadout();

    ControlHost& host;
    /** The preset lit (0, 1, 2), or -1 for none. */
    int presetIndex = 0;
    /** The retune speed shown, ms. */
    float displayMs = 0.0f;
    /** Design x of the retune bar's end. */
    int barX;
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

    std::array<HitArea, 3> presets;
    std::unique_ptr<juce::ParameterAttachment> retuneAttachment;
    /** Declared after the attachment: it ends an open gesture through it when it goes. */
    std::unique_ptr<RetuneSlider> slider;
};
