// What ships beside the plug-in's binary: the user manual and the font licence, in the VST3
// bundle's Resources folder, in the LV2 bundle beside its binary and beside the standalone app,
// where the plug-in looks for the manual.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
const juce::File bundle { VELOR_VST3_PATH };
const juce::File standaloneFolder = bundle.getParentDirectory().getParentDirectory().getChildFile ("Standalone");

bool isPdf (const juce::File& file)
{
    juce::MemoryBlock head;
    return file.loadFileAsData (head) && head.getSize() > 10000 && head.toString().startsWith ("%PDF-");
}
} // namespace

TEST (BundleContents, ManualAndFontLicenceShipInTheBundlesAndBesideTheStandaloneApp)
{
    for (const auto& folder : { bundle.getChildFile ("Contents/Resources"), juce::File (VELOR_LV2_PATH), standaloneFolder })
    {
        SCOPED_TRACE (folder.getFullPathName());
        EXPECT_TRUE (isPdf (folder.getChildFile ("velor-user-manual.pdf")));
        EXPECT_TRUE (folder.getChildFile ("Licences/Poppins-OFL.txt").existsAsFile());
    }
}
