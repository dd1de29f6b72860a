// Windows opened and closed the way hosts and validators do it, with audio running.
#include "EditorProbe.h"
#include "MessageLoop.h"
#include "ProcessorHarness.h"
#include "RealWindow.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <thread>

namespace
{
using Probe = RetunerEditorProbe;

/** Bytes the allocator has handed out and not had back (main arena and large blocks). */
size_t bytesInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/** The host's audio thread: a sung F# in blocks, until stopped. */
class AudioThread
{
public:
    explicit AudioThread (RetunerProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        const auto voice = TestSignals::voice (48000, TestSignals::noteHz (6, 4), 1.0);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        size_t start = 0;
        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, voice.data() + start, 256);
            processor.processBlock (buffer, midi);
            start = (start + 256) % (voice.size() - 256);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    RetunerProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

TEST_F (EditorTest, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    setSwitches (*processor, 0xfff);
    prepare (*processor, 48000, 256);
    AudioThread audio (*processor);
    // Holding the skin keeps its pictures decoded between windows, as a second open window would.
    const auto skin = getSharedSkin();

    size_t inUseAfterFirst = 0;
    bool sawTheSungNote = false;

    for (int i = 0; i < 50; ++i)
    {
        // As a host does it: through the processor, in a window on the screen.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<RetunerEditor*> (editor.get()), nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (i == 0 ? 500 : 40);
        sawTheSungNote = sawTheSungNote || Probe::activeNote (*dynamic_cast<RetunerEditor*> (editor.get())) == 6;

        processor->editorBeingDeleted (editor.get());
        editor.reset();
        pumpMessages (10);

        if (i == 0)
            inUseAfterFirst = bytesInUse();
    }

    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_TRUE (sawTheSungNote) << "the timer lit the key the audio thread aimed at";
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
    // A leaked window would leave megabytes behind (its design image alone is 17 MB); 49 more
    // windows leave only what the framework and X keep in their caches, a few tens of kB.
    EXPECT_LT ((double) bytesInUse() - (double) inUseAfterFirst, 256.0 * 1024.0);
}

TEST_F (EditorTest, TwoWindowsOnOneProcessorFollowTheSameState)
{
    auto first = openEditor();
    auto second = openEditor();
    EXPECT_EQ (&Probe::images (*first), &Probe::images (*second)) << "the pictures are decoded once";

    setParameter (*processor, "note1", 1.0f);
    EXPECT_TRUE (Probe::noteOn (*first)[1]);
    EXPECT_TRUE (Probe::noteOn (*second)[1]);

    getSharedLookSetting()->toggle();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return Probe::isDark (*first) && Probe::isDark (*second); }));
    EXPECT_EQ (first->getHeight(), 509);
    EXPECT_EQ (second->getHeight(), 509);

    first.reset();
    setParameter (*processor, "note1", 0.0f);
    EXPECT_FALSE (Probe::noteOn (*second)[1]) << "the other window carries on";
}

TEST_F (EditorTest, TheLastWindowReleasesTheSharedSkinAndSettingBeforeItsProcessorGoes)
{
    {
        auto editor = openEditor();
        ASSERT_FALSE (Probe::isDark (*editor));
    }
    processor.reset(); // after its editor, as hosts do

    // Nothing holds them now: the next ones start afresh, undecoded and reading the file again.
    EXPECT_FALSE (getSharedSkin()->sets[0].plate.isValid());
    chooseSkin ("dark");
    EXPECT_TRUE (getSharedLookSetting()->dark);
}
