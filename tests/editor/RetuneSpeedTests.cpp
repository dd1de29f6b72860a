// The retune-speed control: its arithmetic, the bar's pixels, and the bar, the presets, the
// wheel and the readout driven by real input in a real window, counted as the host sees them.
#include "DesignSpace.h"
#include "EditorProbe.h"
#include "HandComposition.h"
#include "HostLog.h"
#include "MessageLoop.h"
#include "PeerInput.h"
#include "ProcessorHarness.h"
#include "RealWindow.h"
#include "RetuneSpeed.h"

#include <gtest/gtest.h>

namespace
{
using Probe = RetunerEditorProbe;

/** A window point for a design point. */
juce::Point<float> onWindow (RetunerEditor& editor, juce::Point<float> design)
{
    return design * ((float) editor.getWidth() / (float) DesignSpace::width);
}

/** The middle of the bar's height, at a design x. */
juce::Point<float> onBar (RetunerEditor& editor, float designX)
{
    return onWindow (editor, { designX, 111.0f });
}

juce::Point<float> presetCentre (RetunerEditor& editor, int index)
{
    return onWindow (editor, RetuneSpeed::presetArea (index, false).toFloat().getCentre());
}

/** The smallest rectangle holding every design pixel recomposed since Probe::poisonDesign. */
juce::Rectangle<int> recomposedBounds (RetunerEditor& editor)
{
    const auto& design = Probe::designImage (editor);
    const auto changed = HandComposition::pixelsOtherThan (design, juce::PixelARGB (0, 0, 0, 0));
    juce::Rectangle<int> bounds;
    for (int y = 0; y < design.getHeight(); ++y)
        for (int x = 0; x < design.getWidth(); ++x)
            if (changed[(size_t) (y * design.getWidth() + x)])
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

HandComposition::Controls controlsOf (const RetunerEditor& editor)
{
    const int preset = Probe::presetIndex (editor);
    return { preset >= 0 ? preset : 3, Probe::selection (editor), Probe::barX (editor) };
}

std::array<bool, 12> cMajor()
{
    return { true, false, true, false, true, true, false, true, false, true, false, true };
}

/** An editor 1200 wide (half a pixel per design unit) on the display, with the host listening. */
class RetuneWindow : public HostedEditorTest
{
protected:
    void open (float retuneMs)
    {
        setParameter (*processor, "retuneMs", retuneMs);
        processor->setWindowWidth (1200);
        showWithHost();
        retune = juce::String (parameterIndex (*processor, "retuneMs"));
    }

    float retuneMs() { return getParameter (*processor, "retuneMs"); }

    juce::String retune;
};
} // namespace

TEST (RetuneSpeed, BarEndsTextsAndPointerFollowTheTables)
{
    const struct
    {
        float ms;
        int barEnd;
    } ends[] = { { 0.0f, 2294 }, { 25.0f, 1979 } /* 314.5 rounds to even */, { 100.0f, 1665 }, { 40.0f, 1896 },
                 { 5.0f, 2153 }, { -3.0f, 2294 }, { 250.0f, 1665 } };
    for (const auto& e : ends)
        EXPECT_EQ (RetuneSpeed::barEndFor (e.ms), e.barEnd) << e.ms << " ms";

    const struct
    {
        float ms;
        const char* text;
    } texts[] = { { 12.5f, "12.5" }, { 12.46f, "12.5" }, { 12.96f, "13" }, { 0.0f, "0" },     { 5.0f, "5" },
                  { 25.0f, "25" },   { 100.0f, "100" },  { 0.04f, "0" },   { 7.25f, "7.3" }, { 99.97f, "100" } };
    for (const auto& t : texts)
        EXPECT_EQ (RetuneSpeed::valueText (t.ms), t.text) << t.ms << " ms";

    // The pointer stands for the bar's end 22 units to its right.
    EXPECT_EQ (RetuneSpeed::roundedMs (RetuneSpeed::msAt (2300.0f), false), 0.0f);
    EXPECT_EQ (RetuneSpeed::roundedMs (RetuneSpeed::msAt (1600.0f), false), 100.0f);
    EXPECT_FLOAT_EQ (RetuneSpeed::msAt (1979.5f - 22.0f), 25.0f);

    EXPECT_EQ (RetuneSpeed::presetIndexFor (5.005f), 1);
    EXPECT_EQ (RetuneSpeed::presetIndexFor (25.0f), 2);
    EXPECT_EQ (RetuneSpeed::presetIndexFor (5.1f), -1);
}

TEST (RetuneSpeed, WheelStepsMoveThePositionAndAlwaysChangeTheValue)
{
    constexpr float notch = 50.0f / 256.0f; // one notch of a mouse wheel on X11
    const struct
    {
        float ms, delta;
        bool fine;
        float expected;
    } steps[] = {
        { 40.0f, notch, false, 34.0f },  { 40.0f, -notch, false, 46.0f }, // up is faster: fewer ms
        { 40.0f, 0.001f, false, 39.0f }, { 40.0f, -0.001f, false, 41.0f }, // too small to change the value
        { 40.0f, 0.001f, true, 39.9f },  { 40.0f, -0.001f, true, 40.1f },
        { 0.0f, notch, false, 0.0f },    { 100.0f, -notch, false, 100.0f },  // at the ends
        { 0.0f, -0.001f, false, 1.0f },  { 0.4f, 0.001f, false, 0.0f },
    };
    for (const auto& s : steps)
        EXPECT_NEAR (RetuneSpeed::afterWheelStep (s.ms, s.delta, s.fine), s.expected, 1.0e-4f)
            << s.ms << " ms, delta " << s.delta << (s.fine ? ", fine" : "");
}

TEST (RetuneSpeed, GlideAndReadoutAreFunctionsOfTime)
{
    // From 40 ms to 5 ms: eased out, exactly at the end from 240 ms on, never past it.
    const int from = 1896, to = 2153;
    EXPECT_EQ (RetuneSpeed::glidingBarEnd (from, to, -5.0), from);
    EXPECT_EQ (RetuneSpeed::glidingBarEnd (from, to, 0.0), from);
    EXPECT_EQ (RetuneSpeed::glidingBarEnd (from, to, 120.0), from + 225); // 257 * (1 - 0.5^3) = 224.9
    EXPECT_NE (RetuneSpeed::glidingBarEnd (from, to, 200.0), to);
    EXPECT_EQ (RetuneSpeed::glidingBarEnd (from, to, 240.0), to);
    EXPECT_EQ (RetuneSpeed::glidingBarEnd (from, to, 5000.0), to);
    for (double t = 0.0; t < 300.0; t += 1.0)
    {
        ASSERT_LE (RetuneSpeed::glidingBarEnd (from, to, t), RetuneSpeed::glidingBarEnd (from, to, t + 1.0)) << t;
        ASSERT_GE (RetuneSpeed::glidingBarEnd (to, from, t), RetuneSpeed::glidingBarEnd (to, from, t + 1.0)) << t;
    }

    // The readout: in within 3 ticks, out within 9, and still once there.
    float opacity = 0.0f;
    std::vector<float> in, out;
    for (int tick = 0; tick < 4; ++tick)
        in.push_back (opacity = RetuneSpeed::nextReadoutOpacity (opacity, true));
    for (int tick = 0; tick < 10; ++tick)
        out.push_back (opacity = RetuneSpeed::nextReadoutOpacity (opacity, false));
    EXPECT_NEAR (in[1], 0.68f, 1e-6f);
    EXPECT_EQ (in[2], 1.0f);
    EXPECT_EQ (in[3], 1.0f);
    EXPECT_GT (out[7], 0.0f);
    EXPECT_EQ (out[8], 0.0f);
    EXPECT_EQ (out[9], 0.0f);
}

TEST_F (EditorTest, BarPixelsAreComposedByHandAndAMoveRecomposesOnlyItsBand)
{
    for (const char* skin : { "light", "dark" })
    {
        SCOPED_TRACE (skin);
        chooseSkin (skin);
        setParameter (*processor, "retuneMs", 40.0f);
        auto editor = openEditor();
        const bool dark = juce::String (skin) == "dark";
        const auto& design = Probe::designImage (*editor);
        ASSERT_EQ (Probe::barX (*editor), 1896);
        EXPECT_EQ (HandComposition::maxDifference (design,
                                                   HandComposition::compose (Probe::images (*editor), dark, cMajor(), -1,
                                                                             controlsOf (*editor)),
                                                   design.getBounds()),
                   0);

        // Far across the track, both ways; a host change puts the bar in place at once.
        for (const float ms : { 0.0f, 100.0f, 12.5f })
        {
            SCOPED_TRACE (testing::Message() << "to " << ms << " ms");
            const int before = Probe::barX (*editor);
            const int presetBefore = Probe::presetIndex (*editor);
            Probe::poisonDesign (*editor);
            setParameter (*processor, "retuneMs", ms);
            const int after = Probe::barX (*editor);
            ASSERT_EQ (after, RetuneSpeed::barEndFor (ms));

            // Only the swept band (and the preset strip, when its light changes) is recomposed.
            const auto band = RetuneSpeed::barMoveArea (before, after).getIntersection (DesignSpace::boundsOf (dark));
            const auto strip = RetuneSpeed::stripArea (dark);
            const bool stripChanged = Probe::presetIndex (*editor) != presetBefore;
            EXPECT_EQ (recomposedBounds (*editor), stripChanged ? band.getUnion (strip) : band);

            const auto expected = HandComposition::compose (Probe::images (*editor), dark, cMajor(), -1, controlsOf (*editor));
            EXPECT_EQ (HandComposition::maxDifference (design, expected, band), 0);
        }
    }
}

TEST_F (RetuneWindow, PressesAndDragsOnTheBarAreOneGestureEach)
{
    open (40.0f);

    // A real press at design x 2300 sets 0 ms; at x 1600, 100 ms.
    ASSERT_TRUE (clickAt (*editor, onBar (*editor, 2300.0f).roundToInt(), 1));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return retuneMs() == 0.0f; }));
    ASSERT_TRUE (clickAt (*editor, onBar (*editor, 1600.0f).roundToInt(), 1));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return retuneMs() == 100.0f; }));
    pumpMessages (100);
    EXPECT_EQ (host->gestures(), "begin " + retune + ", change " + retune + ", end " + retune + ", begin " + retune + ", change "
                                     + retune + ", end " + retune);
    EXPECT_FALSE (Probe::isGliding (*editor)) << "only a preset click glides";
    EXPECT_EQ (Probe::barX (*editor), 1665);

    // A real drag: the value follows the pointer, all in one gesture from press to release.
    host->events.clear();
    const auto start = onBar (*editor, 1800.0f);
    ASSERT_TRUE (xdotool (moveTo (*editor, start, { "mousedown", "1" })));
    for (const float x : { 1850.0f, 1950.0f, 2050.0f, 2100.0f })
    {
        ASSERT_TRUE (xdotool (moveTo (*editor, onBar (*editor, x))));
        pumpMessages (40);
    }
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    const float expected = RetuneSpeed::roundedMs (RetuneSpeed::msAt (2100.0f), false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return host->events.contains ("end " + retune); }));
    EXPECT_EQ (retuneMs(), expected);
    EXPECT_EQ (host->gestures(), "begin " + retune + ", changes " + retune + ", end " + retune);
    EXPECT_EQ (Probe::barX (*editor), RetuneSpeed::barEndFor (expected));

    // With Shift, a press moves nothing and a drag is relative and ten times finer: 629 units
    // to the right raise the position by 0.1, from 25 ms (0.5) to 16 ms (0.6).
    setParameter (*processor, "retuneMs", 25.0f);
    host->events.clear();
    PeerInput mouse (*editor);
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const float from = 1700.0f; // far from the bar's end: an absolute press here would set 83 ms
    mouse.move (onBar (*editor, from));
    mouse.press (onBar (*editor, from), shift);
    EXPECT_EQ (retuneMs(), 25.0f);
    for (int step = 1; step <= 4; ++step)
        mouse.drag (onBar (*editor, from + 629.0f * (float) step / 4.0f), shift);
    mouse.release (onBar (*editor, from + 629.0f));
    EXPECT_NEAR (RetuneSpeed::positionOf (retuneMs()), 0.6f, 0.001f);
    EXPECT_NEAR (retuneMs(), 16.0f, 0.001f);
    EXPECT_EQ (host->gestures(), "begin " + retune + ", changes " + retune + ", end " + retune);
}

