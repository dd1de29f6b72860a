#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reading and upgrading the saved state block. A saved state is outside input: a corrupt
    project or a shared preset can hand the plug-in anything, so nothing here may crash. */
namespace SavedState
{
/** Deepest element nesting accepted. The state tree is two levels deep; the bound only stops
    the recursive XML parser from running off the end of a small thread stack. */
constexpr int maxNestingDepth = 64;

/** Parses a block written by copyXmlToBinary. Returns nullptr for anything unreadable; text
    that isSafeToParse refuses is never handed to the parser. */
std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes);

/** True when xmlText holds no declaration and its element nesting never exceeds maxDepth.
    A declaration is any "<!" markup other than a comment or a CDATA section: a document type
    with entity declarations lets the parser expand entities without limit, or into markup
    nested past any bound, and a plug-in state never needs one. */
bool isSafeToParse (const char* xmlText, size_t numBytes, int maxDepth) noexcept;

/** The attribute of the root that keeps the window's width in pixels. */
constexpr const char* windowWidthAttribute = "uiWidth";

/** The window width a state keeps, or 0 when it keeps none or no number (a width that is not
    finite counts as none). Any other number is kept, cut to whole pixels, between 1 and 100000:
    the window applies its own limits when it opens. */
int windowWidthOf (const juce::XmlElement& root);

/** States written before the retune speed was continuous carry a three-way `effectType`
    choice instead of `retuneMs`. Appends the equivalent `retuneMs` record; keeps the old one. */
void migrateEffectType (juce::XmlElement& root);

/** States written before the plug-in had a bypass of its own, or the expression controls, lack
    their records; a restore keeps a missing parameter's current value, so a record with the
    default (bypass off, the controls as if absent) is appended for each. Other missing records
    keep their current value as they always have: these are the records an earlier release
    could not have written. */
void addMissingLaterParameters (juce::XmlElement& root);
} // namespace SavedState
