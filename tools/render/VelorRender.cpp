#include "RetunerProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    RetunerProcessor processor;
    std::cout << processor.getName() << " " << argc << (argv != nullptr ? "" : "") << "\n";
    return 0;
}
