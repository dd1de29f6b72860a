#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // One framework instance for the whole run: the message manager, timers and the
    // message thread that asynchronous updates are delivered on.
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
