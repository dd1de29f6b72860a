#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ControlHost;

/**
    A selector's drop-down list: a glass pane that slides out of the selector's face, listing
    the choices. It covers the whole editor while it is up, so a click anywhere outside an entry
    closes it; while it opens (220 ms) it takes no clicks on entries and shows no hover. Keys:
    Up and Down move the hover, Return picks it (or the current choice when nothing is hovered),
    Escape closes.

    Its pictures are drawn once per display scale into two images, both at the screen's pixel
    size: the list with its drawer walls and the face's lower edge below it, and the shadow.
    While opening, each frame draws those two images clipped and one band of the design image,
    and repaints only the band that changed: the list is revealed from the top down and a
    shorter drawer's shadow is the full one's top rows followed by its bottom rows, so above the
    old bottom edge nothing moves.

    Closing hides it at once and calls onClosed on the next turn of the message loop, if the list
    still exists then; its owner deletes it there. Message thread.
*/
class GlassMenu : public juce::Component
{
public:
    /** A closed list for selector j, with current the choice in force. */
    GlassMenu (ControlHost& host, int selector, int currentChoice);

    /** Which selector's list this is. */
    int getSelector() const noexcept { return selector; }

    /** Starts the opening at a time on the high-resolution counter (ms). */
    void startOpening (double nowMs);

    /** Moves the opening on to a time and repaints what it revealed. Called on every vertical
        blank, and by the editor's timer and the input handlers, so the list opens even where the
        display sends no vertical blanks. */
    void advanceOpening (double nowMs);

    /** True until the opening has reached its end, unless the list was closed first. */
    bool isOpening() const noexcept { return progress < 1.0f && isVisible(); }

    /** Draws the list's two images for a number of physical pixels per design unit, unless they
        exist for that scale already. */
    void prepareImages (float pixelsPerUnit);

    /** Closes the list, then calls onChoose with entry i. */
    void choose (int index);

    /** Hides the list now and calls onClosed on the next turn of the message loop. */
    void close();

    /** An entry was picked (the choice in force included), after the list closed. */
    std::function<void (int index)> onChoose;
    /** The closed list is ready to be deleted. */
    std::function<void()> onClosed;

    /** Highlights entry i (-1 none), repainting the list when it changes. */
    void setHover (int index);

    /** The entry under a point in the list's own coordinates, or -1 (always -1 while opening). */
    int itemAt (juce::Point<float> position) const;

    /** The part of the window the list now covers with opaque pixels, rounded in to whole
        pixels (empty while hidden): nothing under it need be painted. */
    juce::Rectangle<int> coveredArea() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    friend struct RetunerEditorProbe;

    /** Units of the list revealed at the present progress. */
    float revealed() const noexcept;
    /** Pixels per design unit in the window. */
    float unitScale() const noexcept;
    /** Repaints a design area, scaled to the window, rounded out and grown by 2 pixels. */
    void repaintDesign (juce::Rectangle<float> designArea);
    /** Draws entry i's label, embossed, in a colour. */
    void drawLabel (juce::Graphics&, int index, juce::Colour colour) const;
    /** The list's outline, drawer and glass pane as paths in design units. */
    juce::Path drawerPath (float revealedUnits) const;
    juce::Path glassPath() const;
    /** The shadow for a drawer revealed by so many units: the top rows of the full shadow and
        its bottom rows below them, one image pixel per physical pixel. */
    void drawShadow (juce::Graphics&, float revealedUnits, float physicalScale) const;
    /** The band of the design image under the face's lower edge, drawn at a y. */
    void drawFaceEdge (juce::Graphics&, float y) const;

    const juce::Colour textColour { 0xeba4dff5 };
    ControlHost& host;
    const int selector;
    const int entries;
    const int current;
    const juce::Rectangle<int> anchor;
    int hover = -1;
    double openStartMs = 0.0;
    float progress = 0.0f;
    const float listUnits;
    std::unique_ptr<juce::VBlankAttachment> vBlank;
    juce::Image content, shadow;
    /** Where content lies, in physical pixels. */
    juce::Rectangle<int> cacheArea;
    float lastScale = 0.0f;
};
