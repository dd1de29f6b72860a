// The built bundle's window in a host: it shows the retune bar and the selector faces, and they
// follow the host's automation.
#include "HostDisplay.h"
#include "HostedBundles.h"
#include "MessageLoop.h"
#include "XWindowTools.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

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
    const HostedBundles::ScratchSettings settings;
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
