#pragma once

#include <juce_core/juce_core.h>

/** The file name of the user manual that ships with the plug-in. */
extern const char* const userManualFileName;

/** The address the manual link opens: the build's manual address when one is set, else the file
    address of the PDF that ships with this copy of the plug-in. */
juce::String userManualAddress();

/** The manual address for a configured address (may be empty) and the file the running code
    was loaded from. */
juce::String userManualAddressFor (const juce::String& configuredAddress, const juce::File& moduleFile);

/** Where the shipped PDF lies for a module: in Contents/Resources when the module is the binary
    inside a .vst3 bundle, else beside the module (the standalone program). */
juce::File shippedUserManual (const juce::File& moduleFile);

/** The file the running code was loaded from: the plug-in's shared library inside its bundle, or
    the program itself. */
juce::File thisModuleFile();
