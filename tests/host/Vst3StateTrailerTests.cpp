// Damaged component states restored through the built VELOR.vst3 as a host restores them.
//
// The framework's VST3 client appends a private trailer to the plug-in's state,
//   [plug-in state][int64 0][private data][int64 private size]["JUCEPrivateData"],
// and reads it back from the end of whatever block the host returns. A damaged block can name
// more private data than it holds, or private data that a tree reader would walk for minutes;
// neither may crash or stall the host, and the plug-in's own state before them still restores.
#include "HostedBundles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr const char* privateMarker = "JUCEPrivateData";
constexpr size_t markerSize = 15;
constexpr size_t trailerOverhead = markerSize + 2 * sizeof (juce::uint64);

/** The component state inside the framework host's own state block. */
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

/** A framework host's state block whose component state is exactly `component`. */
juce::MemoryBlock hostStateCarrying (const void* component, size_t size)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (component, size).toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

void restoreComponentState (juce::AudioPluginInstance& instance, const std::vector<juce::uint8>& component)
{
    const auto block = hostStateCarrying (component.data(), component.size());
    instance.setStateInformation (block.getData(), (int) block.getSize());
}

std::vector<juce::uint8> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    return { data, data + block.getSize() };
}

/** The plug-in's own part of a saved component state, without the client's trailer. */
std::vector<juce::uint8> withoutTrailer (const std::vector<juce::uint8>& saved)
{
    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, saved.data() + saved.size() - markerSize - sizeof (privateSize), sizeof (privateSize));
    return { saved.begin(), saved.end() - (std::ptrdiff_t) (privateSize + trailerOverhead) };
}

std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (int i = 0; i < 16; ++i)
        values.push_back (instance.getParameters()[i]->getValue());
    return values;
}

/** Ends the process when one restore runs longer than the limit: a damaged block must never
    keep the host waiting, and an endless loop would otherwise hide which block caused it. */
class Watchdog
{
public:
    Watchdog (std::chrono::seconds limitIn, const char* lastBlockPathIn)
        : limit (limitIn), lastBlockPath (lastBlockPathIn != nullptr ? lastBlockPathIn : "")
    {
        thread = std::thread ([this] { watch(); });
    }

    ~Watchdog()
    {
        stop = true;
        thread.join();
    }

    void startBlock (long round)
    {
        startedAt = Clock::now().time_since_epoch().count();
        currentRound = round;
    }

    void endBlock() { currentRound = -1; }

private:
    using Clock = std::chrono::steady_clock;

    void watch()
    {
        while (! stop)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            const long round = currentRound;
            if (round < 0 || Clock::now() - Clock::time_point (Clock::duration (startedAt.load())) < limit)
                continue;
            std::cerr << "[ fuzz     ] block " << round << " has been restoring for more than " << limit.count() << " s"
                      << (lastBlockPath.empty() ? "" : "; it is in " + lastBlockPath) << std::endl;
            std::abort();
        }
    }

    const std::chrono::seconds limit;
    const std::string lastBlockPath;
    std::atomic<long> currentRound { -1 };
    std::atomic<Clock::rep> startedAt { 0 };
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** A plug-in instance whose settings all differ from the defaults that matter here. */
std::unique_ptr<juce::AudioPluginInstance> movedInstance()
{
    auto instance = HostedBundles::loadVst3 (44100, 256);
    if (instance == nullptr)
        return nullptr;
    auto& params = instance->getParameters();
    params[0]->setValueNotifyingHost (1.0f);  // Instrument
    params[1]->setValueNotifyingHost (0.5f);  // 25 ms
    params[4 + 6]->setValueNotifyingHost (1.0f);  // F# on
    params[4 + 11]->setValueNotifyingHost (0.0f); // B off
    return instance;
}
} // namespace

