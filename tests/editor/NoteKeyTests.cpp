// The note keys as a user meets them: real presses in a real window, host changes, and the
// light that follows the sung note.
#include "DesignSpace.h"
#include "EditorProbe.h"
#include "HandComposition.h"
#include "HostLog.h"
#include "MessageLoop.h"
#include "NoteKeys.h"
#include "ProcessorHarness.h"
#include "RealWindow.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Probe = RetunerEditorProbe;

int noteIndex (RetunerProcessor& processor, int pitchClass)
{
    return processor.valueTreeState.getParameter ("note" + juce::String (pitchClass))->getParameterIndex();
}

juce::Point<int> keyCentre (RetunerEditor& editor, int pitchClass)
{
    return DesignSpace::place (NoteKeys::keys[(size_t) pitchClass].hit, (float) editor.getWidth() / 2400.0f).getCentre();
}

/** Design pixels recomposed since Probe::poisonDesign: a mask over the design image. */
std::vector<bool> recomposed (RetunerEditor& editor)
{
    return HandComposition::pixelsOtherThan (Probe::designImage (editor), juce::PixelARGB (0, 0, 0, 0));
}


/** Runs a sung tone through the processor in host blocks, on the calling thread. */
void sing (RetunerProcessor& processor, double hz, double seconds)
{
    const auto voice = TestSignals::voice (48000, hz, seconds);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + 512 <= voice.size(); start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, voice.data() + start, 512);
        processor.processBlock (buffer, midi);
    }
}

std::array<bool, 12> allNotes()
{
    std::array<bool, 12> on;
    on.fill (true);
    return on;
}
} // namespace

TEST_F (EditorTest, LeftPressOnAKeyFlipsItsNoteAsOneGestureAndRightPressDoesNothing)
{
    auto editor = openEditor(); // C major: C on, C# off
    HostLog host (*processor);
    ASSERT_TRUE (showOnDisplay (*editor));

    // The right button.
    ASSERT_TRUE (clickAt (*editor, keyCentre (*editor, 1), 3));
    pumpMessages (300);
    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
    EXPECT_EQ (getParameter (*processor, "note1"), 0.0f);

    // The left button acts on the press, before any release.
    ASSERT_TRUE (xdotool ({ "mousemove", "--window", windowId (*editor), juce::String (keyCentre (*editor, 1).x),
                            juce::String (keyCentre (*editor, 1).y), "mousedown", "1" }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return getParameter (*processor, "note1") == 1.0f; }));
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    pumpMessages (200);

    const auto c1 = juce::String (noteIndex (*processor, 1));
    EXPECT_EQ (host.events.joinIntoString (", "), "begin " + c1 + ", change " + c1 + ", end " + c1);
    EXPECT_TRUE (Probe::noteOn (*editor)[1]) << "the key shows the note on";

    // And an allowed note goes off.
    host.events.clear();
    ASSERT_TRUE (clickAt (*editor, keyCentre (*editor, 0), 1));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return getParameter (*processor, "note0") == 0.0f; }));
    pumpMessages (100);
    const auto c0 = juce::String (noteIndex (*processor, 0));
    EXPECT_EQ (host.events.joinIntoString (", "), "begin " + c0 + ", change " + c0 + ", end " + c0);
    EXPECT_FALSE (Probe::noteOn (*editor)[0]);
}

TEST_F (EditorTest, HostSettingANoteToTheValueItHasRedrawsNothing)
{
    setSwitches (*processor, notes ({ 0, 2, 3, 4, 5, 7, 9, 11 }));
    auto editor = openEditor();
    ASSERT_TRUE (showOnDisplay (*editor));

    Probe::poisonDesign (*editor);
    const int paintsBefore = editor->paints;
    auto* note3 = processor->valueTreeState.getParameter ("note3");

    note3->setValueNotifyingHost (1.0f);                                       // from the message thread
    std::thread automation ([note3] { note3->setValueNotifyingHost (1.0f); }); // and from a host thread
    automation.join();
    pumpMessages (200);

    EXPECT_EQ (editor->paints, paintsBefore);
    EXPECT_TRUE (Probe::dirtyRect (*editor).isEmpty());
    const auto none = recomposed (*editor);
    EXPECT_EQ (std::count (none.begin(), none.end(), true), 0);

    // A real change recomposes exactly D#'s key and halo, and repaints just that.
    note3->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (recomposed (*editor) == HandComposition::maskOf (Probe::designImage (*editor), { NoteKeys::repaintArea (3) }));
    const float k = 750.0f / 2400.0f;
    EXPECT_EQ (Probe::dirtyRect (*editor), DesignSpace::touchedPixels (NoteKeys::repaintArea (3), k, 3));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->paints > paintsBefore; }));
    EXPECT_TRUE (DesignSpace::touchedPixels (NoteKeys::repaintArea (3), k, 1).contains (editor->paintedAreas[(size_t) paintsBefore]))
        << editor->paintedAreas[(size_t) paintsBefore].toString();
}

TEST_F (EditorTest, TheSungNoteLightsItsKeyAndMovesWithTheVoice)
{
    setSwitches (*processor, 0xfff);
    prepare (*processor, 48000, 512);
    auto editor = openEditor();
    editor->createComponentSnapshot (editor->getLocalBounds()); // the window's cache exists

    const auto& images = Probe::images (*editor);
    const auto& design = Probe::designImage (*editor);

    sing (*processor, TestSignals::noteHz (6, 4), 1.0); // F#4
    ASSERT_EQ (processor->engine.targetNote.load(), 6) << "the engine aims at F#";
    for (int frame = 0; frame < 2 && Probe::activeNote (*editor) != 6; ++frame)
        Probe::frame (*editor);
    ASSERT_EQ (Probe::activeNote (*editor), 6) << "within two frames";
    EXPECT_EQ (HandComposition::maxDifference (design, HandComposition::compose (images, false, allNotes(), 6), design.getBounds()), 0);

    // The screen follows: F#'s key shows its act picture on the next paint.
    const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto expected = HandComposition::resample (HandComposition::compose (images, false, allNotes(), 6), 750, 560);
    EXPECT_LE (HandComposition::maxDifference (shot, expected, shot.getBounds(), false), 1);

    // From F# to G: the two keys and F#'s halo are recomposed, nothing else.
    Probe::poisonDesign (*editor);
    sing (*processor, TestSignals::noteHz (7, 4), 1.0);
    ASSERT_EQ (processor->engine.targetNote.load(), 7);
    Probe::frame (*editor);
    EXPECT_TRUE (recomposed (*editor)
                 == HandComposition::maskOf (design, { NoteKeys::keys[6].image, NoteKeys::haloArea (6), NoteKeys::keys[7].image }));
    // F# stays on with its halo back at factor 1; G shows act.
    const auto afterMove = HandComposition::compose (images, false, allNotes(), 7);
    EXPECT_EQ (HandComposition::maxDifference (design, afterMove, NoteKeys::repaintArea (6)), 0);
    EXPECT_EQ (HandComposition::maxDifference (design, afterMove, NoteKeys::repaintArea (7)), 0);
}
