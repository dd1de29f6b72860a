#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/**
    The expression controls' geometry and arithmetic: where the card and its controls lie, how a
    pointer position, a drag, a wheel step or a key becomes a value, and how each value reads.

    The card is laid out in card units, 0, 0 at its top left; the card itself is centred on the
    window's design space. The artwork generator draws the card's picture around exactly these
    rectangles. Pure functions.
*/
namespace Expression
{
/** The seven controls, in the order of their parameters. */
enum class Control
{
    referencePitch,
    noteHold,
    amount,
    humanize,
    midiNotes,
    formant,
    formantShift
};
constexpr int numControls = 7;

/** The parameter ID behind each control. */
const char* parameterId (Control) noexcept;

/** What each control is called on the card, in tooltips and for screen readers. */
const char* nameOf (Control) noexcept;

/** The default, the lowest and the highest value. */
float defaultOf (Control) noexcept;
float lowestOf (Control) noexcept;
float highestOf (Control) noexcept;

/** The value limited to the control's range and rounded to its step (a choice to a whole index). */
float limited (Control, float value) noexcept;

/** True when any value differs from its default (by at least half the smallest step). */
bool differsFromDefaults (const std::array<float, numControls>& values) noexcept;

/** True while a control has an effect: the formant shift only while Formant is "Preserve". The
    card draws a control without effect dimmed and takes no input on it. */
bool isAvailable (Control, const std::array<float, numControls>& values) noexcept;

/** The value as the card shows it: "440.0 Hz", "12.5 cents", "100 %", "Exact", "+3.5 st". */
juce::String textOf (Control, float value);

/** The three MIDI notes modes and the two formant methods as the card lists them. */
constexpr std::array<const char*, 3> midiModes { "Off", "Allowed", "Exact" };
constexpr std::array<const char*, 2> formantModes { "Shift", "Preserve" };

/** True for a control that picks one of a list (MIDI notes, Formant); its value is the index. */
constexpr bool isChoice (Control c) noexcept { return c == Control::midiNotes || c == Control::formant; }
/** How many entries a choice lists. */
int numChoices (Control) noexcept;

/** The value a typed text names, limited to the range; false when it names no number. Units
    after the number are allowed ("442 Hz"). */
bool parseTyped (Control, const juce::String& text, float& value);

// The card, in design units.
constexpr int cardWidth = 1600, cardHeight = 1190;
/** The card's picture reaches this far around the card for its shadow. */
constexpr int cardShadow = 60;
constexpr int cardX = 800 / 2;

/** The card's top on a window whose design space is panelHeight units high. */
constexpr int cardTopFor (int panelHeight) noexcept { return (panelHeight - cardHeight) / 2; }

// In card units.
/** The four bars (note hold, amount, humanize, formant shift): the groove's ends, its centre line
    and its half height. */
constexpr int barX0 = 90, barX1 = 880, barHalf = 18;
constexpr std::array<int, 4> barY { 310, 500, 690, 880 };
constexpr int numBars = (int) barY.size();
/** The control behind bar b. */
Control barControl (int bar) noexcept;
/** The value a bar's light starts from: its lowest, or 0 on a bar that runs either side of 0. */
float barRestOf (int bar) noexcept;
/** Where a bar takes the pointer: from its caption to its scale's numbers. */
juce::Rectangle<int> barArea (int bar) noexcept;
/** The design x of a value's end of the light along bar b, and the value at a design x. */
float barXFor (int bar, float value) noexcept;
float barValueAt (int bar, float x) noexcept;

/** The reference box, the MIDI notes and formant boxes with each list's glass below its box (the
    MIDI list passes over the formant box, the formant list over the Close button), and Close. */
const juce::Rectangle<int> referenceBox { 1010, 285, 500, 110 };
const juce::Rectangle<int> midiBox { 1010, 475, 500, 110 };
const juce::Rectangle<int> midiList { 1010, 585, 500, 280 };
const juce::Rectangle<int> formantBox { 1010, 665, 500, 110 };
const juce::Rectangle<int> formantList { 1010, 775, 500, 200 };
const juce::Rectangle<int> closeButton { 1170, 1010, 340, 140 };
/** Each list entry is 80 units high, the first 16 units below the glass's top. */
constexpr int listEntryHeight = 80, listTop = 16;

/** The header tag that opens the card, in design units: a glass capsule under the update tag. */
const juce::Rectangle<int> headerTag { 1140, 168, 312, 64 };

/** A value after one wheel or key step up (direction > 0) or down; fine steps are a tenth. A
    choice steps by one entry, and stays at its ends. */
float stepped (Control, float value, int direction, bool fine) noexcept;

/** The reference's value after a drag of so many design units (right and up count positive). */
float referenceAfterDrag (float startValue, float designUnits, bool fine) noexcept;
} // namespace Expression