TEST_F (RetuneWindow, WheelStepsAreGesturesOfTheirOwnInTheRightDirection)
{
    open (40.0f);

    // A real notch up, over the bar: faster.
    ASSERT_TRUE (xdotool (moveTo (*editor, onBar (*editor, 1900.0f), { "click", "4" })));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return retuneMs() != 40.0f; }));
    EXPECT_EQ (retuneMs(), 34.0f);
    EXPECT_EQ (host->gestures(), "begin " + retune + ", change " + retune + ", end " + retune);
    EXPECT_EQ (Probe::barX (*editor), RetuneSpeed::barEndFor (34.0f));

    // Steps too small to change the rounded value still move it: 1 ms, or 0.1 ms with Shift.
    PeerInput mouse (*editor);
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const struct
    {
        float delta;
        bool fine;
        float expected;
    } steps[] = { { 0.002f, false, 33.0f }, { -0.002f, false, 34.0f }, { -0.002f, true, 34.1f }, { 0.002f, true, 34.0f } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (testing::Message() << s.delta << (s.fine ? " with Shift" : ""));
        mouse.wheel (onBar (*editor, 1900.0f), s.delta, s.fine ? shift : juce::ModifierKeys());
        EXPECT_NEAR (retuneMs(), s.expected, 0.001f);
    }
}

