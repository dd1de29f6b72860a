// The Standalone app: the framework's own plug-in window, audio settings and settings file,
// with one difference for Linux studios. On its first start, when a JACK server is running, the
// app plays through JACK instead of the first ALSA device (which JACK may well be holding). From
// then on it opens what the user last chose in its audio settings; when that is JACK and no
// server runs, the framework falls back to the first audio system with devices, ALSA.
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
/** Whether the JACK audio system reaches a running server (it lists devices only then). */
bool jackServerIsRunning (juce::AudioDeviceManager& devices)
{
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            return ! type->getDeviceNames (false).isEmpty();
    return false;
}

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // Where the framework's own standalone app keeps its settings: ~/.config/VELOR.settings.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        // Which release is installed, asked from a terminal or a package check: answered
        // without a window, an audio device or a display.
        if (commandLine.trim() == "--version")
        {
            std::cout << getApplicationName() << ' ' << getApplicationVersion() << std::endl;
            quit();
            return;
        }

        auto* settings = properties.getUserSettings();
        const bool audioNeverSetUp = ! settings->containsKey ("audioSetup");

        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings, false);

        auto& devices = window->getDeviceManager();
        if (audioNeverSetUp && jackServerIsRunning (devices))
            devices.setCurrentAudioDeviceType ("JACK", true);

        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // An open dialog (the audio settings) closes first; the quit comes back once it has.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
