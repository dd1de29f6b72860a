#include "RetunerProcessor.h"

#include "Parameters.h"
#include "SavedState.h"

#include <cmath>

namespace
{
const juce::Identifier stateType { "RetunerState" };

// How soon the switches follow a key or scale change made on the audio thread (host automation);
// the engine follows at once regardless. Every wake-up of the message thread costs an idle
// project CPU, once per instance, so a quiet poll looks rarely; automation comes in runs, so
// after a change it looks often for a while.
constexpr int quietPollMs = 100;
constexpr int busyPollMs = 20;
constexpr juce::uint32 busyForMs = 2000;
// While an open window's display frames look for changes, the poll only checks that they still
// come; frames that have not come for this long have stopped.
constexpr int whileFramesComePollMs = 1000;
constexpr juce::uint32 framesLapseMs = 250;
} // namespace

RetunerProcessor::RetunerProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, stateType, Parameters::createParameterLayout()),
      updateChecker (getSharedUpdateChecker())
{
    // The parameter tree copies the parameters' values into itself on a timer of its own, which
    // the framework calls on the message thread with nothing to keep a host from destroying the
    // processor on another thread meanwhile (an LV2 host may). Nothing reads the tree but a saved
    // state, and taking one copies the values in first, so the timer is stopped before it can
    // ever run: right after the tree started it, a tick of 100 ms away. The tree hides that it
    // is a timer; the cast reaches the base all the same.
    ((juce::Timer&) valueTreeState).stopTimer();

    voiceTypeValue = valueTreeState.getRawParameterValue ("voiceType");
    retuneMsValue = valueTreeState.getRawParameterValue ("retuneMs");
    keyValue = valueTreeState.getRawParameterValue ("key");
    scaleValue = valueTreeState.getRawParameterValue ("scale");
    for (int i = 0; i < Parameters::numNotes; ++i)
        noteValues[(size_t) i] = valueTreeState.getRawParameterValue (Parameters::noteParameterId (i));
    bypassValue = valueTreeState.getRawParameterValue (Parameters::bypassId);
    bypassParameter = valueTreeState.getParameter (Parameters::bypassId);
    referencePitchValue = valueTreeState.getRawParameterValue (Parameters::referencePitchId);
    noteHoldValue = valueTreeState.getRawParameterValue (Parameters::noteHoldId);
    correctionAmountValue = valueTreeState.getRawParameterValue (Parameters::correctionAmountId);
    humanizeValue = valueTreeState.getRawParameterValue (Parameters::humanizeId);
    midiNotesValue = valueTreeState.getRawParameterValue (Parameters::midiNotesId);
    formantValue = valueTreeState.getRawParameterValue (Parameters::formantId);
    formantShiftValue = valueTreeState.getRawParameterValue (Parameters::formantShiftId);

    // A host may ask before it prepares the plug-in; the engine starts out at 44.1 kHz.
    constexpr double startRate = 44100.0;
    fillLatencies (startRate);
    setLatencySamples (engine.getLatencySamples());

    // Known at once where the processor is made on the message thread; elsewhere the poll finds out.
    if (juce::MessageManager::existsAndIsCurrentThread())
        pollThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    valueTreeState.addParameterListener ("key", this);
    valueTreeState.addParameterListener ("scale", this);
    valueTreeState.addParameterListener ("voiceType", this);
    valueTreeState.addParameterListener (Parameters::formantId, this);
    pollEvery (quietPollMs);
}

RetunerProcessor::~RetunerProcessor()
{
    // Waits for an update under way on the message thread, whichever thread this is.
    noteSwitchPoll.cancel();
    valueTreeState.removeParameterListener ("key", this);
    valueTreeState.removeParameterListener ("scale", this);
    valueTreeState.removeParameterListener ("voiceType", this);
    valueTreeState.removeParameterListener (Parameters::formantId, this);
}

const juce::String RetunerProcessor::getName() const { return "VELOR"; }

void RetunerProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);

    lastNumInputs = -1;
    lastNumOutputs = -1;
    updateChannelLayout (getTotalNumInputChannels(), getTotalNumOutputChannels());

    // The engine's note table depends on its rate, so every value goes in again.
    lastVoiceType = -1;
    lastRetuneMs = -1.0;
    lastNoteMask = -1;
    lastReferenceHz = lastNoteHold = lastCorrectionAmount = lastHumanize = -1.0;
    lastExactNote = -2;
    lastFormant = -1;
    lastFormantShift = -100.0;
    // A stream that starts again starts with no keys down: their releases may never come.
    heldNotes.clear();
    // The method is set before the reset, so a stream starts in it without a crossfade.
    pushParametersToEngine();

    engine.reset();

    // The engine's delay depends on the rate, and in "Preserve" on the voice type too. The bypass
    // can follow any of them without allocating; the host is told of a later change by the
    // message thread (reportLatency), never from the audio thread.
    fillLatencies (sampleRate);
    int longest = 0;
    for (const auto& method : latencies)
        for (const auto& latency : method)
            longest = juce::jmax (longest, latency.load (std::memory_order_relaxed));
    const int latency = engine.getLatencySamples();
    bypassMix.prepare (latency, longest, maximumExpectedSamplesPerBlock, sampleRate, Parameters::switchIsOn (bypassValue->load()));
    lastEngineLatency = latency;
    setLatencySamples (latency);
}

void RetunerProcessor::fillLatencies (double sampleRate)
{
    for (int formant = 0; formant <= Parameters::maxFormant; ++formant)
        for (int voiceType = 0; voiceType <= Parameters::maxVoiceType; ++voiceType)
            latencies[(size_t) formant][(size_t) voiceType].store (
                PitchEngine::latencyFor ((PitchEngine::FormantMode) formant, sampleRate, voiceType), std::memory_order_relaxed);
}

int RetunerProcessor::latencyOf (int formant, int voiceType) const noexcept
{
    return latencies[(size_t) juce::jlimit (0, Parameters::maxFormant, formant)]
                    [(size_t) juce::jlimit (0, Parameters::maxVoiceType, voiceType)]
                        .load (std::memory_order_relaxed);
}

void RetunerProcessor::reportLatency()
{
    // From the parameters rather than the engine, so a host that changes them before it plays
    // learns the latency it will get; the engine takes them at its next block.
    const int formant = Parameters::readChoice (formantValue->load(), Parameters::maxFormant);
    const int voiceType = Parameters::readChoice (voiceTypeValue->load(), Parameters::maxVoiceType);
    setLatencySamples (latencyOf (formant, voiceType));
}

void RetunerProcessor::releaseResources() {}

juce::AudioProcessorParameter* RetunerProcessor::getBypassParameter() const
{
    // The LV2 client would write the switch from the host's enabled port before every block, a
    // notification that takes the framework's listener lock on the audio thread. Without a
    // switch to write, it calls processBlockBypassed instead, which takes the same path.
    return wrapperType == wrapperType_LV2 ? nullptr : bypassParameter;
}

void RetunerProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    process (buffer, midi, false);
}

void RetunerProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    process (buffer, midi, true);
}

void RetunerProcessor::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassedByHost)
{
    juce::ScopedNoDenormals noDenormals;

    // A buffer with fewer channels than the layout (none, say) is never read past its end.
    const int numChannels = buffer.getNumChannels();
    const int numInputs = juce::jmin (getTotalNumInputChannels(), numChannels);
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();
    if (numInputs == 0 || numOutputs == 0 || numSamples == 0)
        return;

    updateChannelLayout (numInputs, numOutputs);
    pushParametersToEngine();

    float* channel0 = buffer.getWritePointer (0);
    float* channel1 = juce::jmax (numInputs, numOutputs) > 1 ? buffer.getWritePointer (1) : nullptr;
    const float* in1 = numInputs > 1 ? channel1 : channel0;
    float* out1 = numOutputs > 1 ? channel1 : nullptr;

    const bool bypassed = bypassedByHost || Parameters::switchIsOn (bypassValue->load());

    // Held notes are followed whatever the choice, so a change of it finds the keys as they
    // are; only a choice that uses them splits the block at their events. The raw bytes are
    // read, since a message object may allocate for a long one.
    int done = 0;
    for (const auto event : midi)
    {
        const int at = juce::jlimit (0, numSamples, event.samplePosition);
        if (midiNotes != Parameters::MidiNotes::off && at > done)
        {
            processSpan (channel0, in1, out1, done, at - done, bypassed);
            done = at;
        }
        heldNotes.take (event.data, event.numBytes);
        pushNoteTargets();
    }
    processSpan (channel0, in1, out1, done, numSamples - done, bypassed);
}

