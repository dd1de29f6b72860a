// The design image against a composition done by hand, its clipping, and what reaches the
// screen: snapshots at display scales 1, 1.5 and 2, and the real window's pixels.
#include "DesignSpace.h"
#include "EditorProbe.h"
#include "HandComposition.h"
#include "MessageLoop.h"
#include "NoteKeys.h"
#include "ProcessorHarness.h"
#include "RealWindow.h"
#include "RetuneSpeed.h"

#include <gtest/gtest.h>

namespace
{
using Probe = RetunerEditorProbe;

const juce::PixelARGB poison (0, 0, 0, 0); // composed pixels are always opaque

std::array<bool, 12> notesOf (int mask)
{
    std::array<bool, 12> on {};
    for (int i = 0; i < 12; ++i)
        on[(size_t) i] = ((mask >> i) & 1) != 0;
    return on;
}

/** Every pixel recomposed since Probe::poisonDesign lies in area, and every pixel of area was. */
void expectRecomposedExactly (RetunerEditor& editor, const std::vector<juce::Rectangle<int>>& areas)
{
    const auto& design = Probe::designImage (editor);
    const auto changed = HandComposition::pixelsOtherThan (design, poison);
    const auto expected = HandComposition::maskOf (design, areas);
    int wrong = 0;
    for (size_t i = 0; i < changed.size(); ++i)
        wrong += changed[i] != expected[i] ? 1 : 0;
    EXPECT_EQ (wrong, 0) << "pixels recomposed that should not have been, or missed";
}

// D major with D# added: black keys both on (C#, D#, F#) and off (G#, A#).
const int someNotes = notes ({ 1, 2, 3, 4, 6, 7, 9, 11 });
} // namespace

TEST_F (EditorTest, DesignImageIsThePlateWithKeysAndHalosComposedByHand)
{
    setSwitches (*processor, someNotes);

    for (const char* skin : { "light", "dark" })
    {
        SCOPED_TRACE (skin);
        chooseSkin (skin);
        auto editor = openEditor();
        const bool dark = juce::String (skin) == "dark";
        ASSERT_EQ (Probe::isDark (*editor), dark);
        const auto& design = Probe::designImage (*editor);
        ASSERT_EQ (design.getBounds(), juce::Rectangle<int> (2400, dark ? 1628 : 1792));

        // The first frame already shows the parameters: their values arrived before the render.
        EXPECT_EQ (HandComposition::maxDifference (
                       design, HandComposition::compose (Probe::images (*editor), dark, notesOf (someNotes), -1), design.getBounds()),
                   0);

        // Aimed at: F# (on, its halo brightened) and C (off: no act picture, no halo).
        for (const int target : { 6, 0 })
        {
            processor->engine.targetNote.store (target);
            Probe::frame (*editor);
            EXPECT_EQ (HandComposition::maxDifference (design,
                                                       HandComposition::compose (Probe::images (*editor), dark,
                                                                                 notesOf (someNotes), target),
                                                       design.getBounds()),
                       0)
                << "aiming at " << target;
        }
        processor->engine.targetNote.store (-1);
    }
}

TEST_F (EditorTest, CompositionIsClippedToTheDesignSpace)
{
    auto editor = openEditor();

    const struct
    {
        juce::Rectangle<int> asked, composed;
    } cases[] = {
        { { 2390, 0, 50, 50 }, { 2390, 0, 10, 50 } },
        { { -20, -20, 10, 10 }, {} },
        { { -5, 1780, 20, 30 }, { 0, 1780, 15, 12 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked.toString());
        Probe::poisonDesign (*editor);
        const auto left = Probe::renderRegion (*editor, c.asked);
        EXPECT_EQ (left.getHeight(), c.composed.getHeight());
        if (! c.composed.isEmpty())
        {
            EXPECT_EQ (left, c.composed);
        }
        expectRecomposedExactly (*editor, { c.composed });
    }
}

TEST_F (EditorTest, ScreenShowsTheDesignImageResampledAtEveryDisplayScale)
{
    setSwitches (*processor, someNotes);
    auto editor = openEditor();
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (750, 560));

    for (const float scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (testing::Message() << "scale " << scale);
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        // One cache pixel per physical pixel: the cache is rebuilt at each new scale.
        EXPECT_EQ (Probe::screenCache (*editor).getBounds(), shot.getBounds());
        const auto expected = HandComposition::resample (Probe::designImage (*editor), shot.getWidth(), shot.getHeight());
        EXPECT_LE (HandComposition::maxDifference (shot, expected, shot.getBounds(), false), 1);
    }
}

