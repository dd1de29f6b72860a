// The window's size: the stored width, the limits and the plate's aspect, the corner grip driven
// by real X events, the skin switch, and the width kept across windows and saved projects.
#include "DesignSpace.h"
#include "EditorProbe.h"
#include "MessageLoop.h"
#include "ProcessorHarness.h"
#include "RealWindow.h"

#include <gtest/gtest.h>


namespace
{
using Probe = RetunerEditorProbe;

/** Every width the window keeps in its processor, in order, as seen after each of its resizes;
    and every change the window makes to the parameter tree, which a host may be copying on
    another thread at the same time: there must be none. */
struct WidthLog : juce::ComponentListener,
                  juce::ValueTree::Listener
{
    WidthLog (juce::Component& editorToWatch, const RetunerProcessor& p)
        : editor (editorToWatch), processor (p), tree (p.valueTreeState.state), last (p.getWindowWidth())
    {
        editor.addComponentListener (this);
        tree.addListener (this);
    }
    ~WidthLog() override
    {
        tree.removeListener (this);
        editor.removeComponentListener (this);
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override
    {
        if (processor.getWindowWidth() != last)
            widths.push_back (last = processor.getWindowWidth());
    }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++treeWrites; }

    juce::Component& editor;
    const RetunerProcessor& processor;
    juce::ValueTree tree;
    int last;
    std::vector<int> widths;
    int treeWrites = 0;
};

/** Restores a saved state whose root keeps a width as text, or none (nullptr). */
void restoreWithWidth (RetunerProcessor& processor, const char* width)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    xml->removeAttribute ("uiWidth");
    if (width != nullptr)
        xml->setAttribute ("uiWidth", width);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** Every size the editor takes, in order. */
struct SizeLog : juce::ComponentListener
{
    explicit SizeLog (juce::Component& c) : component (c) { component.addComponentListener (this); }
    ~SizeLog() override { component.removeComponentListener (this); }
    void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
    {
        if (wasResized)
            sizes.push_back (c.getBounds().withZeroOrigin());
    }

    juce::Component& component;
    std::vector<juce::Rectangle<int>> sizes;
};

juce::Component* gripOf (RetunerEditor& editor)
{
    return Probe::childTitled (editor, "Resize");
}

int heightFor (bool dark, int width)
{
    return juce::roundToInt ((dark ? 1628.0 : 1792.0) * width / 2400.0);
}

/** Drags with the left button through real X events, from a point of the component by a
    distance, in steps. */
bool drag (juce::Component& component, juce::Point<int> from, juce::Point<int> by)
{
    const auto id = windowId (component);
    if (! xdotool ({ "mousemove", "--window", id, juce::String (from.x), juce::String (from.y), "mousedown", "1" }))
        return false;
    pumpMessages (50);
    constexpr int steps = 6;
    for (int i = 1; i <= steps; ++i)
    {
        if (! xdotool ({ "mousemove_relative", "--", juce::String (by.x / steps), juce::String (by.y / steps) }))
            return false;
        pumpMessages (60);
    }
    return xdotool ({ "mouseup", "1" });
}
} // namespace

TEST_F (EditorTest, StoredWidthOpensWithinTheLimitsAtThePlatesAspect)
{
    // As a saved project keeps it: text, in which anything may be written.
    const struct
    {
        const char* stored;
        int width;
    } cases[] = { { "300", 450 },    { "2000", 1500 }, { nullptr, 750 },  { "1000", 1000 }, { "450", 450 },
                  { "1500", 1500 },  { "1000.9", 1000 }, { "1e30", 1500 }, { "-1e30", 450 }, { "nan", 750 },
                  { "inf", 750 },    { "wide", 450 } };

    const auto pictures = getSharedSkin(); // decoded once for all the windows below
    for (const char* skin : { "light", "dark" })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << skin << ", stored " << (c.stored != nullptr ? c.stored : "none"));
            chooseSkin (skin);
            restoreWithWidth (*processor, c.stored);

            const int storedBefore = processor->getWindowWidth();
            auto editor = openEditor();
            const bool dark = juce::String (skin) == "dark";
            EXPECT_EQ (editor->getWidth(), c.width);
            EXPECT_EQ (editor->getHeight(), heightFor (dark, c.width));
            EXPECT_EQ (processor->getWindowWidth(), storedBefore) << "opening keeps no width";
        }

    restoreWithWidth (*processor, nullptr);
    chooseSkin ("light");
    EXPECT_EQ (openEditor()->getBounds(), juce::Rectangle<int> (750, 560));
    chooseSkin ("dark");
    EXPECT_EQ (openEditor()->getBounds(), juce::Rectangle<int> (750, 509)) << "508.75 rounds up";
}

