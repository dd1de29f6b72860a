#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the twelve note keys and the halos of the black keys lie in the design space; the
    same for both skins. The keys themselves are NoteKeysControl. */
namespace NoteKeys
{
/** One key: its name, where its picture is placed, where it takes clicks, and its colour. */
struct Key
{
    const char* name;
    juce::Rectangle<int> image;
    juce::Rectangle<int> hit;
    bool black;
};

/** Pitch classes 0 (C) to 11 (B). */
extern const std::array<Key, 12> keys;

/** Picture states, the second index of ImageSet::keys. */
enum State
{
    off = 0, // the note is not allowed
    on = 1,  // allowed
    act = 2  // allowed and the correction is aiming at it right now
};

/** The state shown for a key: off unless allowed, act when allowed and aimed at. */
constexpr State stateOf (bool allowed, bool aimedAt) noexcept { return ! allowed ? off : (aimedAt ? act : on); }

/** Light factor of the halo behind the black key being aimed at; the others get 1. */
constexpr float activeHaloFactor = 1.5f;

/** Where the halo picture is placed for a black key; empty for a white key. */
juce::Rectangle<int> haloArea (int pitchClass) noexcept;

/** The design area that changes with a key's state: its picture and, for a black key, its halo. */
juce::Rectangle<int> repaintArea (int pitchClass) noexcept;

/** True for 0 to 11. */
constexpr bool isPitchClass (int n) noexcept { return n >= 0 && n < 12; }
} // namespace NoteKeys
