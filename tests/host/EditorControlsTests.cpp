// The built bundle's window in a host: it shows the retune bar and the selector faces, and they
// follow the host's automation.
#include "HostDisplay.h"
#include "HostedBundles.h"
#include "MessageLoop.h"
#include "XWindowTools.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <thread>

namespace
{
const bool xlibReady = (tolerateXErrors(), true);

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

/** The smallest rectangle holding every pixel inside an area that differs between two pictures. */
juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> within)
{
    juce::Rectangle<int> area;
    within = within.getIntersection (a.getBounds());
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

/** How many pixels differ between two pictures outside the given areas. */
int changesOutside (const juce::Image& a, const juce::Image& b, std::initializer_list<juce::Rectangle<int>> areas)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            bool inside = false;
            for (const auto& r : areas)
                inside = inside || r.contains (x, y);
            count += ! inside && a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        }
    return count;
}

/** A design rectangle in a 750 pixel wide window, rounded out. */
juce::Rectangle<int> at750 (juce::Rectangle<int> design)
{
    return (design.toFloat() * (750.0f / 2400.0f)).getSmallestIntegerContainer();
}
} // namespace

TEST (Vst3Editor, ShowsTheRetuneBarAndTheSelectorFacesFollowingTheHost)
{
    const ScopedConfigHome settings;
    auto instance = HostedBundles::loadVst3();
    ASSERT_NE (instance, nullptr);
    auto* retune = parameterNamed (*instance, "Retune Speed");
    auto* key = parameterNamed (*instance, "Key");
    auto* scale = parameterNamed (*instance, "Scale");
    ASSERT_TRUE (retune != nullptr && key != nullptr && scale != nullptr);

    // Chromatic: a key change then rewrites no note switch, and only the key's face changes.
    scale->setValueNotifyingHost (1.0f);

    auto window = HostedBundles::showEditor (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getWidth() == 750; }, 5000));
    pumpMessages (800);

    // The host moves the retune speed from 0 to 100 ms: the bar's end travels the whole track,
    // and the 0 ms preset goes out.
    const auto bar = at750 ({ 1530, 0, 850, 260 }).expanded (1), presets = at750 ({ 300, 1495, 1800, 297 }).expanded (1);
    const auto atZero = grabWindow (*window);
    ASSERT_EQ (atZero.getWidth(), 750);
    retune->setValueNotifyingHost (1.0f);
    pumpMessages (500);
    const auto atHundred = grabWindow (*window);
    EXPECT_GT (changedArea (atZero, atHundred, bar).getWidth(), 150) << "0 ms lights the whole bar, 100 ms almost none";
    EXPECT_FALSE (changedArea (atZero, atHundred, presets).isEmpty());
    EXPECT_EQ (changesOutside (atZero, atHundred, { bar, presets }), 0);

    // The host picks the key G: the key selector's face shows it.
    key->setValueNotifyingHost (7.0f / 11.0f);
    pumpMessages (500);
    const auto inG = grabWindow (*window);
    const auto face = at750 ({ 870, 434, 535, 90 }).expanded (1);
    EXPECT_FALSE (changedArea (atHundred, inG, face).isEmpty());
    EXPECT_EQ (changesOutside (atHundred, inG, { face }), 0);

    pumpMessages (300);
    instance->editorBeingDeleted (window.get());
    window.reset();
}

TEST (Vst3Editor, OnlyAKeyChosenInTheWindowRecordsTheSwitchesItRewrites)
{
    // What the host sees of the note switches: their edits, and the gestures around them, which
    // a host writing automation in touch or latch mode records as the user's.
    struct HostSide : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { switchEdits += index >= 4; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            switchGestures += index >= 4;
        }
        int switchEdits = 0, switchGestures = 0;
    } host;

    const ScopedConfigHome settings;
    auto instance = HostedBundles::loadVst3 (48000, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000, 256);
    instance->addListener (&host);
    auto& params = instance->getParameters();
    auto* key = parameterNamed (*instance, "Key");
    ASSERT_NE (key, nullptr);
    const auto switchesAre = [&] (std::initializer_list<int> on, std::initializer_list<int> off) {
        for (int n : on)
            if (params[4 + n]->getValue() < 0.5f)
                return false;
        for (int n : off)
            if (params[4 + n]->getValue() >= 0.5f)
                return false;
        return true;
    };
    const auto settleAndCount = [&] (std::initializer_list<int> on, std::initializer_list<int> off) {
        EXPECT_TRUE (runMessageLoopUntil ([&] { return switchesAre (on, off); }, 3000));
        pumpMessages (300);
        const auto seen = host;
        host = {};
        return seen;
    };

    // Automation: the host hands the key over with the audio, on its audio thread.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    std::thread audioThread ([&] {
        key->setValue (2.0f / 11.0f);
        for (int b = 0; b < 4; ++b)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
        }
    });
    audioThread.join();
    auto seen = settleAndCount ({ 1, 6 }, { 0, 5 }); // D major
    EXPECT_GE (seen.switchEdits, 4) << "automation: the host hears the switches follow";
    EXPECT_EQ (seen.switchGestures, 0) << "automation: but records nothing of it";

    // The host's own control for the key, as the user moves it.
    key->beginChangeGesture();
    key->setValueNotifyingHost (4.0f / 11.0f);
    key->endChangeGesture();
    seen = settleAndCount ({ 3, 8 }, { 2, 7 }); // E major
    EXPECT_GE (seen.switchEdits, 4);
    EXPECT_EQ (seen.switchGestures, 0) << "the host's control: the host records the key, the switches follow it";

    // The window's key list, clicked with real X events: F, whose switches are the user's edits.
    auto window = HostedBundles::showEditor (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getWidth() == 750; }, 5000));
    pumpMessages (800);
    host = {};
    const auto keyFace = at750 ({ 848, 399, 703, 160 }).getCentre();
    ASSERT_TRUE (clickAt (*window, keyFace, 1));
    pumpMessages (500); // the list opens, taking no clicks until it has
    const auto entryF = at750 ({ 874, 399 + 137 + 80 * 5, 645, 80 }).getCentre();
    ASSERT_TRUE (clickAt (*window, entryF, 1));
    seen = settleAndCount ({ 10 }, { 11, 8, 3 }); // F major: A# on; B, G#, D# off
    EXPECT_GE (seen.switchGestures, 4) << "the window's key: each switch it rewrites is an edit of the user's";

    window.reset();
    instance->removeListener (&host);
    instance->releaseResources();
}