TEST_F (RetuneWindow, PresetClickGlidesTheBarToItsPlaceAndADragStopsTheGlide)
{
    open (40.0f);
    const int from = Probe::barX (*editor), to = RetuneSpeed::barEndFor (5.0f);
    ASSERT_EQ (from, 1896);

    // A real click on the 5 ms preset: the value and the preset's light change at once, the bar
    // glides for about 240 ms and ends exactly in its place.
    ASSERT_TRUE (clickAt (*editor, presetCentre (*editor, 1).roundToInt(), 1));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return retuneMs() == 5.0f; }));
    const double changed = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (Probe::presetIndex (*editor), 1);
    EXPECT_TRUE (Probe::isGliding (*editor));

    std::vector<int> path;
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        if (path.empty() || path.back() != Probe::barX (*editor))
            path.push_back (Probe::barX (*editor));
        return ! Probe::isGliding (*editor);
    }));
    const double took = juce::Time::getMillisecondCounterHiRes() - changed;
    EXPECT_GT (took, 150.0);
    EXPECT_LT (took, 700.0);
    EXPECT_EQ (Probe::barX (*editor), to);
    EXPECT_GE (path.size(), 3u) << "the bar passed through places between";
    EXPECT_TRUE (std::is_sorted (path.begin(), path.end()));
    EXPECT_EQ (host->gestures(), "begin " + retune + ", change " + retune + ", end " + retune);

    // The band the bar left is composed as by hand.
    const auto& design = Probe::designImage (*editor);
    const auto expected = HandComposition::compose (Probe::images (*editor), false, cMajor(), -1, controlsOf (*editor));
    EXPECT_EQ (HandComposition::maxDifference (design, expected, RetuneSpeed::barMoveArea (from, to)), 0);

    // A press on the bar during a glide stops it and puts the bar under the pointer at once.
    PeerInput mouse (*editor);
    mouse.click (presetCentre (*editor, 0));
    ASSERT_TRUE (Probe::isGliding (*editor));
    mouse.move (onBar (*editor, 1900.0f));
    mouse.press (onBar (*editor, 1900.0f));
    EXPECT_FALSE (Probe::isGliding (*editor));
    const float pressed = RetuneSpeed::roundedMs (RetuneSpeed::msAt (1900.0f), false);
    EXPECT_EQ (retuneMs(), pressed);
    EXPECT_EQ (Probe::barX (*editor), RetuneSpeed::barEndFor (pressed));
    mouse.release (onBar (*editor, 1900.0f));
}

