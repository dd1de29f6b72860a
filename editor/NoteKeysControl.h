#pragma once

#include "HitArea.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class ControlHost;

/** The twelve note keys: which notes are allowed (the note switches), which one the correction
    aims at right now (lit, with a stronger halo behind a black key), and clicks that switch
    single notes. Where the keys lie is in NoteKeys.h. Message thread only. */
class NoteKeysControl
{
public:
    /** Lays the keys' hit areas on the host's window and attaches them to the note switches;
        targetNote is the pitch class the correction aims at, written by the audio thread. */
    NoteKeysControl (ControlHost&, juce::AudioProcessorValueTreeState&, const std::atomic<int>& targetNote);

    void layOut (float scale);

    /** The keys' layer, and the halos' layer which goes on last, over everything they light. */
    void composeKeys (juce::Image::BitmapData&, juce::Rectangle<int> region) const;
    void composeHalos (juce::Image::BitmapData&, juce::Rectangle<int> region) const;

    /** Lights the note the correction aims at now, if it changed: the window calls it once per
        display frame. */
    void pollTargetNote();

private:
    friend struct RetunerEditorProbe;

    void toggleNote (int pitchClass);
    void noteChanged (int pitchClass, float value);

    ControlHost& host;
    const std::atomic<int>& targetNote;
    std::array<bool, 12> noteOn {};
    /** Pitch class the correction aims at, as last read; -1 for none. */
    int activeNote = -1;
    std::array<HitArea, 12> keys;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 12> attachments;
};
