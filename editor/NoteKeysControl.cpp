/*
 * Ties the twelve note-key hit areas to the note parameters and draws the keys' states into the
 * design image. A click sets the parameter, and the attachment's callback updates noteOn and
 * invalidates the key's area, as for host changes. pollTargetNote follows the note aimed at by the
 * audio thread, and composeKeys and composeHalos blend the matching pictures into a region.
 */
#include "NoteKeysControl.h"

#include "Compositor.h"
#include "ControlHost.h"
#include "DesignSpace.h"
#include "ImageSet.h"
#include "NoteKeys.h"

NoteKeysControl::NoteKeysControl (ControlHost& owner, juce::AudioProcessorValueTreeState& parameters,
                                  const std::atomic<int>& aimedAt)
    : host (owner), targetNote (aimedAt)
{
    for (int i = 0; i < 12; ++i)
    {
        auto& key = keys[(size_t) i];
        key.setTitle (juce::String ("Note ") + NoteKeys::keys[(size_t) i].name);
        key.onClick = [this, i] { toggleNote (i); };
        host.window().addAndMakeVisible (key);

        // A missing parameter leaves the attachment null, and toggleNote then ignores that key's
        // clicks.
        if (auto* parameter = parameters.getParameter ("note" + juce::String (i)))
        {
            attachments[(size_t) i] = std::make_unique<juce::ParameterAttachment> (
                *parameter, [this, i] (float value) { noteChanged (i, value); });
            // Passes the parameter's present value through noteChanged so noteOn matches it from
            // the start.
            attachments[(size_t) i]->sendInitialUpdate();
        }
    }
}

void NoteKeysControl::layOut (float scale)
{
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i].setBounds (DesignSpace::place (NoteKeys::keys[i].hit, scale));
}

void NoteKeysControl::toggleNote (int pitchClass)
{
    // The picture follows from the attachment's callback, as it does for a host change.
    if (auto& attachment = attachments[(size_t) pitchClass])
        attachment->setValueAsCompleteGesture (noteOn[(size_t) pitchClass] ? 0.0f : 1.0f);
}

void NoteKeysControl::noteChanged (int pitchClass, float value)
{
    const bool allowed = value >= 0.5f;
    // An unchanged state, say a value going from 0.7 to 0.9, repaints nothing.
    if (allowed == noteOn[(size_t) pitchClass])
        return;

    noteOn[(size_t) pitchClass] = allowed;
    host.invalidateDesign (NoteKeys::repaintArea (pitchClass));
}

void NoteKeysControl::pollTargetNote()
{
    // Written by the audio thread; a value a frame late only delays the light by one frame.
    const int target = targetNote.load (std::memory_order_relaxed);
    if (target == activeNote)
        return;

    // The old and the new key are both repainted, as the light leaves one and reaches the other; a
    // value outside 0 to 11 stands for no key and is skipped.
    const int previous = activeNote;
    activeNote = target;

    if (NoteKeys::isPitchClass (previous))
        host.invalidateDesign (NoteKeys::repaintArea (previous));
    if (NoteKeys::isPitchClass (target))
        host.invalidateDesign (NoteKeys::repaintArea (target));
}

void NoteKeysControl::composeKeys (juce::Image::BitmapData& design, juce::Rectangle<int> region) const
{
    const auto& pictures = host.pictures();
    for (size_t i = 0; i < NoteKeys::keys.size(); ++i)
    {
        const auto state = NoteKeys::stateOf (noteOn[i], (int) i == activeNote);
        Compositor::blendOver (design, pictures.keys[i][state], NoteKeys::keys[i].image, region);
    }
}

void NoteKeysControl::composeHalos (juce::Image::BitmapData& design, juce::Rectangle<int> region) const
{
    const auto& pictures = host.pictures();
    // Only allowed black keys add a halo; the one aimed at uses light factor 1.5.
    for (int i = 0; i < 12; ++i)
        if (NoteKeys::keys[(size_t) i].black && noteOn[(size_t) i])
            Compositor::addLight (design, pictures.halo, NoteKeys::haloArea (i), region,
                                  i == activeNote ? NoteKeys::activeHaloFactor : 1.0f);
}
