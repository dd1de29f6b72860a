#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The three selectors (voice type, key, scale) and the geometry of their drop-down lists, in
    design units, and the list's opening as a function of time. Pure functions; the selectors
    themselves are SelectorsControl, the list is GlassMenu. */
namespace Selectors
{
/** One selector: what it is called, the parameter it sets, the labels of its list, and where
    it lies. The anchor takes the clicks and is the rectangle the list grows from. */
struct Selector
{
    const char* title;
    const char* parameterId;
    juce::StringArray labels;
    juce::Rectangle<int> anchor;
    /** The face picture's x and width; its y and height depend on the skin. */
    int faceX, faceWidth;
};

/** Below the anchor's top, in units: where the list starts (just under the face), where the
    slice of the face that becomes the list's background ends, and where the first entry starts;
    entries are 80 units high. */
constexpr int listTop = 121, sliceBottom = 131, firstEntry = 137, entryHeight = 80;

/** Voice type, key, scale. */
const std::array<Selector, 3>& all();

/** Number of entries of selector j. */
int entryCount (int j);

/** Where the face picture of selector j lies in the dark or light skin. */
juce::Rectangle<int> faceArea (int j, bool dark);

/** The x the face, and the list's labels, are centred on. */
float faceCentreX (int j);

/** Height of the list's entries with their margins: 80 per entry plus 40. */
int listHeight (int j);

/** The glass pane of the open list: square at the top, rounded at the bottom. */
juce::Rectangle<int> glassArea (int j);

/** The band in which entry i takes clicks. */
juce::Rectangle<int> entryBand (int j, int i);

/** The entry under a design point of an open list, or -1. */
int entryAt (int j, juce::Point<float> designPoint);

/** The drawer's outline while the list is revealed by so many units. */
juce::Rectangle<float> drawerOutline (int j, float revealed);

/** The area the list's shadow covers while it is revealed by so many units. */
juce::Rectangle<float> shadowBox (int j, float revealed);

/** The shadow's lowest rows, in units, that hold its bottom edge and corners; above them it is
    the same all the way up. */
constexpr float shadowBottomRows = 136.0f;

/** What changes on the screen while the list opens from one revealed height to a larger one:
    the band from just above the old bottom rows of the shadow (and the old edge of the list) down
    to the new bottom of the shadow. Above it the list and its shadow stay as they were. */
juce::Rectangle<float> openingChange (int j, float fromRevealed, float toRevealed);

/** Corner radius of the drawer; the glass pane's bottom corners are rounded by glassRadius. */
constexpr float drawerRadius = 34.0f, glassRadius = 22.0f;

/** How long a list takes to open, ms. */
constexpr double openingMs = 220.0;

/** How far a list has opened, elapsedMs after it began: 0 to 1, linear in time. */
float openingProgress (double elapsedMs) noexcept;

/** How many units of a list of height listUnits are revealed at a progress: eased out (cubic). */
float revealedAt (float listUnits, float progress) noexcept;

/** The hovered entry after Down (or Up) from hover (-1 for none) in a list of count entries:
    both wrap round, and from none Down goes to the first entry and Up to the last. */
int nextHover (int hover, int count, bool down) noexcept;
} // namespace Selectors