void RetunerProcessor::processSpan (float* channel0, const float* in1, float* out1, int start, int numSamples, bool bypassed)
{
    if (numSamples <= 0)
        return;

    // The engine runs while bypassed too, so it resumes with the voice as it is now. The input
    // is kept before the engine overwrites it, a chunk at a time when a host passes a longer
    // block than it announced.
    const int chunk = bypassMix.getMaxChunk() > 0 ? bypassMix.getMaxChunk() : numSamples;
    const int end = start + numSamples;
    for (; start < end; start += chunk)
    {
        const int n = juce::jmin (chunk, end - start);
        bypassMix.pushInput (channel0 + start, in1 + start, n);
        engine.process (channel0 + start, in1 + start, channel0 + start, out1 != nullptr ? out1 + start : nullptr, n);
        bypassMix.mix (channel0 + start, out1 != nullptr ? out1 + start : nullptr, n, bypassed);
    }
}

double RetunerProcessor::getTailLengthSeconds() const { return 0.0; }
bool RetunerProcessor::acceptsMidi() const { return true; }
bool RetunerProcessor::producesMidi() const { return false; }

void RetunerProcessor::reset()
{
    engine.reset();
    heldNotes.clear();
    lastExactNote = -2;
    bypassMix.reset (Parameters::switchIsOn (bypassValue->load()));
}

juce::AudioProcessorEditor* RetunerProcessor::createEditor()
{
    return createRetunerEditor (*this);
}

bool RetunerProcessor::hasEditor() const { return true; }

int RetunerProcessor::getNumPrograms() { return 1; }
int RetunerProcessor::getCurrentProgram() { return 0; }
void RetunerProcessor::setCurrentProgram (int) {}
// Hosts and validators list the one program by name; an empty one shows as nameless.
const juce::String RetunerProcessor::getProgramName (int) { return "Default"; }
void RetunerProcessor::changeProgramName (int, const juce::String&) {}

void RetunerProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = valueTreeState.copyState();
    if (const int width = windowWidth.load (std::memory_order_relaxed); width > 0)
        state.setProperty (SavedState::windowWidthAttribute, width, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void RetunerProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The tag is compared exactly: a differently spelled root would be saved back as spelled.
    const auto xml = SavedState::parseBlock (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != stateType.toString())
        return;

    SavedState::migrateEffectType (*xml);
    SavedState::addMissingLaterParameters (*xml);

    // The width lives outside the parameter tree, so that the window never writes to a tree a
    // host may be copying on another thread.
    windowWidth.store (SavedState::windowWidthOf (*xml), std::memory_order_relaxed);
    xml->removeAttribute (SavedState::windowWidthAttribute);

    // Restoring key and scale must not rewrite the restored note switches.
    restoringState.exchange (true);
    valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
    restoringState.exchange (false);

    // A change requested before the restore counts as handled, so the restored switches stand.
    scaleHandledCount.exchange (scaleRequestCount.load());
}

bool RetunerProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The channel sets, not only their sizes: two discrete channels are no stereo pair.
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set) {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    if (! monoOrStereo (input) || ! monoOrStereo (output))
        return false;

    // One output cannot carry a stereo input's second channel.
    return ! (input == juce::AudioChannelSet::stereo() && output == juce::AudioChannelSet::mono());
}

void RetunerProcessor::resetNotesToScale()
{
    const EditInWindow edit (*this);
    requestScaleUpdate();
}

RetunerProcessor::EditInWindow::EditInWindow (RetunerProcessor& p) noexcept : processor (p)
{
    processor.editingInWindow.store (true);
}

RetunerProcessor::EditInWindow::~EditInWindow()
{
    processor.editingInWindow.store (false);
}

void RetunerProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == "key" || parameterID == "scale")
    {
        requestScaleUpdate();
        return;
    }

    // The method or the voice type: a change made on the message thread tells the host at once;
    // one made on the audio thread (automation) waits for the poll, as telling the host there
    // is not allowed.
    if (juce::Thread::getCurrentThreadId() == pollThread.load (std::memory_order_relaxed))
        reportLatency();
}

void RetunerProcessor::requestScaleUpdate() noexcept
{
    // Host automation calls this on the audio thread: count the request and nothing else. The
    // audio side follows the count at its next block, the message thread's poll rewrites the switches.
    if (restoringState.load())
        return;

    // A change made on the message thread (the window, a host's own controls) need not wait for
    // the poll; only there may a message be posted. The framework's own question takes a lock,
    // so the poll notes which thread it runs on. Only a change made in the window makes the
    // rewrite the user's edits.
    const bool onMessageThread = juce::Thread::getCurrentThreadId() == pollThread.load (std::memory_order_relaxed);
    if (onMessageThread && editingInWindow.load())
        rewriteIsAnEdit.store (true);

    ++scaleRequestCount;

    if (onMessageThread)
        noteSwitchPoll.post();
}

