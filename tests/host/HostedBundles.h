#pragma once

// The built plug-in bundles, loaded as hosts load them: the VST3 module by hand through its own
// factory, or either bundle through the framework's hosting code.

#include "MessageLoop.h"
#include "SettingsSandbox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace HostedBundles
{
inline const juce::File vst3Bundle { VELOR_VST3_PATH };

inline juce::File vst3Binary()
{
   #if JUCE_WINDOWS
    return vst3Bundle.getChildFile ("Contents/x86_64-win/VELOR.vst3");
   #else
    return vst3Bundle.getChildFile ("Contents/x86_64-linux/VELOR.so");
   #endif
}

/** What the framework's VST3 hosting is given: the bundle, or on Windows the module file inside
    it (the framework's Windows hosting opens that file itself, not the bundle around it). */
inline juce::String vst3HostedPath()
{
   #if JUCE_WINDOWS
    return vst3Binary().getFullPathName();
   #else
    return vst3Bundle.getFullPathName();
   #endif
}

// The system's loader, as a host calls it.
#if JUCE_WINDOWS
inline void* openModule (const juce::File& file) { return LoadLibraryW (file.getFullPathName().toWideCharPointer()); }
inline void* moduleSymbol (void* module, const char* name) { return (void*) GetProcAddress ((HMODULE) module, name); }
inline void closeModule (void* module) { FreeLibrary ((HMODULE) module); }
inline juce::String moduleError() { return "Windows error " + juce::String ((int) GetLastError()); }
#else
inline void* openModule (const juce::File& file) { return dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL); }
inline void* moduleSymbol (void* module, const char* name) { return dlsym (module, name); }
inline void closeModule (void* module) { dlclose (module); }
inline juce::String moduleError() { return dlerror(); }
#endif

/** The built VELOR.vst3 through the framework's VST3 hosting, or null when it does not load. */
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate = 48000, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, vst3HostedPath());
    if (found.size() != 1)
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

/** The module's shared object, opened and entered as a VST3 host does. */
struct Vst3Module
{
    Vst3Module() { handle = openModule (vst3Binary()); }

    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
        {
            using ExitModule = bool (*) ();
            // Windows modules have no such pair: the loader calls their entry point.
            if (auto leave = reinterpret_cast<ExitModule> (moduleSymbol (handle, "ModuleExit")))
                leave();
            closeModule (handle);
        }
    }

    Steinberg::IPluginFactory* getFactory()
    {
        if (factory == nullptr && handle != nullptr)
        {
            using EnterModule = bool (*) (void*);
            if (auto enter = reinterpret_cast<EnterModule> (moduleSymbol (handle, "ModuleEntry")))
                enter (handle);
            using GetFactory = Steinberg::IPluginFactory* (*) ();
            if (auto get = reinterpret_cast<GetFactory> (moduleSymbol (handle, "GetPluginFactory")))
                factory = get();
        }
        return factory;
    }

    /** A new instance of the module's audio component (not yet initialised), or null. */
    Steinberg::Vst::IComponent* createComponent()
    {
        Steinberg::Vst::IComponent* component = nullptr;
        if (auto* f = getFactory())
            for (Steinberg::int32 i = 0; i < f->countClasses() && component == nullptr; ++i)
            {
                Steinberg::PClassInfo info;
                if (f->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                    f->createInstance (info.cid, Steinberg::Vst::IComponent::iid, (void**) &component);
            }
        return component;
    }

    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

/** The module's component and its controller, connected as a host connects them. */
struct BarePlugin
{
    explicit BarePlugin (HostedBundles::Vst3Module& module)
    {
        component = module.createComponent();
        if (component == nullptr)
            return;
        component->initialize (nullptr);

        Steinberg::TUID controllerId;
        if (component->getControllerClassId (controllerId) == Steinberg::kResultOk)
            module.getFactory()->createInstance (controllerId, Steinberg::Vst::IEditController::iid, (void**) &controller);
        if (controller == nullptr)
            return;
        controller->initialize (nullptr);

        component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
    }

    ~BarePlugin()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
};

/** The instance's editor in a window of its own on the display, as a host shows it; null when
    the instance has none. */
inline std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> window (instance.createEditorIfNeeded());
    if (window != nullptr)
    {
        window->setTopLeftPosition (40, 40);
        window->addToDesktop (0);
        window->setVisible (true);
    }
    return window;
}

/** Makes instances with load and destroys each on a thread of its own while the message thread
    goes on delivering, as some hosts do: after a parameter change, at a moment anywhere within
    the first ticks of the framework's timers. Returns how many were made and destroyed within
    10 s each: fewer than repeats when load failed or a destruction took longer. */
inline int destroyEachOffTheMessageThread (const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& load,
                                           int repeats)
{
    juce::Random random (20261214);
    for (int i = 0; i < repeats; ++i)
    {
        auto instance = load();
        if (instance == nullptr)
            return i;

        const auto& parameters = instance->getParameters();
        if (parameters.size() > 1)
            parameters[1]->setValueNotifyingHost (random.nextFloat());
        pumpMessages (random.nextInt (130));

        std::atomic<bool> destroyed { false };
        std::thread destroyer ([&] {
            instance.reset();
            destroyed = true;
        });
        const bool inTime = runMessageLoopUntil ([&] { return destroyed.load(); }, 10000);
        runMessageLoopUntil ([&] { return destroyed.load(); }, 60000); // a late one may still need the loop
        destroyer.join();
        if (! inTime)
            return i;
    }
    return repeats;
}

/** What an instance gave back, channel by channel. */
struct Output
{
    std::vector<float> left, right;
};

/** Runs input through the instance block by block, into channel 0 alone (a mono source on a
    stereo bus) or into both channels; before each listed block the host's bypass switch goes to
    the given state. The output is as long as the input; a last part shorter than a block stays
    silent. */
inline Output runBlocks (juce::AudioPluginInstance& instance, const std::vector<float>& input, int blockSize,
                         bool intoBothChannels, const std::vector<std::pair<int, bool>>& bypassSwitches = {})
{
    Output out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0, block = 0; start + (size_t) blockSize <= input.size(); start += (size_t) blockSize, ++block)
    {
        for (const auto& [at, on] : bypassSwitches)
            if ((size_t) at == block)
                instance.getBypassParameter()->setValueNotifyingHost (on ? 1.0f : 0.0f);
        buffer.clear();
        for (int ch = 0; ch < (intoBothChannels ? 2 : 1); ++ch)
            std::copy_n (input.data() + start, blockSize, buffer.getWritePointer (ch));
        instance.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), blockSize, out.left.data() + start);
        std::copy_n (buffer.getReadPointer (1), blockSize, out.right.data() + start);
    }
    return out;
}
/** Runs input into both channels block by block with MIDI events, each at the input sample it is
    given; returns channel 0. A last part shorter than a block is left out. */
inline std::vector<float> runWithMidi (juce::AudioPluginInstance& instance, const std::vector<float>& input, int blockSize,
                                       const std::vector<std::pair<size_t, juce::MidiMessage>>& events)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + (size_t) blockSize <= input.size(); start += (size_t) blockSize)
    {
        midi.clear();
        for (const auto& [at, message] : events)
            if (at >= start && at < start + (size_t) blockSize)
                midi.addEvent (message, (int) (at - start));
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, blockSize);
        instance.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}
} // namespace HostedBundles
