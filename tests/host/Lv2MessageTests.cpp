// The built VELOR.lv2 driven through the plain LV2 interface, as a host that shows the
// parameters does it: messages on the control ports, the state interface, block by block.
// What the plug-in answers a patch:Get, and what it tells the host after a state restore.
#include "RealtimeGuard.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
const juce::File lv2Bundle { VELOR_LV2_PATH };
const std::string parameterPrefix = std::string (VELOR_LV2_URI) + ":";

const char* const ids[] = { "voiceType", "retuneMs", "key", "scale", "note0", "note1", "note2", "note3",
                            "note4", "note5", "note6", "note7", "note8", "note9", "note10", "note11", "bypass",
                            "referencePitch", "noteHold", "correctionAmount", "humanize", "midiNotes", "formant", "formantShift" };

/** The host's table of addresses and their numbers. */
struct UridMap
{
    LV2_URID map (const char* uri)
    {
        const auto it = std::find (uris.begin(), uris.end(), uri);
        if (it != uris.end())
            return (LV2_URID) (it - uris.begin()) + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    const std::string& unmap (LV2_URID urid) const { return uris.at (urid - 1); }

    std::vector<std::string> uris;
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } };
};

/** One value the plug-in sent in a patch:Set: its number, and the atom type it came as. */
struct Announced
{
    float value;
    std::string type;
};

/** One instance of the built plug-in (the stereo one, or the mono variant), its audio,
    control and atom ports connected to buffers of its own. */
class Lv2Instance
{
public:
    explicit Lv2Instance (uint32_t descriptorIndex = 0)
    {
        library = dlopen (lv2Bundle.getChildFile ("libVELOR.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto getDescriptor = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
        descriptor = getDescriptor != nullptr ? getDescriptor (descriptorIndex) : nullptr;
        if (descriptor == nullptr)
            return;

        const LV2_Options_Option options[] {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
        };
        const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        const auto bundlePath = lv2Bundle.getFullPathName() + "/";
        handle = descriptor->instantiate (descriptor, 48000.0, bundlePath.toRawUTF8(), features);
        if (handle == nullptr)
            return;

        // Audio ports first (inputs, then outputs), then the two atom ports, latency,
        // free-wheeling and enabled.
        const uint32_t numAudio = descriptorIndex == 0 ? 4 : 2;
        audio.assign (numAudio, std::vector<float> ((size_t) maxBlock));
        for (uint32_t i = 0; i < numAudio; ++i)
            descriptor->connect_port (handle, i, audio[i].data());
        descriptor->connect_port (handle, numAudio, input.data());
        descriptor->connect_port (handle, numAudio + 1, output.data());
        descriptor->connect_port (handle, numAudio + 2, &latency);
        descriptor->connect_port (handle, numAudio + 3, &freeWheeling);
        descriptor->connect_port (handle, numAudio + 4, &enabled);
        descriptor->activate (handle);

        lv2_atom_forge_init (&forge, &urids.feature);
        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    ~Lv2Instance()
    {
        if (handle != nullptr)
        {
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
        // The library stays loaded: the framework it carries keeps threads of its own.
    }

    bool isLoaded() const { return handle != nullptr && state != nullptr; }
    const char* uri() const { return descriptor->URI; }

    /** Runs one block, with the messages `write` forges into the control input, and returns
        what the plug-in announced in patch:Set messages, by parameter ID. */
    std::map<std::string, Announced> run (const std::function<void (LV2_Atom_Forge&)>& write = {})
    {
        writeInput (write);
        prepareOutput();
        descriptor->run (handle, (uint32_t) maxBlock);
        return readOutput();
    }

    /** The same, counting the allocations the plug-in makes in that block. */
    int allocationsInRun (const std::function<void (LV2_Atom_Forge&)>& write)
    {
        writeInput (write);
        prepareOutput();
        RealtimeGuard guard;
        descriptor->run (handle, (uint32_t) maxBlock);
        return guard.allocations();
    }

    void forgeGet (LV2_Atom_Forge& f, const char* property = nullptr, const char* subject = nullptr)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&f, 0);
        lv2_atom_forge_object (&f, &frame, 0, urids.map (LV2_PATCH__Get));
        if (subject != nullptr)
        {
            lv2_atom_forge_key (&f, urids.map (LV2_PATCH__subject));
            lv2_atom_forge_urid (&f, urids.map (subject));
        }
        if (property != nullptr)
        {
            lv2_atom_forge_key (&f, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&f, urids.map ((parameterPrefix + property).c_str()));
        }
        lv2_atom_forge_pop (&f, &frame);
    }

    void forgeSet (LV2_Atom_Forge& f, const char* id, float value)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&f, 0);
        lv2_atom_forge_object (&f, &frame, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&f, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&f, urids.map ((parameterPrefix + id).c_str()));
        lv2_atom_forge_key (&f, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&f, value);
        lv2_atom_forge_pop (&f, &frame);
    }

