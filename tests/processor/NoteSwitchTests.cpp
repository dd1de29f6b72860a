#include "MessageLoop.h"
#include "Parameters.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
const int cMajor = notes ({ 0, 2, 4, 5, 7, 9, 11 });
const int dMajor = notes ({ 1, 2, 4, 6, 7, 9, 11 });
const int eMajor = notes ({ 1, 3, 4, 6, 8, 9, 11 });
const int allNotes = 0xfff;

/** Counts the gestures the host would record, per parameter index. */
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    std::map<int, int> begins, ends;
};

struct NoteSwitches : testing::Test
{
    NoteSwitches()
    {
        prepare (processor, 44100, 64);
        runSilentBlock (processor);
    }

    void settle() { ASSERT_TRUE (runMessageLoopUntil ([this] { return ! processor.isUpdatePending(); })); }

    RetunerProcessor processor;
};
} // namespace

TEST_F (NoteSwitches, DefaultsAreCMajorAndReachTheEngine)
{
    EXPECT_EQ (switchMask (processor), cMajor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), cMajor);
}

TEST_F (NoteSwitches, KeyChangeReachesTheEngineAtOnceAndRewritesSwitchesAsGestures)
{
    GestureCounter gestures;
    processor.addListener (&gestures);

    setParameter (processor, "key", 2); // D, as host automation would set it
    runSilentBlock (processor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), dMajor) << "the engine follows the new key from the next block";
    EXPECT_EQ (switchMask (processor), cMajor) << "the switches change only on the message thread";

    settle();
    EXPECT_EQ (switchMask (processor), dMajor);

    // C -> off, C# -> on, F -> off, F# -> on: one gesture each, nothing else touched.
    const std::map<int, int> expected { { 4 + 0, 1 }, { 4 + 1, 1 }, { 4 + 5, 1 }, { 4 + 6, 1 } };
    EXPECT_EQ (gestures.begins, expected);
    EXPECT_EQ (gestures.ends, expected);

    runSilentBlock (processor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), dMajor);
    processor.removeListener (&gestures);
}

TEST_F (NoteSwitches, ChromaticAndBackAndMinorRelative)
{
    setParameter (processor, "scale", 2);
    settle();
    EXPECT_EQ (switchMask (processor), allNotes);

    setParameter (processor, "scale", 0);
    settle();
    EXPECT_EQ (switchMask (processor), cMajor);

    setParameter (processor, "key", 9);
    setParameter (processor, "scale", 1);
    settle();
    EXPECT_EQ (switchMask (processor), cMajor) << "A minor has the notes of C major";
}

TEST_F (NoteSwitches, SingleNoteEditStandsUntilTheNextKeyChange)
{
    setParameter (processor, "scale", 2);
    settle();
    runSilentBlock (processor);

    setParameter (processor, "note7", 0);
    runSilentBlock (processor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), allNotes & ~notes ({ 7 }));

    pumpMessages();
    runSilentBlock (processor);
    EXPECT_EQ (switchMask (processor), allNotes & ~notes ({ 7 }));
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), allNotes & ~notes ({ 7 }));

    // Picking the key that is already selected resets the edit.
    processor.resetNotesToScale();
    settle();
    runSilentBlock (processor);
    EXPECT_EQ (switchMask (processor), allNotes);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), allNotes);
}

TEST_F (NoteSwitches, QuickSuccessiveKeyChangesEndOnTheLastKey)
{
    setParameter (processor, "key", 2);
    runSilentBlock (processor);
    setParameter (processor, "key", 4);
    runSilentBlock (processor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), eMajor);

    settle();
    runSilentBlock (processor);
    EXPECT_EQ (switchMask (processor), eMajor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), eMajor);
}

TEST_F (NoteSwitches, KeyChangeFromAnotherThreadIsServedOnTheMessageThread)
{
    std::thread automation ([this] { setParameter (processor, "key", 4); });
    automation.join();
    runSilentBlock (processor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), eMajor);
    settle();
    EXPECT_EQ (switchMask (processor), eMajor);
}

TEST_F (NoteSwitches, EmptyMaskIsPassedOn)
{
    setSwitches (processor, 0);
    runSilentBlock (processor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), 0);
}

TEST_F (NoteSwitches, RestoreNeverRewritesSwitchesEvenWithAKeyChangePending)
{
    // A state whose switches were edited away from its key: E major key, but only C and G on.
    setParameter (processor, "key", 4);
    settle();
    setSwitches (processor, notes ({ 0, 7 }));
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // Move everything, and leave a key change pending just before the restore.
    setParameter (processor, "key", 0);
    settle();
    setParameter (processor, "key", 2);
    runSilentBlock (processor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), dMajor);
    ASSERT_TRUE (processor.isUpdatePending());

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (100);
    runSilentBlock (processor);

    EXPECT_EQ (getParameter (processor, "key"), 4.0f);
    EXPECT_EQ (switchMask (processor), notes ({ 0, 7 }));
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), notes ({ 0, 7 }));
}