TEST_F (RetuneWindow, GlideEndsWhereNoVerticalBlankComes)
{
    open (40.0f);
    const int to = RetuneSpeed::barEndFor (25.0f);

    // The display stops calling back right after the click: the editor's timer ends the glide.
    PeerInput mouse (*editor);
    mouse.click (presetCentre (*editor, 2));
    ASSERT_TRUE (Probe::isGliding (*editor));
    Probe::silenceGlideVBlanks (*editor);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! Probe::isGliding (*editor); }, 1000));
    EXPECT_EQ (Probe::barX (*editor), to);

    // A window that is not on the screen does not glide at all.
    TearDown();
    auto hidden = openEditor();
    hidden->setVisible (true); // but on no screen
    auto* preset = dynamic_cast<HitArea*> (hidden->getComponentAt (presetCentre (*hidden, 1).toInt()));
    ASSERT_NE (preset, nullptr);
    preset->onClick();
    EXPECT_FALSE (Probe::isGliding (*hidden));
    EXPECT_EQ (Probe::barX (*hidden), RetuneSpeed::barEndFor (5.0f));
}

TEST_F (RetuneWindow, ReadoutFadesInOverTheBarAndOutAfterLeaving)
{
    open (12.5f);
    PeerInput mouse (*editor);

    const auto readoutArea = DesignSpace::touchedPixels (RetuneSpeed::readoutArea, 0.5f, 1);
    const auto before = editor->createComponentSnapshot (editor->getLocalBounds());

    // Over the bar: in within three timer ticks, and it holds.
    mouse.move (onBar (*editor, 2000.0f));
    for (int tick = 0; tick < 3; ++tick)
        Probe::tick (*editor);
    EXPECT_EQ (Probe::readoutOpacity (*editor), 1.0f);
    pumpMessages (800);
    EXPECT_EQ (Probe::readoutOpacity (*editor), 1.0f) << "the pointer is still there";

    // It reads "12.5 ms" under the bar: only the readout's area changed on the screen.
    const auto shown = editor->createComponentSnapshot (editor->getLocalBounds());
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            if (shown.getPixelAt (x, y) != before.getPixelAt (x, y))
                ++(readoutArea.contains (x, y) ? changedInside : changedOutside);
    EXPECT_GT (changedInside, 200);
    EXPECT_EQ (changedOutside, 0);

    // Away from the bar: it stays for 600 ms, then fades out.
    mouse.move (onWindow (*editor, { 1200.0f, 300.0f }));
    pumpMessages (300);
    EXPECT_EQ (Probe::readoutOpacity (*editor), 1.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Probe::readoutOpacity (*editor) == 0.0f; }, 1500));
}
