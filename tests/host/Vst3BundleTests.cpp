#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

TEST (Vst3Bundle, Exists)
{
    EXPECT_TRUE (juce::File (VELOR_VST3_PATH).isDirectory());
}
