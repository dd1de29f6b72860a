// The twelve note keys: which notes are allowed, the note the correction aims at, and clicks
// that switch single notes.
#include "NoteKeys.h"

#include "Compositor.h"
#include "RetunerEditor.h"
#include "RetunerProcessor.h"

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
    if (! isPitchClass (pitchClass) || ! keys[(size_t) pitchClass].black)
        return {};
    return { 1062 + shifts[pitchClass], 514, 574, 642 };
}

juce::Rectangle<int> repaintArea (int pitchClass) noexcept
{
    if (! isPitchClass (pitchClass))
        return {};
    const auto image = keys[(size_t) pitchClass].image;
    return keys[(size_t) pitchClass].black ? image.getUnion (haloArea (pitchClass)) : image;
}
} // namespace NoteKeys

void RetunerEditor::toggleNote (int pitchClass)
{
    // The picture follows from the attachment's callback, as it does for a host change.
    if (auto& attachment = noteAttachments[(size_t) pitchClass])
        attachment->setValueAsCompleteGesture (noteOn[(size_t) pitchClass] ? 0.0f : 1.0f);
}

void RetunerEditor::noteChanged (int pitchClass, float value)
{
    const bool allowed = value >= 0.5f;
    if (allowed == noteOn[(size_t) pitchClass])
        return;

    noteOn[(size_t) pitchClass] = allowed;
    invalidateDesign (NoteKeys::repaintArea (pitchClass));
}

void RetunerEditor::pollTargetNote()
{
    // Written by the audio thread; a value a frame late only delays the light by one frame.
    const int target = retunerProcessor.engine.targetNote.load (std::memory_order_relaxed);
    if (target == activeNote)
        return;

    const int previous = activeNote;
    activeNote = target;

    if (NoteKeys::isPitchClass (previous))
        invalidateDesign (NoteKeys::repaintArea (previous));
    if (NoteKeys::isPitchClass (target))
        invalidateDesign (NoteKeys::repaintArea (target));
}

void RetunerEditor::composeKeys (juce::Image::BitmapData& design, juce::Rectangle<int> region)
{
    for (size_t i = 0; i < NoteKeys::keys.size(); ++i)
    {
        const auto state = NoteKeys::stateOf (noteOn[i], (int) i == activeNote);
        Compositor::blendOver (design, images->keys[i][state], NoteKeys::keys[i].image, region);
    }
}

void RetunerEditor::composeHalos (juce::Image::BitmapData& design, juce::Rectangle<int> region)
{
    for (int i = 0; i < 12; ++i)
        if (NoteKeys::keys[(size_t) i].black && noteOn[(size_t) i])
            Compositor::addLight (design, images->halo, NoteKeys::haloArea (i), region,
                                  i == activeNote ? NoteKeys::activeHaloFactor : 1.0f);
}