void RetunerProcessor::pollNoteSwitches()
{
    pollThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    reportLatency();

    const auto now = juce::Time::getMillisecondCounter();
    // The window's frames look more often than either interval; should they stop coming (a
    // window taken off the screen), the poll looks at its own pace again.
    const bool framesCome = lastWindowFrameMs != 0 && now - lastWindowFrameMs < framesLapseMs;
    if (isUpdatePending())
    {
        rewriteNoteSwitches();
        lastChangeSeenMs = now;
        pollEvery (framesCome ? whileFramesComePollMs : busyPollMs);
    }
    else if (framesCome)
    {
        pollEvery (whileFramesComePollMs);
    }
    else if (now - lastChangeSeenMs > busyForMs)
    {
        pollEvery (quietPollMs);
    }
    else if (pollIntervalMs == whileFramesComePollMs)
    {
        pollEvery (busyPollMs);
    }
}

void RetunerProcessor::pollEvery (int intervalMs)
{
    if (intervalMs != pollIntervalMs)
    {
        pollIntervalMs = intervalMs;
        noteSwitchPoll.startPolling (intervalMs);
    }
}

void RetunerProcessor::windowFrame()
{
    pollThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    lastWindowFrameMs = juce::jmax (juce::Time::getMillisecondCounter(), (juce::uint32) 1);
    reportLatency();
    if (isUpdatePending())
        pollNoteSwitches();
    else
        pollEvery (whileFramesComePollMs);
}

void RetunerProcessor::windowClosed()
{
    lastWindowFrameMs = 0;
    pollNoteSwitches();
}

void RetunerProcessor::handleUpdateNowIfNeeded()
{
    if (isUpdatePending())
        rewriteNoteSwitches();
}

bool RetunerProcessor::isUpdatePending() const noexcept
{
    return scaleRequestCount.load() != scaleHandledCount.load();
}

void RetunerProcessor::rewriteNoteSwitches()
{
    // Read first: a request arriving while the switches are rewritten stays unhandled.
    const bool asEdits = rewriteIsAnEdit.exchange (false);
    const int requestCount = scaleRequestCount.load();

    const int key = Parameters::readChoice (keyValue->load(), Parameters::maxKey);
    const int scale = Parameters::readChoice (scaleValue->load(), Parameters::maxScale);
    const auto mask = Parameters::scaleNoteMask (key, scale);

    struct Change
    {
        juce::AudioProcessorParameter* parameter;
        float value;
    };
    std::array<Change, Parameters::numNotes> changed {};
    size_t numChanged = 0;
    for (int i = 0; i < Parameters::numNotes; ++i)
        if (auto* parameter = valueTreeState.getParameter (Parameters::noteParameterId (i)))
            if (const float target = mask[(size_t) i] ? 1.0f : 0.0f; parameter->getValue() != target)
                changed[numChanged++] = { parameter, target };

    // Every switch takes its new value before any is announced, one store after another: what
    // reads the values on another thread meanwhile (the LV2 client answering a host's patch:Get
    // on the audio thread) finds the old scale or the new, a mix only if it reads within those
    // few stores. Even then each changed switch is announced after its store, and the LV2 client
    // sends an announced value with its next block, so a host never keeps a mix.
    for (size_t i = 0; i < numChanged; ++i)
        changed[i].parameter->setValue (changed[i].value);

    for (size_t i = 0; i < numChanged; ++i)
    {
        // One gesture per switch, so the host records each rewrite of the user's as the
        // user's; without one, a host in touch or latch mode records nothing. Inside it, the
        // announcement setValueNotifyingHost makes after its store.
        auto& [parameter, value] = changed[i];
        if (asEdits)
            parameter->beginChangeGesture();
        parameter->sendValueChangedMessageToListeners (value);
        if (asEdits)
            parameter->endChangeGesture();
    }

    scaleHandledCount.exchange (requestCount);
}

void RetunerProcessor::updateChannelLayout (int numInputs, int numOutputs)
{
    if (numInputs == lastNumInputs && numOutputs == lastNumOutputs)
        return;

    lastNumInputs = numInputs;
    lastNumOutputs = numOutputs;
    engine.setChannelLayout (numInputs > 1, numOutputs > 1);
}

