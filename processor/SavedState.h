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

/** Parses a block written by copyXmlToBinary. Returns nullptr for anything unreadable,
    including XML nested deeper than maxNestingDepth, which is refused before parsing. */
std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes);

/** True when the element nesting of xmlText never exceeds maxDepth. Conservative: markup it
    cannot classify counts as an opening element. */
bool nestingWithin (const char* xmlText, size_t numBytes, int maxDepth) noexcept;

/** States written before the retune speed was continuous carry a three-way `effectType`
    choice instead of `retuneMs`. Appends the equivalent `retuneMs` record; keeps the old one. */
void migrateEffectType (juce::XmlElement& root);
} // namespace SavedState
