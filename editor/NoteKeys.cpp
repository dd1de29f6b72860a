/*
 * Holds the fixed design-space table of the twelve keys and works out, for a pitch class, where a
 * black key's halo lies and which area a state change must repaint; numbers outside 0 to 11 give
 * empty rectangles.
 */
#include "NoteKeys.h"

namespace NoteKeys
{
const std::array<Key, 12> keys { {
    { "C", { 158, 1025, 298, 393 }, { 173, 1040, 268, 363 }, false },
    { "C#", { 324, 676, 256, 318 }, { 332, 684, 239, 301 }, true },
    { "D", { 458, 1025, 294, 393 }, { 473, 1040, 263, 362 }, false },
    { "D#", { 625, 676, 256, 318 }, { 633, 684, 239, 301 }, true },
    { "E", { 758, 1027, 290, 392 }, { 773, 1042, 259, 361 }, false },
    { "F", { 1058, 1027, 285, 390 }, { 1073, 1042, 254, 359 }, false },
    { "F#", { 1224, 676, 251, 318 }, { 1232, 684, 234, 301 }, true },
    { "G", { 1353, 1027, 287, 388 }, { 1368, 1042, 256, 357 }, false },
    { "G#", { 1519, 676, 257, 318 }, { 1527, 684, 240, 301 }, true },
    { "A", { 1649, 1027, 293, 391 }, { 1664, 1042, 262, 360 }, false },
    { "A#", { 1819, 676, 256, 318 }, { 1827, 684, 240, 301 }, true },
    { "B", { 1945, 1027, 296, 391 }, { 1960, 1042, 266, 360 }, false },
} };

juce::Rectangle<int> haloArea (int pitchClass) noexcept
{
    // The halo picture is 574 x 642; it sits at x 1062 for F# and moves with the other black keys.
    constexpr int shifts[12] = { 0, -898, 0, -597, 0, 0, 0, 0, 298, 0, 598, 0 };
    // White keys have no halo, so they and out-of-range numbers give an empty rectangle before
    // shifts is indexed.
    if (! isPitchClass (pitchClass) || ! keys[(size_t) pitchClass].black)
        return {};
    return { 1062 + shifts[pitchClass], 514, 574, 642 };
}

juce::Rectangle<int> repaintArea (int pitchClass) noexcept
{
    if (! isPitchClass (pitchClass))
        return {};
    const auto image = keys[(size_t) pitchClass].image;
    // For F# (6), the key picture at x 1224 is joined with the halo at x 1062, so one repaint
    // covers both.
    return keys[(size_t) pitchClass].black ? image.getUnion (haloArea (pitchClass)) : image;
}
} // namespace NoteKeys