void RetunerProcessor::pushParametersToEngine()
{
    const int voiceType = Parameters::readChoice (voiceTypeValue->load(), Parameters::maxVoiceType);
    if (voiceType != lastVoiceType)
    {
        lastVoiceType = voiceType;
        engine.setVoiceType (voiceType);
    }

    const double retuneMs = Parameters::retuneMsForEngine (retuneMsValue->load());
    if (retuneMs != lastRetuneMs)
    {
        lastRetuneMs = retuneMs;
        engine.setRetuneMs (retuneMs);
    }

    // Before the note mask: the table is built on the reference.
    const double referenceHz = Parameters::limitedOr (referencePitchValue->load(), Parameters::minReferenceHz,
                                                      Parameters::maxReferenceHz, Parameters::defaultReferenceHz);
    if (referenceHz != lastReferenceHz)
    {
        lastReferenceHz = referenceHz;
        engine.setReferencePitch (referenceHz);
    }

    const double hold = Parameters::limitedOr (noteHoldValue->load(), 0.0f, Parameters::maxNoteHoldCents, 0.0f);
    if (hold != lastNoteHold)
    {
        lastNoteHold = hold;
        engine.setNoteHold (hold);
    }

    const double amount = Parameters::limitedOr (correctionAmountValue->load(), 0.0f, 100.0f, Parameters::defaultCorrectionPercent);
    if (amount != lastCorrectionAmount)
    {
        lastCorrectionAmount = amount;
        engine.setCorrectionAmount (amount / 100.0);
    }

    const double humanize = Parameters::limitedOr (humanizeValue->load(), 0.0f, 100.0f, 0.0f);
    if (humanize != lastHumanize)
    {
        lastHumanize = humanize;
        engine.setHumanize (humanize / 100.0);
    }

    const int formant = Parameters::readChoice (formantValue->load(), Parameters::maxFormant);
    if (formant != lastFormant)
    {
        lastFormant = formant;
        engine.setFormantMode ((PitchEngine::FormantMode) formant);
    }

    const double formantShift = Parameters::limitedOr (formantShiftValue->load(), -Parameters::maxFormantShiftSemitones,
                                                       Parameters::maxFormantShiftSemitones, 0.0f);
    if (formantShift != lastFormantShift)
    {
        lastFormantShift = formantShift;
        engine.setFormantShift (formantShift);
    }

    // The method and, in "Preserve", the voice type set the engine's delay; the bypassed sound
    // stays aligned with it. The host hears of it from the message thread.
    if (const int latency = engine.getLatencySamples(); latency != lastEngineLatency)
    {
        lastEngineLatency = latency;
        bypassMix.setDelay (latency);
    }

    midiNotes = (Parameters::MidiNotes) Parameters::readChoice (midiNotesValue->load(), Parameters::maxMidiNotes);
    switchNoteMask = chooseNoteMask();
    pushNoteTargets();
}

void RetunerProcessor::pushNoteTargets()
{
    // Held MIDI notes stand in for the switches (Allowed) or name the note itself (Exact);
    // with none held, the switches apply.
    const bool held = heldNotes.any();
    const int mask = midiNotes == Parameters::MidiNotes::allowed && held ? heldNotes.pitchClasses() : switchNoteMask;
    if (mask != lastNoteMask)
    {
        lastNoteMask = mask;
        noteMaskSentToEngine.store (mask, std::memory_order_relaxed);
        std::array<bool, 12> allowed {};
        for (int i = 0; i < Parameters::numNotes; ++i)
            allowed[(size_t) i] = (mask >> i) & 1;
        engine.setNoteMask (allowed);
    }

    const int exactNote = midiNotes == Parameters::MidiNotes::exact && held ? heldNotes.mostRecent() : -1;
    if (exactNote != lastExactNote)
    {
        lastExactNote = exactNote;
        engine.setExactNote (exactNote);
    }
}

int RetunerProcessor::chooseNoteMask()
{
    const auto readSwitches = [this] {
        int mask = 0;
        for (int i = 0; i < Parameters::numNotes; ++i)
            if (Parameters::switchIsOn (noteValues[(size_t) i]->load()))
                mask |= 1 << i;
        return mask;
    };
    const auto readScaleMask = [this] {
        const int key = Parameters::readChoice (keyValue->load(), Parameters::maxKey);
        const int scale = Parameters::readChoice (scaleValue->load(), Parameters::maxScale);
        return Parameters::scaleNoteBits (key, scale);
    };

    // After a key or scale change the engine follows the new scale at once, without waiting
    // for the message thread to rewrite the switches.
    bool newRequest = false;
    const int mask = scaleOverride.choose (scaleRequestCount, scaleHandledCount, readSwitches, readScaleMask, newRequest);
    if (newRequest)
        lastNoteMask = -1;
    return mask;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RetunerProcessor();
}