    /** The plug-in's state as the host stores it: key, value and type of each property. */
    struct StoredProperty
    {
        std::string key;
        std::vector<char> value;
        std::string type;
        uint32_t flags;
    };

    std::vector<StoredProperty> save()
    {
        std::vector<StoredProperty> stored;
        const auto storeOne = [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags) {
            auto& self = *static_cast<std::pair<Lv2Instance*, std::vector<StoredProperty>*>*> (h);
            const auto* bytes = static_cast<const char*> (value);
            self.second->push_back ({ self.first->urids.unmap (key), { bytes, bytes + size }, self.first->urids.unmap (type), flags });
            return LV2_STATE_SUCCESS;
        };
        std::pair<Lv2Instance*, std::vector<StoredProperty>*> context { this, &stored };
        state->save (handle, storeOne, &context, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return stored;
    }

    LV2_State_Status restore (const std::vector<StoredProperty>& stored)
    {
        restoring = &stored;
        const auto retrieveOne = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
            auto& self = *static_cast<Lv2Instance*> (h);
            for (const auto& property : *self.restoring)
                if (self.urids.map (property.key.c_str()) == key)
                {
                    *size = property.value.size();
                    *type = self.urids.map (property.type.c_str());
                    *flags = property.flags;
                    return property.value.data();
                }
            return nullptr;
        };
        return state->restore (handle, retrieveOne, this, 0, nullptr);
    }

private:
    void writeInput (const std::function<void (LV2_Atom_Forge&)>& write)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (input[0]));
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        if (write)
            write (forge);
        lv2_atom_forge_pop (&forge, &frame);
    }

    void prepareOutput()
    {
        // The host says how much room the plug-in has to write into.
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        sequence->atom.type = urids.map (LV2_ATOM__Chunk);
        sequence->atom.size = (uint32_t) (output.size() * sizeof (output[0]));
    }

    std::map<std::string, Announced> readOutput()
    {
        std::map<std::string, Announced> announced;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());
        if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
            return announced;

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != urids.map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != urids.map (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || property->type != urids.map (LV2_ATOM__URID))
                continue;

            const auto& address = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            const auto number = value->type == urids.map (LV2_ATOM__Bool) ? (float) reinterpret_cast<const LV2_Atom_Bool*> (value)->body
                                                                          : reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            announced[address.substr (parameterPrefix.size())] = { number, urids.unmap (value->type) };
        }
        return announced;
    }

    int32_t maxBlock = 256;
    UridMap urids;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    LV2_Atom_Forge forge {};
    std::vector<std::vector<float>> audio;
    std::vector<uint64_t> input = std::vector<uint64_t> (4096);
    std::vector<uint64_t> output = std::vector<uint64_t> (4096);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    const std::vector<StoredProperty>* restoring = nullptr;
};

/** The values a fresh instance holds: Alto/Tenor, 0 ms, C major, the expression controls as if absent, "Shift". */
const std::map<std::string, float> defaults { { "voiceType", 1 }, { "retuneMs", 0 }, { "key", 0 }, { "scale", 0 },
                                              { "note0", 1 }, { "note1", 0 }, { "note2", 1 }, { "note3", 0 },
                                              { "note4", 1 }, { "note5", 1 }, { "note6", 0 }, { "note7", 1 },
                                              { "note8", 0 }, { "note9", 1 }, { "note10", 0 }, { "note11", 1 },
                                              { "bypass", 0 }, { "referencePitch", 440 }, { "noteHold", 0 },
                                              { "correctionAmount", 100 }, { "humanize", 0 }, { "midiNotes", 0 },
                                              { "formant", 0 }, { "formantShift", 0 } };

void expectValues (const std::map<std::string, Announced>& announced, const std::map<std::string, float>& expected)
{
    ASSERT_EQ (announced.size(), std::size (ids));
    for (const auto* id : ids)
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (announced.count (id), 1u);
        EXPECT_FLOAT_EQ (announced.at (id).value, expected.at (id));
        // A switch comes as the boolean its range in dsp.ttl says, everything else as a float.
        const juce::String name (id);
        const bool isSwitch = (name.startsWith ("note") && name.substring (4).containsOnly ("0123456789")) || name == "bypass";
        EXPECT_EQ (announced.at (id).type, isSwitch ? LV2_ATOM__Bool : LV2_ATOM__Float);
    }
}
} // namespace

