#pragma once

#include "RetunerProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** What the host hears from the processor, in order: gestures and value changes, as "begin N",
    "change N" and "end N" with N the parameter's index. Listens while it lives. */
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("change " + juce::String (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }

    /** The events with the changes in between gestures' begins and ends squeezed to one
        "changes N", so a drag reads "begin 1, changes 1, end 1" however many steps it took. */
    juce::String gestures() const
    {
        juce::StringArray squeezed;
        for (const auto& e : events)
        {
            const bool change = e.startsWith ("change ");
            const auto many = "changes " + e.fromFirstOccurrenceOf (" ", false, false);
            if (change && ! squeezed.isEmpty() && (squeezed[squeezed.size() - 1] == e || squeezed[squeezed.size() - 1] == many))
                squeezed.set (squeezed.size() - 1, many);
            else
                squeezed.add (e);
        }
        return squeezed.joinIntoString (", ");
    }

    juce::AudioProcessor& processor;
    juce::StringArray events;
};

/** The index the host knows a parameter by. */
inline int parameterIndex (RetunerProcessor& processor, const char* id)
{
    return processor.valueTreeState.getParameter (id)->getParameterIndex();
}
