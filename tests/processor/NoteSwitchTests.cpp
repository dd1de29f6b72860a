#include "MessageLoop.h"
#include "Parameters.h"
#include "ProcessorHarness.h"
#include "ScaleOverride.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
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

/** Every change the host hears of a parameter, by index. */
struct EditCounter : GestureCounter
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++edits[index]; }
    std::map<int, int> edits;
};

TEST_F (NoteSwitches, KeyChangeReachesTheEngineAtOnceAndRewritesTheSwitchesAsEditsOnlyFromTheWindow)
{
    EditCounter host;
    processor.addListener (&host);

    // From the host (its automation or its own controls): the switches follow without gestures,
    // so a host writing automation records nothing of the rewrite.
    setParameter (processor, "key", 2); // D
    runSilentBlock (processor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), dMajor) << "the engine follows the new key from the next block";
    EXPECT_EQ (switchMask (processor), cMajor) << "the switches change only on the message thread";

    settle();
    EXPECT_EQ (switchMask (processor), dMajor);
    // C -> off, C# -> on, F -> off, F# -> on, and nothing else touched.
    const std::map<int, int> cToD { { 2, 1 }, { 4 + 0, 1 }, { 4 + 1, 1 }, { 4 + 5, 1 }, { 4 + 6, 1 } };
    EXPECT_EQ (host.edits, cToD);
    EXPECT_TRUE (host.begins.empty());

    // From the window: the rewrite is the user's edits, one gesture each.
    host = {};
    {
        const RetunerProcessor::EditInWindow edit (processor);
        setParameter (processor, "key", 4); // E
    }
    settle();
    EXPECT_EQ (switchMask (processor), eMajor);
    // D -> off, D# -> on, G -> off, G# -> on.
    const std::map<int, int> dToE { { 4 + 2, 1 }, { 4 + 3, 1 }, { 4 + 7, 1 }, { 4 + 8, 1 } };
    EXPECT_EQ (host.begins, dToE);
    EXPECT_EQ (host.ends, dToE);

    // And a host's change after it is the host's again.
    host = {};
    setParameter (processor, "key", 2);
    settle();
    EXPECT_EQ (switchMask (processor), dMajor);
    EXPECT_TRUE (host.begins.empty());

    runSilentBlock (processor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), dMajor);
    processor.removeListener (&host);
}

TEST_F (NoteSwitches, ARewriteHoldsTheWholeNewScaleBeforeItsFirstSwitchIsAnnounced)
{
    // What hears of the first switch (a host), and what reads the values while the others are
    // announced (the LV2 client answering a host's question on the audio thread), finds the
    // twelve switches of the new scale, never some of the old.
    struct FirstAnnouncement : juce::AudioProcessorListener
    {
        explicit FirstAnnouncement (RetunerProcessor& processor)
        {
            for (int i = 0; i < 12; ++i)
                switches[(size_t) i] = processor.valueTreeState.getParameter ("note" + juce::String (i));
        }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            const auto isSwitch = [index] (auto* s) { return s->getParameterIndex() == index; };
            if (valuesSeen >= 0 || std::none_of (switches.begin(), switches.end(), isSwitch))
                return;
            valuesSeen = 0;
            for (int i = 0; i < 12; ++i)
                if (switches[(size_t) i]->getValue() >= 0.5f)
                    valuesSeen |= 1 << i;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::array<juce::AudioProcessorParameter*, 12> switches {};
        int valuesSeen = -1;
    };

    const struct { int key, scale, expected; bool inWindow; } changes[] = {
        { 2, 0, dMajor, false }, { 4, 0, eMajor, true }, { 4, 2, allNotes, false }, { 0, 0, cMajor, true },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << ", scale " << c.scale << (c.inWindow ? ", in the window" : ""));
        FirstAnnouncement host (processor);
        processor.addListener (&host);
        {
            std::optional<RetunerProcessor::EditInWindow> edit;
            if (c.inWindow)
                edit.emplace (processor);
            setParameter (processor, "key", (float) c.key);
            setParameter (processor, "scale", (float) c.scale);
        }
        settle();
        processor.removeListener (&host);
        EXPECT_EQ (host.valuesSeen, c.expected);
        EXPECT_EQ (switchMask (processor), c.expected);
    }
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