TEST_F (EditorTest, ChangesBeforeAPaintAreResampledEachInItsOwnArea)
{
    auto editor = openEditor();
    editor->createComponentSnapshot (editor->getLocalBounds()); // builds the cache at 750 x 560
    ASSERT_TRUE (Probe::dirtyAreas (*editor).isEmpty());

    // Recomposing what is already there changes nothing on the screen.
    const juce::Rectangle<int> keyC { 158, 1025, 298, 393 }, keyB { 1945, 1027, 296, 391 };
    Probe::invalidateDesign (*editor, keyC);
    EXPECT_TRUE (Probe::dirtyAreas (*editor).isEmpty());

    // C's key and B's key, poisoned first so that every pixel of both changes: design areas
    // scaled by 750 / 2400, rounded out and grown by 3, each kept apart from the other.
    Probe::poisonDesign (*editor);
    Probe::invalidateDesign (*editor, keyC);
    Probe::invalidateDesign (*editor, keyB);
    const float k = 750.0f / 2400.0f;
    const auto areaC = DesignSpace::touchedPixels (keyC, k, 3), areaB = DesignSpace::touchedPixels (keyB, k, 3);
    EXPECT_EQ (std::vector<juce::Rectangle<int>> (Probe::dirtyAreas (*editor).begin(), Probe::dirtyAreas (*editor).end()),
               (std::vector<juce::Rectangle<int>> { areaC, areaB }));

    // Let the cache go stale where nothing was invalidated: only the two areas are resampled.
    auto& cache = Probe::screenCache (*editor);
    cache.clear (cache.getBounds(), juce::Colours::red);
    const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (Probe::dirtyAreas (*editor).isEmpty());
    const auto expected = HandComposition::resample (Probe::designImage (*editor), 750, 560);
    EXPECT_LE (HandComposition::maxDifference (shot, expected, areaC, false), 1);
    EXPECT_LE (HandComposition::maxDifference (shot, expected, areaB, false), 1);
    EXPECT_EQ (shot.getPixelAt (10, 10), juce::Colours::red) << "outside both: not resampled";
    EXPECT_EQ (shot.getPixelAt (areaC.getRight() + 10, areaC.getCentreY()), juce::Colours::red) << "between them";
}

TEST_F (EditorTest, APresetClickResamplesOnlyTheBarsBandAndThePresetStrip)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (testing::Message() << "scale " << scale);
        processor->setWindowWidth (1500);
        processor->valueTreeState.getParameter ("retuneMs")->setValueNotifyingHost (0.0f);
        auto editor = openEditor();
        editor->createComponentSnapshot (editor->getLocalBounds(), true, scale); // the cache at this scale

        // From 0 ms to the 25 ms preset. Off the screen the bar goes to its end at once, so the
        // one click changes both the top right corner and the strip at the bottom.
        const int from = Probe::barX (*editor);
        auto* preset = Probe::hitAreaTitled (*editor, "Retune speed 25 ms");
        ASSERT_NE (preset, nullptr);
        preset->onClick();
        ASSERT_EQ (Probe::barX (*editor), RetuneSpeed::barEndFor (25.0f));

        const float c = 1500.0f * scale / 2400.0f;
        const auto bar = DesignSpace::touchedPixels (RetuneSpeed::barMoveArea (from, Probe::barX (*editor)), c, 3);
        const auto strip = DesignSpace::touchedPixels (RetuneSpeed::stripArea (false), c, 3);
        const std::vector<juce::Rectangle<int>> dirty (Probe::dirtyAreas (*editor).begin(), Probe::dirtyAreas (*editor).end());
        ASSERT_EQ (dirty.size(), 2u);
        for (const auto& area : dirty)
            EXPECT_TRUE (bar.contains (area) || strip.contains (area)) << area.toString();

        // Only those pixels of the cache are resampled, and all of them are up to date.
        auto& cache = Probe::screenCache (*editor);
        cache.clear (cache.getBounds(), juce::Colours::red);
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        int resampledOutside = 0;
        for (int y = 0; y < cache.getHeight(); ++y)
            for (int x = 0; x < cache.getWidth(); ++x)
                if (cache.getPixelAt (x, y) != juce::Colours::red && ! bar.contains (x, y) && ! strip.contains (x, y))
                    ++resampledOutside;
        EXPECT_EQ (resampledOutside, 0);
        const auto expected = HandComposition::resample (Probe::designImage (*editor), cache.getWidth(), cache.getHeight());
        for (const auto& area : dirty)
            EXPECT_LE (HandComposition::maxDifference (shot, expected, area, false), 1);
    }
}

TEST_F (EditorTest, RealWindowShowsTheDesignImageResampled)
{
    setSwitches (*processor, someNotes);
    chooseSkin ("dark");
    processor->setWindowWidth (1000);
    auto editor = openEditor();
    ASSERT_TRUE (showOnDisplay (*editor));

    const auto grabbed = grabWindow (*editor);
    ASSERT_EQ (grabbed.getBounds(), juce::Rectangle<int> (1000, 678));
    const auto expected = HandComposition::resample (Probe::designImage (*editor), 1000, 678);
    EXPECT_LE (HandComposition::maxDifference (grabbed, expected, grabbed.getBounds(), false), 1);
}

TEST_F (EditorTest, MissingOrMisfitPicturesShowNothingOfTheirOwn)
{
    // The shared skin the editor will use, with a missing plate, a missing key picture and a key
    // picture much larger than its place.
    auto skin = getSharedSkin();
    auto& set = skin->getImages (false);
    set.plate = juce::Image (juce::Image::ARGB, 1, 1, true);
    set.keys[0][NoteKeys::on] = juce::Image (juce::Image::ARGB, 1, 1, true);
    set.keys[2][NoteKeys::on] = juce::Image (juce::Image::ARGB, 1000, 1000, false);
    set.keys[2][NoteKeys::on].clear (set.keys[2][NoteKeys::on].getBounds(), juce::Colours::white);

    auto editor = openEditor();
    const auto& design = Probe::designImage (*editor);
    const auto black = juce::Colours::black;

    EXPECT_EQ (design.getPixelAt (1200, 300), black) << "where the plate would be";
    EXPECT_EQ (design.getPixelAt (300, 1200), black) << "C's place (C is on)";
    EXPECT_EQ (design.getPixelAt (458, 1025), juce::Colours::white) << "D's picture at its place";
    EXPECT_EQ (design.getPixelAt (751, 1417), juce::Colours::white);
    EXPECT_EQ (design.getPixelAt (752, 1200), black) << "but cut to it: D's place is 294 x 393";
    EXPECT_EQ (design.getPixelAt (600, 1418), black);

    editor.reset();
    skin.reset(); // the next editor decodes the pictures afresh
}