TEST (Vst3StateTrailer, ATrailerThatDoesNotFitIsIgnoredAndTheStateStillRestores)
{
    auto source = movedInstance();
    ASSERT_NE (source, nullptr);
    const auto saved = bytesOf (componentState (*source));
    ASSERT_GT (saved.size(), trailerOverhead);
    ASSERT_EQ (std::memcmp (saved.data() + saved.size() - markerSize, privateMarker, markerSize), 0) << "the client's trailer";
    const auto state = withoutTrailer (saved);
    const juce::uint64 fits = state.size(); // the most private data a block of the state plus the trailer can hold

    struct Case
    {
        const char* what;
        bool withState;
        juce::uint64 privateSize;
        bool restores;
    };
    const Case cases[] = {
        { "the largest size", true, ~juce::uint64 (0), true },
        { "2^63", true, juce::uint64 (1) << 63, true },
        { "the size of the whole block", true, fits + trailerOverhead, true },
        { "one byte more than the block holds", true, fits + 1, true },
        { "eight bytes more, where the leading zero would have been", true, fits + 8, true },
        { "a trailer and nothing else", false, 0, false },
        // The size fits: the whole state is taken as private data, so nothing reaches the plug-in.
        { "exactly as much as the block holds", true, fits, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<juce::uint8> crafted;
        if (c.withState)
            crafted = state;
        const juce::uint64 zero = 0, size = juce::ByteOrder::swapIfBigEndian (c.privateSize);
        const auto* zeroBytes = reinterpret_cast<const juce::uint8*> (&zero);
        const auto* sizeBytes = reinterpret_cast<const juce::uint8*> (&size);
        if (c.withState)
            crafted.insert (crafted.end(), zeroBytes, zeroBytes + sizeof (zero));
        crafted.insert (crafted.end(), sizeBytes, sizeBytes + sizeof (size));
        crafted.insert (crafted.end(), privateMarker, privateMarker + markerSize);

        auto target = HostedBundles::loadVst3 (44100, 256);
        ASSERT_NE (target, nullptr);
        const auto before = parameterValues (*target);
        restoreComponentState (*target, crafted);
        EXPECT_EQ (parameterValues (*target), c.restores ? parameterValues (*source) : before);
    }
}

TEST (Vst3StateTrailer, BypassComesBackAndDamagedPrivateDataIsPassedOverAtOnce)
{
    auto source = movedInstance();
    ASSERT_NE (source, nullptr);
    auto* sourceBypass = source->getBypassParameter();
    ASSERT_NE (sourceBypass, nullptr) << "the host's bypass switch";
    sourceBypass->setValueNotifyingHost (1.0f);
    const auto saved = bytesOf (componentState (*source));

    auto restored = HostedBundles::loadVst3 (44100, 256);
    ASSERT_NE (restored, nullptr);
    restoreComponentState (*restored, saved);
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f) << "the bypass lives in the plug-in's own state";
    EXPECT_EQ (parameterValues (*restored), parameterValues (*source));

    // Private data that fits but claims 2^31 - 1 properties: the tree reader would walk them all.
    std::vector<juce::uint8> crafted = withoutTrailer (saved);
    const juce::uint8 privateData[] = { 'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a', 0,
                                        4, 0xff, 0xff, 0xff, 0x7f };
    const juce::uint64 zero = 0, size = juce::ByteOrder::swapIfBigEndian ((juce::uint64) sizeof (privateData));
    const auto* zeroBytes = reinterpret_cast<const juce::uint8*> (&zero);
    const auto* sizeBytes = reinterpret_cast<const juce::uint8*> (&size);
    crafted.insert (crafted.end(), zeroBytes, zeroBytes + 8);
    crafted.insert (crafted.end(), std::begin (privateData), std::end (privateData));
    crafted.insert (crafted.end(), sizeBytes, sizeBytes + 8);
    crafted.insert (crafted.end(), privateMarker, privateMarker + markerSize);

    auto target = HostedBundles::loadVst3 (44100, 256);
    ASSERT_NE (target, nullptr);
    const auto started = std::chrono::steady_clock::now();
    restoreComponentState (*target, crafted);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    EXPECT_LT (seconds, 1.0);
    EXPECT_EQ (parameterValues (*target), parameterValues (*source)) << "the state before the trailer restores";
    EXPECT_EQ (target->getBypassParameter()->getValue(), 1.0f) << "as the plug-in's own state says, whatever the trailer holds";
}