TEST_F (NoteSwitches, AnOpenWindowsFramesServeKeyChangesAndThePollRestsUntilTheyStop)
{
    const auto automate = [this] (int key) {
        std::thread automation ([this, key] { setParameter (processor, "key", (float) key); });
        automation.join();
        ASSERT_TRUE (processor.isUpdatePending());
    };

    // While frames come, a frame rewrites the switches at once, and the processor's own poll,
    // which would have looked within 100 ms, looks no more than once a second.
    processor.windowFrame();
    automate (4);
    processor.windowFrame();
    EXPECT_EQ (switchMask (processor), eMajor);
    automate (2);
    pumpMessages (300);
    EXPECT_TRUE (processor.isUpdatePending()) << "the poll rests while frames come";
    processor.windowFrame();
    EXPECT_EQ (switchMask (processor), dMajor);

    // Frames that stop (a window taken off the screen) hand the looking back to the poll.
    automate (0);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return ! processor.isUpdatePending(); }, 3000));
    EXPECT_EQ (switchMask (processor), cMajor);

    // A window that closes hands it back at once.
    processor.windowFrame();
    processor.windowClosed();
    automate (4);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return ! processor.isUpdatePending(); }, 300));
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

TEST_F (NoteSwitches, SecondKeyChangeAfterAnUpdateOverridesAgainUntilItsOwnUpdate)
{
    setParameter (processor, "key", 2);
    runSilentBlock (processor);
    settle();
    runSilentBlock (processor);
    ASSERT_EQ (switchMask (processor), dMajor);
    ASSERT_EQ (processor.getNoteMaskSentToEngine(), dMajor);

    // The first update has run; the next change must start a new override all the same.
    GestureCounter gestures;
    processor.addListener (&gestures);
    setParameter (processor, "key", 4);
    for (int block = 0; block < 3; ++block)
    {
        runSilentBlock (processor);
        EXPECT_EQ (processor.getNoteMaskSentToEngine(), eMajor) << "block " << block;
    }
    EXPECT_EQ (switchMask (processor), dMajor) << "the switches still wait for the message thread";

    settle();
    runSilentBlock (processor);
    EXPECT_EQ (switchMask (processor), eMajor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), eMajor);
    // D -> off, D# -> on, G -> off, G# -> on.
    EXPECT_TRUE (gestures.begins.empty()) << "a host's change rewrites without gestures";

    // And the switches rule again: a single-note edit reaches the engine.
    setParameter (processor, "note4", 0);
    runSilentBlock (processor);
    EXPECT_EQ (processor.getNoteMaskSentToEngine(), eMajor & ~notes ({ 4 }));
    processor.removeListener (&gestures);
}

TEST (NoteSwitchThreads, WithNoMessageLoopTheSwitchesFollowWhenAsked)
{
    // An offline render runs no message loop: it asks for the update itself.
    RetunerProcessor processor;
    setParameter (processor, "key", 9);
    setParameter (processor, "scale", 1);
    EXPECT_TRUE (processor.isUpdatePending());
    processor.handleUpdateNowIfNeeded();
    EXPECT_FALSE (processor.isUpdatePending());
    EXPECT_EQ (switchMask (processor), cMajor) << "A minor";
}

TEST (NoteSwitchThreads, KeyAutomatedOnTheAudioThreadReachesEngineAndSwitches)
{
    RetunerProcessor processor;
    prepare (processor, 48000, 128);

    // The host's audio thread: automation at the start of a block, then the block.
    std::atomic<bool> stop { false };
    std::atomic<float> automatedKey { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        float keySet = 0;
        while (! stop)
        {
            if (const float key = automatedKey.load(); key != keySet)
            {
                setParameter (processor, "key", key);
                keySet = key;
            }
            buffer.clear();
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (const auto& [key, mask] : { std::pair { 4, eMajor }, std::pair { 2, dMajor }, std::pair { 0, cMajor } })
    {
        SCOPED_TRACE (key);
        automatedKey = (float) key;
        EXPECT_TRUE (runMessageLoopUntil ([&] { return processor.getNoteMaskSentToEngine() == mask; }));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return switchMask (processor) == mask && ! processor.isUpdatePending(); }));
    }

    stop = true;
    audio.join();
}