TEST_F (EditorTest, TheConstrainerKeepsTheEditorsOwnSizesAndSettlesInOneStep)
{
    for (const char* skin : { "light", "dark" })
    {
        SCOPED_TRACE (skin);
        chooseSkin (skin);
        auto editor = openEditor();
        const bool dark = juce::String (skin) == "dark";
        auto* constrainer = editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);

        // Every size the editor sets for itself passes the constrainer unchanged.
        for (int w = 450; w <= 1500; ++w)
        {
            juce::Rectangle<int> own (w, heightFor (dark, w)), checked = own;
            constrainer->checkBounds (checked, own, {}, false, false, false, false);
            ASSERT_EQ (checked, own) << "width " << w;
        }

        // Whatever a host or the grip asks for, a second pass changes nothing more.
        const juce::Rectangle<int> asked[] = { { 817, 569 }, { 817, 559 }, { 816, 559 }, { 1000, 1000 }, { 300, 200 },
                                               { 2000, 400 }, { 451, 5000 }, { 1499, 1 }, { 999, 678 } };
        const bool stretching[][4] = { { false, false, false, false }, { false, false, true, true }, { false, false, true, false },
                                       { false, false, false, true } };
        for (const auto& a : asked)
            for (const auto& s : stretching)
            {
                auto once = a;
                constrainer->checkBounds (once, editor->getBounds(), {}, s[0], s[1], s[2], s[3]);
                auto twice = once;
                constrainer->checkBounds (twice, once, {}, s[0], s[1], s[2], s[3]);
                EXPECT_EQ (twice, once) << a.toString();
                EXPECT_TRUE (once.getWidth() >= 450 && once.getWidth() <= 1500) << a.toString();
                EXPECT_NEAR (once.getHeight(), heightFor (dark, once.getWidth()), 1) << a.toString();
            }
    }
}

TEST_F (EditorTest, SkinSwitchKeepsTheWidthAndStoresNothing)
{
    processor->setWindowWidth (1000);
    auto editor = openEditor();
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (1000, 747));
    WidthLog stored (*editor, *processor);
    SizeLog sizes (*editor);

    auto lookSetting = getSharedLookSetting();
    lookSetting->toggle();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return Probe::isDark (*editor); }));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (1000, 678));
    EXPECT_EQ (Probe::designImage (*editor).getHeight(), 1628);
    EXPECT_TRUE (stored.widths.empty());

    // At the largest width too the height follows straight away, through no other size.
    lookSetting->toggle();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! Probe::isDark (*editor); }));
    editor->setSize (1500, 1120);
    stored.widths.clear();
    sizes.sizes.clear();
    lookSetting->toggle();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return Probe::isDark (*editor); }));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (1500, 1018));
    EXPECT_TRUE (stored.widths.empty());
    ASSERT_EQ (sizes.sizes.size(), 1u);
}

TEST_F (EditorTest, GripResizesThroughTheConstrainerWithAPreviewThenOneSharpRepaint)
{
    auto editor = openEditor();
    ASSERT_TRUE (showOnDisplay (*editor));
    auto* grip = gripOf (*editor);
    ASSERT_NE (grip, nullptr);
    const int side = grip->getWidth();
    ASSERT_EQ (side, 35) << "112 units at 750 / 2400";

    // Only the triangle below the grip's diagonal takes presses (x + y >= 0.7 of the side).
    const struct
    {
        int x, y;
        bool grip;
    } points[] = { { 34, 34, true }, { 0, 34, true }, { 34, 0, true }, { 13, 12, true }, { 12, 12, false }, { 2, 5, false } };
    for (const auto& p : points)
        EXPECT_EQ (editor->getComponentAt (grip->getPosition() + juce::Point<int> (p.x, p.y)) == grip, p.grip)
            << p.x << ", " << p.y;

    // A drag started above the diagonal resizes nothing.
    WidthLog stored (*editor, *processor);
    ASSERT_TRUE (drag (*editor, grip->getPosition() + juce::Point<int> (3, 3), { 120, 90 }));
    pumpMessages (100);
    EXPECT_EQ (editor->getWidth(), 750);
    EXPECT_TRUE (stored.widths.empty());

    // From 750 to about 1200 wide: each new width is stored as it comes.
    ASSERT_TRUE (drag (*editor, grip->getPosition() + juce::Point<int> (side - 4, side - 4), { 450, 336 }));
    pumpMessages (30);
    const int width = editor->getWidth();
    EXPECT_NEAR (width, 1200, 10);
    EXPECT_EQ (editor->getHeight(), heightFor (false, width));
    ASSERT_GE (stored.widths.size(), 3u);
    EXPECT_TRUE (std::is_sorted (stored.widths.begin(), stored.widths.end()));
    EXPECT_EQ (stored.widths.back(), width);
    EXPECT_EQ (stored.treeWrites, 0) << "the width is kept apart from the parameter tree";

    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::screenCache (*editor).getWidth() == width; }, 1000))
        << "the sharp picture at the new size";

    // Right after a change of width a stretched preview stands in for the cache; once the size
    // has been still for 250 ms the timer asks for one full-quality repaint at the new size.
    editor->setBoundsConstrained (editor->getBounds().withSize (1000, 747));
    ASSERT_EQ (editor->getWidth(), 1000);
    const auto preview = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (Probe::screenCache (*editor).getWidth(), width) << "the cache was not rebuilt for the preview";
    EXPECT_TRUE (Probe::fullRepaintPending (*editor));
    EXPECT_EQ (preview.getWidth(), 1000);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::screenCache (*editor).getWidth() == 1000; }, 1000));
    EXPECT_FALSE (Probe::fullRepaintPending (*editor));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! Probe::timerRunning (*editor); }, 1000))
        << "the timer stops once the size has settled";
}

TEST_F (EditorTest, WidthSurvivesReopeningTheWindowAndReloadingTheProject)
{
    {
        auto editor = openEditor();
        // As the grip does it: through the constrainer.
        editor->setBoundsConstrained ({ 0, 0, 1180, 881 });
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (1180, heightFor (false, 1180)));
    }
    EXPECT_EQ (openEditor()->getWidth(), 1180) << "the next window";

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    auto reloaded = std::make_unique<RetunerProcessor>();
    reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
    {
        RetunerEditor editor (*reloaded);
        EXPECT_EQ (editor.getWidth(), 1180) << "the reloaded project";
    }
}