TEST (Vst3StateTrailer, AStateFromBeforeTheOwnBypassKeepsItsBypass)
{
    // An earlier version had no bypass of its own: its state holds no bypass record, and the
    // client kept the host's bypass in the private trailer as [int64 0][tree][int64 size][marker].
    auto source = movedInstance();
    ASSERT_NE (source, nullptr);
    const auto current = withoutTrailer (bytesOf (componentState (*source)));
    auto xml = juce::AudioProcessor::getXmlFromBinary (current.data(), (int) current.size());
    ASSERT_NE (xml, nullptr);
    auto* record = xml->getChildByAttribute ("id", "bypass");
    ASSERT_NE (record, nullptr) << "the plug-in keeps its own bypass";
    xml->removeChildElement (record, true);
    juce::MemoryBlock earlierBlock;
    juce::AudioProcessor::copyXmlToBinary (*xml, earlierBlock);
    const auto earlier = bytesOf (earlierBlock);

    const auto withTrailer = [&] (bool bypassed) {
        juce::ValueTree privateData ("JUCEPrivateData");
        privateData.setProperty ("Bypass", juce::var (bypassed), nullptr);
        juce::MemoryOutputStream tree;
        privateData.writeToStream (tree);
        juce::MemoryOutputStream out;
        out.write (earlier.data(), earlier.size());
        out.writeInt64 (0);
        out.write (tree.getData(), tree.getDataSize());
        out.writeInt64 ((juce::int64) tree.getDataSize());
        out.write (privateMarker, markerSize);
        return bytesOf (out.getMemoryBlock());
    };

    const struct
    {
        const char* what;
        std::vector<juce::uint8> state;
        float bypass;
    } cases[] = {
        { "saved bypassed", withTrailer (true), 1.0f },
        { "saved not bypassed", withTrailer (false), 0.0f },
        { "without a trailer", earlier, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto target = HostedBundles::loadVst3 (44100, 256);
        ASSERT_NE (target, nullptr);
        target->getBypassParameter()->setValueNotifyingHost (1.0f - c.bypass);
        restoreComponentState (*target, c.state);
        EXPECT_EQ (parameterValues (*target), parameterValues (*source));
        EXPECT_EQ (target->getBypassParameter()->getValue(), c.bypass);
    }
}

TEST (Vst3StateFuzz, DamagedStatesNeverCrashTheHost)
{
    // ./velor fuzz runs the long version: VELOR_FUZZ_BLOCKS blocks from VELOR_FUZZ_SEED, each
    // block written to VELOR_FUZZ_LAST_BLOCK before it is restored, so a crash leaves its cause.
    const auto* blocksSetting = std::getenv ("VELOR_FUZZ_BLOCKS");
    const auto* seedSetting = std::getenv ("VELOR_FUZZ_SEED");
    const auto* lastBlockSetting = std::getenv ("VELOR_FUZZ_LAST_BLOCK");
    const long blocks = blocksSetting != nullptr ? std::atol (blocksSetting) : 3000;
    const auto seed = seedSetting != nullptr ? (std::uint64_t) std::strtoull (seedSetting, nullptr, 10) : 20261214u;
    std::cout << "[ fuzz     ] " << blocks << " blocks from seed " << seed << std::endl;
    SCOPED_TRACE (testing::Message() << "seed " << seed);

    auto source = movedInstance();
    ASSERT_NE (source, nullptr);
    const auto original = bytesOf (componentState (*source));
    const auto expected = parameterValues (*source);

    auto target = HostedBundles::loadVst3 (44100, 256);
    ASSERT_NE (target, nullptr);
    target->prepareToPlay (44100, 256);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;

    Watchdog watchdog (std::chrono::seconds (10), lastBlockSetting);
    std::mt19937_64 random (seed);
    auto below = [&random] (size_t n) { return n == 0 ? size_t (0) : (size_t) (random() % n); };

    // Sizes around the edges the trailer's reader has to get right.
    auto interestingSize = [&] (size_t blockSize) -> juce::uint64 {
        const juce::uint64 n = blockSize;
        const juce::uint64 values[] = { 0, 1, n - trailerOverhead, n - trailerOverhead + 1, n - markerSize - 8, n, n + 1,
                                        0x7fffffff, 0x80000000, juce::uint64 (1) << 63, ~juce::uint64 (0), random() };
        return values[below (std::size (values))];
    };

    double slowestMs = 0.0;
    long slowestBlock = -1;
    for (long round = 0; round < blocks; ++round)
    {
        auto bytes = original;
        const int edits = 1 + (int) below (4);
        for (int e = 0; e < edits; ++e)
        {
            const size_t n = bytes.size();
            switch (below (9))
            {
                case 0: // a bit anywhere
                    if (n > 0)
                        bytes[below (n)] ^= (juce::uint8) (1u << below (8));
                    break;
                case 1: // a byte anywhere
                    if (n > 0)
                        bytes[below (n)] = (juce::uint8) random();
                    break;
                case 2: // a byte of the trailer or just before it
                    if (n > 0)
                        bytes[n - 1 - below (std::min<size_t> (n, 96))] = (juce::uint8) random();
                    break;
                case 3: // the trailer's size field
                    if (n >= markerSize + 8)
                    {
                        const auto size = juce::ByteOrder::swapIfBigEndian (interestingSize (n));
                        std::memcpy (bytes.data() + n - markerSize - 8, &size, 8);
                    }
                    break;
                case 4: // the state's own length field
                    if (n >= 8)
                    {
                        const juce::uint32 lengths[] = { 0, 1, (juce::uint32) n - 8, (juce::uint32) n, 0x7fffffff, 0x80000000, 0xffffffff, (juce::uint32) random() };
                        const auto length = juce::ByteOrder::swapIfBigEndian (lengths[below (std::size (lengths))]);
                        std::memcpy (bytes.data() + 4, &length, 4);
                    }
                    break;
                case 5: // cut short
                    bytes.resize (below (n + 1));
                    break;
                case 6: // junk after the end
                    for (size_t i = 1 + below (64); i > 0; --i)
                        bytes.push_back ((juce::uint8) random());
                    break;
                case 7: // a new trailer after whatever is there
                {
                    const auto size = juce::ByteOrder::swapIfBigEndian (interestingSize (n + 8 + markerSize));
                    const auto* sizeBytes = reinterpret_cast<const juce::uint8*> (&size);
                    bytes.insert (bytes.end(), sizeBytes, sizeBytes + 8);
                    bytes.insert (bytes.end(), privateMarker, privateMarker + markerSize);
                    break;
                }
                default: // a run removed or repeated
                    if (n > 0)
                    {
                        const size_t from = below (n), length = 1 + below (std::min<size_t> (n - from, 32));
                        if (random() % 2 == 0)
                            bytes.erase (bytes.begin() + (std::ptrdiff_t) from, bytes.begin() + (std::ptrdiff_t) (from + length));
                        else
                            bytes.insert (bytes.begin() + (std::ptrdiff_t) from, bytes.begin() + (std::ptrdiff_t) from,
                                          bytes.begin() + (std::ptrdiff_t) (from + length));
                    }
                    break;
            }
        }

        if (lastBlockSetting != nullptr)
            juce::File (lastBlockSetting).replaceWithData (bytes.data(), bytes.size());

        const auto started = std::chrono::steady_clock::now();
        watchdog.startBlock (round);
        restoreComponentState (*target, bytes);
        watchdog.endBlock();
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        if (ms > slowestMs)
        {
            slowestMs = ms;
            slowestBlock = round;
        }

        if (round % 64 == 0)
        {
            audio.clear();
            audio.setSample (0, 0, 0.5f);
            target->processBlock (audio, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (audio.getSample (ch, i))) << "after block " << round;
        }
        if ((round + 1) % 20000 == 0)
            std::cout << "[ fuzz     ] " << round + 1 << " blocks" << std::endl;
    }
    std::cout << "[ fuzz     ] slowest restore " << slowestMs << " ms (block " << slowestBlock << ")" << std::endl;
    EXPECT_LT (slowestMs, 2000.0) << "block " << slowestBlock << " kept the host waiting";

    // The instance is still sound: the undamaged state restores every setting.
    restoreComponentState (*target, original);
    EXPECT_EQ (parameterValues (*target), expected);
}