TEST (Lv2Messages, APatchGetIsAnsweredWithEveryValue)
{
    for (const uint32_t variant : { 0u, 1u })
    {
        Lv2Instance plugin (variant);
        ASSERT_TRUE (plugin.isLoaded()) << "descriptor " << variant;
        SCOPED_TRACE (plugin.uri());
        EXPECT_STREQ (plugin.uri(), variant == 0 ? VELOR_LV2_URI : VELOR_LV2_MONO_URI);

        // Nothing unasked for; then the whole set, as hosts ask when they open their controls.
        EXPECT_TRUE (plugin.run().empty());
        expectValues (plugin.run ([&] (LV2_Atom_Forge& f) { plugin.forgeGet (f); }), defaults);
        EXPECT_TRUE (plugin.run().empty()) << "each answer once";

        // Addressed to the plug-in by name, or asking for one property.
        expectValues (plugin.run ([&] (LV2_Atom_Forge& f) { plugin.forgeGet (f, nullptr, plugin.uri()); }), defaults);
        const auto one = plugin.run ([&] (LV2_Atom_Forge& f) { plugin.forgeGet (f, "key"); });
        ASSERT_EQ (one.size(), 1u);
        EXPECT_FLOAT_EQ (one.at ("key").value, 0.0f);

        // A question about something else is not the plug-in's to answer.
        EXPECT_TRUE (plugin.run ([&] (LV2_Atom_Forge& f) { plugin.forgeGet (f, nullptr, "urn:another:thing"); }).empty());
    }
}

TEST (Lv2Messages, AnswersTheValuesAHostSetAndAKeyChangeRewrote)
{
    Lv2Instance plugin;
    ASSERT_TRUE (plugin.isLoaded());
    plugin.run ([&] (LV2_Atom_Forge& f) {
        plugin.forgeSet (f, "voiceType", 3.0f);
        plugin.forgeSet (f, "retuneMs", 25.0f);
        plugin.forgeSet (f, "scale", 2.0f); // chromatic
    });

    auto expected = defaults;
    expected["voiceType"] = 3;
    expected["retuneMs"] = 25;
    expected["scale"] = 2;
    for (int i = 0; i < 12; ++i)
        expected["note" + std::to_string (i)] = 1;

    // The switches follow the scale on the message thread, shortly after: asked again until
    // the answer holds all of it, for as long as a loaded machine may take.
    const auto holdsAll = [&] (const std::map<std::string, Announced>& answer) {
        return answer.size() == std::size (ids)
               && std::all_of (answer.begin(), answer.end(), [&] (const auto& a) {
                   return expected.count (a.first) == 1 && a.second.value == expected.at (a.first);
               });
    };
    std::map<std::string, Announced> answer;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    do
    {
        juce::Thread::sleep (10);
        answer = plugin.run ([&] (LV2_Atom_Forge& f) { plugin.forgeGet (f); });
    } while (! holdsAll (answer) && juce::Time::getMillisecondCounter() < deadline);
    expectValues (answer, expected);
}

TEST (Lv2Messages, ARestoredStateIsAnnouncedWhole)
{
    Lv2Instance saved;
    ASSERT_TRUE (saved.isLoaded());
    saved.run ([&] (LV2_Atom_Forge& f) {
        saved.forgeSet (f, "voiceType", 3.0f);
        saved.forgeSet (f, "note6", 1.0f);
        saved.forgeSet (f, "note11", 0.0f);
    });
    const auto state = saved.save();
    ASSERT_FALSE (state.empty());

    // Restored into the stereo plug-in and into the mono variant alike: every value goes out
    // with the next block, the unchanged ones too, since the host may show others for them.
    for (const uint32_t variant : { 0u, 1u })
    {
        Lv2Instance restored (variant);
        ASSERT_TRUE (restored.isLoaded());
        SCOPED_TRACE (restored.uri());
        restored.run();
        ASSERT_EQ (restored.restore (state), LV2_STATE_SUCCESS);

        auto expected = defaults;
        expected["voiceType"] = 3;
        expected["note6"] = 1;
        expected["note11"] = 0;
        expectValues (restored.run(), expected);
        EXPECT_TRUE (restored.run().empty());
    }
}

TEST (Lv2Messages, AnsweringTakesNoAllocationOnTheAudioThread)
{
    Lv2Instance plugin;
    ASSERT_TRUE (plugin.isLoaded());
    plugin.run(); // the first block settles the framework's own buffers

    EXPECT_EQ (plugin.allocationsInRun ([&] (LV2_Atom_Forge& f) { plugin.forgeGet (f); }), 0);
    EXPECT_EQ (plugin.allocationsInRun ([&] (LV2_Atom_Forge& f) { plugin.forgeGet (f, "scale"); plugin.forgeSet (f, "key", 5.0f); }), 0);
}
