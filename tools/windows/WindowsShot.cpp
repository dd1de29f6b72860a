// The Windows build's screenshot: the plug-in's editor in a real window, singing in D major at
// 1000 pixels with the light skin as in the Linux shot of the same name, grabbed from the screen
// through GDI (under Wine, from the X server's pixels), so the text is what Windows' font system
// drew. The skin setting is read from a temporary folder, never the user's own.
//
//   velor-windows-shot FILE.png
#include "MessageLoop.h"
#include "RetunerEditor.h"
#include "RetunerProcessor.h"
#include "WindowsScreen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace
{
struct ShotEditor : RetunerEditor
{
    using RetunerEditor::RetunerEditor;

    void paint (juce::Graphics& g) override
    {
        RetunerEditor::paint (g);
        ++paints;
    }

    int paints = 0;
};

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velor-windows-shot FILE.png\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    const auto settingsHome = juce::File::createTempFile ("velor-screenshot-settings");
    settingsHome.getChildFile ("VELOR").createDirectory();
    settingsHome.getChildFile ("VELOR").getChildFile ("Look.txt").replaceWithText ("light");
    _putenv_s ("LOCALAPPDATA", settingsHome.getFullPathName().toRawUTF8());

    int result = 1;
    {
        RetunerProcessor processor;
        processor.setWindowWidth (1000);
        auto* key = processor.valueTreeState.getParameter ("key");
        key->setValueNotifyingHost (key->convertTo0to1 (2.0f)); // D
        auto editor = std::make_unique<ShotEditor> (processor);
        runMessageLoopUntil ([&] { return processor.valueTreeState.getRawParameterValue ("note6")->load() >= 0.5f; }, 3000);
        processor.engine.targetNote.store (6); // F#, as the audio thread publishes it while sung

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (false);
        pumpMessages (500);
        if (runMessageLoopUntil ([&] { return editor->paints > 0; }, 5000))
        {
            pumpMessages (500);
            const auto image = grabFromScreen ((HWND) editor->getWindowHandle());
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            if (image.isValid() && image.getWidth() == editor->getWidth() && out.openedOk() && png.writeImageToStream (image, out))
            {
                std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
                result = 0;
            }
            else
                std::cerr << "the grab failed or has the wrong size\n";
        }
        else
            std::cerr << "the window was never painted\n";
        processor.editorBeingDeleted (editor.get());
    }
    settingsHome.deleteRecursively();
    return result;
}
