#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>

/** The user's choice between the light and the dark skin, kept in the file "Look.txt" of the
    settings folder. The file is read once, when the object is created; while it lives, the
    object is the only source of the choice. Message thread, except getSharedLookSetting. */
class LookSetting : public juce::ChangeBroadcaster
{
public:
    /** Reads "Look.txt": the dark skin only when it is a regular file of a few bytes whose
        trimmed text is exactly "dark". */
    LookSetting();

    /** Switches skin, writes the new choice to "Look.txt" (a failed write is ignored and the
        choice holds for this process), then broadcasts the change. */
    void toggle();

    /** True selects the dark skin. */
    bool dark = false;
};

/** The process-wide LookSetting: the existing one while anything holds it, else a new one that
    reads the file afresh. Any thread. */
std::shared_ptr<LookSetting> getSharedLookSetting();
