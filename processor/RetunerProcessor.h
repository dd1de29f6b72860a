#pragma once

#include "BypassMix.h"
#include "HeldNotes.h"
#include "MessageThreadCallback.h"
#include "Parameters.h"
#include "PitchEngine.h"
#include "ScaleOverride.h"
#include "UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The plug-in's audio processor: owns the sixteen parameters, its bypass switch, the five
    expression controls, the shifting method and the formant shift, and the engine; hands every
    block to the engine in place after copying changed parameter values into it, follows held
    MIDI notes sample for sample, reports the engine's delay as its latency (on the message
    thread, whenever the method or the voice type changes it), crossfades to the delayed input
    while bypassed, keeps the state, and rewrites the note switches when the key or scale changes. */
class RetunerProcessor : public juce::AudioProcessor,
                         public juce::AudioProcessorValueTreeState::Listener
{
public:
    RetunerProcessor();
    ~RetunerProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Audio thread. Neither this nor anything of ours it calls allocates, locks or waits. A
        host's automation, though, reaches the parameters through the framework's own change
        notification, which takes the parameter tree's listener lock on the audio thread; our
        listener behind it only counts the change in an atomic. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // With "MIDI notes" on Allowed or Exact, the block is split at each note event, so the
    // engine follows the notes to the sample; the events are read in place, never copied.
    using juce::AudioProcessor::processBlock;

    /** Audio thread. A host's own bypass, where it has one besides the switch: the same
        time-aligned, crossfaded path as the switch. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    /** The plug-in's own bypass switch, so hosts use it rather than the framework's (except
        under LV2, whose enabled port reaches processBlockBypassed). */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Message thread. Sets the note switches to the notes of the current key and scale,
        exactly as a key or scale change made in the window would. */
    void resetNotesToScale();

    /** Message thread. While one exists, a key or scale change is the user's own, made in the
        window: the note switches it rewrites are the user's edits too, each in a gesture of its
        own, which a host writing automation records. Every other change (the host's automation
        or its own controls) rewrites them without gestures, so that nothing of it is recorded. */
    class EditInWindow
    {
    public:
        explicit EditInWindow (RetunerProcessor&) noexcept;
        ~EditInWindow();

    private:
        RetunerProcessor& processor;
        JUCE_DECLARE_NON_COPYABLE (EditInWindow)
    };

    /** Message thread. Rewrites the note switches now if a key or scale change is waiting,
        rather than at the next poll; for callers that run no message loop (an offline render). */
    void handleUpdateNowIfNeeded();

    /** Message thread (the window), on each of its display frames. The display wakes the message
        thread for every frame anyway, so while frames come the window looks for key and scale
        changes on them and the processor's own poll, a wake-up of its own at every interval,
        only checks now and then that they still come. Costs a few atomic operations when nothing
        waits. */
    void windowFrame();
    /** Message thread (the window), when it closes: the processor's own poll takes over at once. */
    void windowClosed();

    /** Any thread. True while a key or scale change waits for the note switches to be rewritten. */
    bool isUpdatePending() const noexcept;

    /** Any thread. The window's width kept with the project, in pixels, or 0 when it keeps none. */
    int getWindowWidth() const noexcept { return windowWidth.load (std::memory_order_relaxed); }

    /** Message thread (the window). Keeps the window's width, saved with the project from the next
        save on. Kept apart from the parameter tree, which a host may copy on its own thread. */
    void setWindowWidth (int width) noexcept { windowWidth.store (width, std::memory_order_relaxed); }

    /** Any thread. The latency, in samples at the rate last prepared, of a shifting method (0
        "Shift", 1 "Preserve") and a voice type (0..3), both limited to their range. */
    int latencyOf (int formant, int voiceType) const noexcept;

    /** Message thread. Tells the host the latency of the method and voice type the parameters
        hold now, if it differs from the one reported; the poll and the window's frames call it,
        and a change of either made on the message thread does at once. */
    void reportLatency();

    /** Any thread. The 12-bit note mask last given to the engine, or -1 before the first block. */
    int getNoteMaskSentToEngine() const noexcept { return noteMaskSentToEngine.load (std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState valueTreeState;
    /** The process-wide update checker, shared with every other instance; the editor listens to it. */
    std::shared_ptr<UpdateChecker> updateChecker;
    PitchEngine engine;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void requestScaleUpdate() noexcept;
    void pollNoteSwitches();
    void pollEvery (int intervalMs);
    void rewriteNoteSwitches();
    void process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassedByHost);
    void processSpan (float* channel0, const float* in1, float* out1, int start, int numSamples, bool bypassed);
    void updateChannelLayout (int numInputs, int numOutputs);
    void pushParametersToEngine();
    void pushNoteTargets();
    int chooseNoteMask();

    std::atomic<float>* voiceTypeValue = nullptr;
    std::atomic<float>* retuneMsValue = nullptr;
    std::atomic<float>* keyValue = nullptr;
    std::atomic<float>* scaleValue = nullptr;
    std::array<std::atomic<float>*, 12> noteValues {};
    std::atomic<float>* bypassValue = nullptr;
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    std::atomic<float>* referencePitchValue = nullptr;
    std::atomic<float>* noteHoldValue = nullptr;
    std::atomic<float>* correctionAmountValue = nullptr;
    std::atomic<float>* humanizeValue = nullptr;
    std::atomic<float>* midiNotesValue = nullptr;
    std::atomic<float>* formantValue = nullptr;
    std::atomic<float>* formantShiftValue = nullptr;

    // The latency of each method and voice type at the rate last prepared, filled off the audio
    // thread (working them out allocates); the message thread reports from it.
    std::array<std::array<std::atomic<int>, Parameters::maxVoiceType + 1>, Parameters::maxFormant + 1> latencies {};
    void fillLatencies (double sampleRate);

    // The bypassed sound, delayed by the reported latency, and the crossfade to it. Audio side.
    BypassMix bypassMix;

    // Values last given to the engine; -1 forces the next value through.
    int lastVoiceType = -1;
    double lastRetuneMs = -1.0;
    int lastNoteMask = -1;
    double lastReferenceHz = -1.0, lastNoteHold = -1.0, lastCorrectionAmount = -1.0, lastHumanize = -1.0;
    int lastExactNote = -2;
    int lastFormant = -1;
    double lastFormantShift = -100.0;
    // The engine's delay the bypass was last set to.
    int lastEngineLatency = -1;
    int lastNumInputs = -1;
    int lastNumOutputs = -1;
    // lastNoteMask as other threads may read it.
    std::atomic<int> noteMaskSentToEngine { -1 };

    std::atomic<int> windowWidth { 0 };

    std::atomic<bool> restoringState { false };
    // Set while the window changes the key or scale; read on the message thread only.
    std::atomic<bool> editingInWindow { false };
    // Set when a key or scale change waiting for the rewrite was made in the window.
    std::atomic<bool> rewriteIsAnEdit { false };
    std::atomic<int> scaleRequestCount { 0 };
    std::atomic<int> scaleHandledCount { 0 };

    // Audio side only.
    ScaleOverride scaleOverride;
    HeldNotes heldNotes;
    // This block's "MIDI notes" choice and the mask of the note switches (or the scale's).
    Parameters::MidiNotes midiNotes = Parameters::MidiNotes::off;
    int switchNoteMask = 0;

    // Picks up key and scale changes on the message thread. A change made on the audio thread
    // (host automation) may not post a message there, since that locks and writes to a pipe, so
    // the message thread looks for waiting requests at a short interval instead.
    MessageThreadCallback noteSwitchPoll { [this] { pollNoteSwitches(); } };
    // The poll's current interval (0 while it is stopped) and when it last found a change; message
    // thread only.
    int pollIntervalMs = 0;
    // When the window's last display frame came, ms; 0 when there is no window. Message thread only.
    juce::uint32 lastWindowFrameMs = 0;
    juce::uint32 lastChangeSeenMs = 0;
    // The message thread, once the poll has run there.
    std::atomic<juce::Thread::ThreadID> pollThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RetunerProcessor)
};

/** The plug-in's window on a processor. The window's room provides it, so that the processor
    needs nothing of the window to make one. Message thread. */
juce::AudioProcessorEditor* createRetunerEditor (RetunerProcessor&);