TEST (NoteSwitchThreads, MadeAndDestroyedOffTheMessageThread)
{
    // Hosts may create and release plug-ins on threads of their own.
    std::unique_ptr<RetunerProcessor> processor;
    std::thread ([&] { processor = std::make_unique<RetunerProcessor>(); }).join();

    setParameter (*processor, "key", 2);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return switchMask (*processor) == dMajor; })) << "served on the message thread";

    // Destroyed on another thread while its update runs on the message thread: the destruction
    // waits for the update to finish, which here means for a host listener that takes its time.
    struct SlowHost : GestureCounter
    {
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
        {
            GestureCounter::audioProcessorParameterChangeGestureBegin (p, index);
            if (begins.size() == 1 && begins.begin()->second == 1)
            {
                inUpdate.signal();
                destroyedDuringUpdate = destroyed.wait (500);
            }
        }

        juce::WaitableEvent inUpdate, destroyed;
        bool destroyedDuringUpdate = false;
    };

    SlowHost host;
    processor->addListener (&host);
    {
        const RetunerProcessor::EditInWindow edit (*processor); // so that the update brings gestures
        setParameter (*processor, "key", 4);
    }

    std::thread destroyer ([&] {
        if (host.inUpdate.wait (5000))
            processor.reset();
        host.destroyed.signal();
    });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! host.begins.empty(); }));
    destroyer.join();

    EXPECT_FALSE (host.destroyedDuringUpdate);
    EXPECT_EQ (processor, nullptr);
    pumpMessages (50); // nothing left to call it back
}

TEST (NoteSwitchThreads, NothingOfTheParameterTreeRunsOnTheMessageThreadUntilAStateIsTaken)
{
    // The framework's parameter tree would copy the parameters' values into itself on a timer of
    // its own, which nothing stops from running while a host destroys the processor on another
    // thread. The values reach the tree when a state is taken, and only then.
    for (const bool madeOffTheMessageThread : { false, true })
    {
        SCOPED_TRACE (madeOffTheMessageThread ? "made on another thread" : "made on the message thread");
        std::unique_ptr<RetunerProcessor> processor;
        if (madeOffTheMessageThread)
            std::thread ([&] { processor = std::make_unique<RetunerProcessor>(); }).join();
        else
            processor = std::make_unique<RetunerProcessor>();

        struct TreeWrites : juce::ValueTree::Listener
        {
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
            int count = 0;
        } writes;
        auto tree = processor->valueTreeState.state;
        tree.addListener (&writes);

        setParameter (*processor, "retuneMs", 37.0f);
        pumpMessages (400); // four ticks of the tree's timer, and more
        EXPECT_EQ (writes.count, 0);

        const auto taken = processor->valueTreeState.copyState();
        EXPECT_EQ ((float) taken.getChildWithProperty ("id", "retuneMs").getProperty ("value"), 37.0f)
            << "a state taken holds the values";
        tree.removeListener (&writes);
    }
}

TEST (ScaleOverride, AnUpdateFinishingWhileTheSwitchesAreReadNeverBringsBackTheOldScale)
{
    std::atomic<int> requests { 0 }, handled { 0 };
    int switches = cMajor;
    const auto readSwitches = [&] { return switches; };
    const auto readScale = [] { return dMajor; };
    ScaleOverride scaleOverride;
    bool newRequest = false;

    EXPECT_EQ (scaleOverride.choose (requests, handled, readSwitches, readScale, newRequest), cMajor);
    EXPECT_FALSE (newRequest);

    ++requests; // a key change to D
    EXPECT_EQ (scaleOverride.choose (requests, handled, readSwitches, readScale, newRequest), dMajor);
    EXPECT_TRUE (newRequest);

    // The message thread finishes rewriting the switches just after this block has read them.
    const auto updateFinishesAfterTheRead = [&] {
        const int read = switches;
        switches = dMajor;
        handled.store (requests.load());
        return read;
    };
    EXPECT_EQ (scaleOverride.choose (requests, handled, updateFinishesAfterTheRead, readScale, newRequest), dMajor);
    EXPECT_FALSE (newRequest);

    // From the next block the switches rule again.
    switches = dMajor & ~notes ({ 7 });
    EXPECT_EQ (scaleOverride.choose (requests, handled, readSwitches, readScale, newRequest), dMajor & ~notes ({ 7 }));
}
