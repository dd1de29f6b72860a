#pragma once

#include "Expression.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class CardBar;
class ChoiceBox;
class ChoiceList;
class GlassButton;
class ReferenceBox;
struct Skin;

/**
    The expression card: an overlay that dims the whole window and shows, on a card drawn in the
    skin's style, the seven expression controls: four glass bars (note hold, amount, humanize,
    formant shift), the reference A4 value box, and the MIDI notes and Formant boxes with their
    lists. The formant shift bar is dimmed and takes no input while Formant is "Shift".

    Like the info panel it covers the window in the 2400-unit design space under a scale
    transform (setEditorBounds), is created hidden and shown with show(). It owns the
    parameters' attachments whether shown or not, so it always knows the values: the window's
    header tag reads differsFromDefaults and is told of every change through onValuesChanged.

    Every drag, click, wheel step or key is one host gesture; a double-click (an Alt-click, or
    Delete, on any control) returns a control to its default, except on the reference box, where
    a double-click opens a field to type a value. Close, a click outside the card and Escape
    call onClose. The card's picture is resampled once per screen scale; a change of value
    repaints only that control. Message thread only.
*/
class ExpressionCard : public juce::Component,
                       private juce::Timer
{
public:
    ExpressionCard (juce::AudioProcessorValueTreeState&, std::shared_ptr<Skin>, bool dark);
    ~ExpressionCard() override;

    /** Lays the card over the editor's local bounds (called from the editor's resized). */
    void setEditorBounds (juce::Rectangle<int> editorBounds);
    /** Follows the window's skin. */
    void setDark (bool dark);

    /** Shows the card in front, with the keyboard focus for Escape and the keys. */
    void show();
    /** Hides the card and its list, keeping any value being typed. */
    void hide();

    /** Called by Close, Escape and a click outside the card; the owner hides the card. */
    std::function<void()> onClose;
    /** Called after any value changed: the user's, the host's or a loaded project's. */
    std::function<void()> onValuesChanged;

    float valueOf (Expression::Control c) const noexcept { return values[(size_t) c]; }
    bool differsFromDefaults() const noexcept { return Expression::differsFromDefaults (values); }

    /** The card's top in design units. */
    int getCardTop() const noexcept { return Expression::cardTopFor (panelHeight); }
    /** How many times the card's picture has been resampled. */
    int getCardRenderCount() const noexcept { return cardRenders; }
    /** A list is open (or opening): the MIDI notes list or the Formant list. */
    bool isListOpen() const noexcept;
    bool isListOpening() const noexcept;
    /** The choice whose list is open; meaningful only while isListOpen. */
    Expression::Control openListChoice() const noexcept;
    /** The list entry under the pointer or chosen with the keys, or -1. */
    int hoveredListEntry() const noexcept;
    /** A field to type the reference in is open. */
    bool isTyping() const noexcept;

    /** The window's screen picture dimmed, with the card's picture over it, at the screen's
        pixels: what the window shows under the card's controls while the card is open. Brought
        up to date where the screen picture changed (changed, in its pixels) or everywhere when
        the card, its scale or the picture's size changed; pixelsPerUnit is the screen's pixels
        per design unit. The window blits it in place of the screen picture, so opening the card
        and every change under it cost one opaque copy. */
    const juce::Image& screenUnderCard (const juce::Image& screen, const juce::RectangleList<int>& changed, float pixelsPerUnit);

    /** The dimmed window and the card drawn the plain way, over whatever paint drew before: for
        the moments when the window shows a stretched stand-in while it is being resized. */
    void drawOver (juce::Graphics&);

    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // What the card's controls use.
    juce::ParameterAttachment& attachmentOf (Expression::Control c) { return *attachments[(size_t) c]; }
    /** Sets a value as one complete gesture, unless it is the value already. */
    void setAsGesture (Expression::Control, float value);
    bool isDark() const noexcept { return dark; }
    /** Where a card rectangle lies in the card's own (design space) coordinates. */
    juce::Rectangle<int> onCard (juce::Rectangle<int> cardArea) const noexcept;
    /** Opens the list of a choice (MIDI notes or Formant), closing the other. */
    void openList (Expression::Control choice);
    void closeList();
    /** True while the card is being deleted. */
    bool isClosing() const noexcept { return closing; }

private:
    friend struct RetunerEditorProbe;

    juce::Component& barComponent (int i) const;
    juce::Component& referenceComponent() const;
    juce::Component& midiBoxComponent() const;
    juce::Component& listComponent() const;
    ChoiceBox& boxOf (Expression::Control choice) const;
    ChoiceList& listOf (Expression::Control choice) const;
    /** The open list, or nullptr. */
    ChoiceList* openedList() const noexcept;

    void timerCallback() override;
    void valueChanged (Expression::Control, float value);
    /** The bar showing a control. */
    static int barOf (Expression::Control) noexcept;
    /** Enables each bar while its setting has an effect. */
    void updateAvailability();
    void renderCard (float pixelsPerUnit);
    /** The card picture's top left corner on the screen, in pixels. */
    juce::Point<int> cardOrigin (float pixelsPerUnit) const noexcept;
    /** Dims area of screen into the card's screen picture, then lays the card's picture over it. */
    void composeScreen (const juce::Image& screen, juce::Rectangle<int> area, float pixelsPerUnit);

    std::shared_ptr<Skin> skin;
    bool dark;
    int panelHeight = 1792;
    std::array<float, Expression::numControls> values {};
    std::array<std::unique_ptr<juce::ParameterAttachment>, Expression::numControls> attachments;

    // Declared after the attachments: a control ends its open gesture through them when it goes.
    std::array<std::unique_ptr<CardBar>, Expression::numBars> bars;
    std::unique_ptr<ReferenceBox> reference;
    std::unique_ptr<ChoiceBox> midiBox, formantBox;
    std::unique_ptr<ChoiceList> midiList, formantList;
    std::unique_ptr<GlassButton> closeButton;

    bool closing = false;
    juce::Image cardImage;
    float cardScale = 0.0f;
    /** screenUnderCard's picture, and whether it must be composed afresh everywhere. */
    juce::Image screenPicture;
    bool screenStale = true;
    int cardRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpressionCard)
};
