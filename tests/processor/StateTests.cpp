/*
 * Tests how the processor saves and restores its state: round trips, the block layout, migration
 * of older records, and refusal of damaged or hostile blocks. The helpers in the anonymous
 * namespace read the controls listed in parameterIds and the window width into a Snapshot. They
 * save and restore through getStateInformation and setStateInformation, and build blocks either
 * through the framework's XML-to-binary call or by hand with rawBlock, so that header fields can
 * be wrong on purpose. Most rejection tests share one pattern: moveEverything, take a snapshot,
 * restore a bad block, and expect the snapshot to be unchanged. Helper threads with a small stack
 * or a deadline turn stack overflows and hangs into visible failures.
 */
#include "ProcessorHarness.h"
#include "SavedState.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <pthread.h>
#include <random>

namespace
{
// The order matters. The first 17 ids are the controls of the earliest release, and the seven
// after them follow release order: the earlier-releases test drops records from the end of this
// list and indexes laterDefaults by position minus 17. The 24 ids also match the child count
// checked after a round trip.
const char* const parameterIds[] = { "voiceType", "retuneMs", "key", "scale", "note0", "note1", "note2", "note3",
                                      "note4", "note5", "note6", "note7", "note8", "note9", "note10", "note11", "bypass",
                                      "referencePitch", "noteHold", "correctionAmount", "humanize", "midiNotes",
                                      "formant", "formantShift" };

// Holds the values in parameterIds order plus the window width, so one equality covers the whole
// visible state.
struct Snapshot
{
    std::vector<float> values;
    int windowWidth = 0;

    bool operator== (const Snapshot& other) const { return values == other.values && windowWidth == other.windowWidth; }
};

// Sits in the same namespace as Snapshot, so gtest finds it by argument-dependent lookup and a
// failed comparison prints the values instead of raw bytes.
void PrintTo (const Snapshot& s, std::ostream* os)
{
    for (auto v : s.values)
        *os << v << " ";
    *os << "window width " << s.windowWidth;
}

Snapshot snapshot (RetunerProcessor& processor)
{
    Snapshot s;
    for (auto* id : parameterIds)
        s.values.push_back (getParameter (processor, id));
    s.windowWidth = processor.getWindowWidth();
    return s;
}

juce::MemoryBlock save (RetunerProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (RetunerProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** A saved block holding the given XML text, in the framework's binary form. */
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    // If the text does not parse, the block stays empty, and an empty block is itself one of the
    // unreadable cases.
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Writes the magic and length as four-byte integers followed by the text with no trailing zero.
// Because length is independent of text.size(), callers can build headers that are short, negative
// or larger than the data.
juce::MemoryBlock rawBlock (juce::uint32 magic, juce::int32 length, const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (length);
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}

// Moves the controls, the note switches and the window width away from a fresh instance, so a
// restore that resets or alters any of them shows up in a snapshot.
void moveEverything (RetunerProcessor& processor)
{
    setParameter (processor, "voiceType", 3);
    setParameter (processor, "retuneMs", 42.3f);
    setParameter (processor, "key", 6);
    setParameter (processor, "scale", 1);
    setSwitches (processor, notes ({ 1, 3, 10 }));
    setParameter (processor, "bypass", 1.0f);
    setParameter (processor, "referencePitch", 443.7f);
    setParameter (processor, "noteHold", 25.5f);
    setParameter (processor, "correctionAmount", 60.0f);
    setParameter (processor, "humanize", 12.3f);
    setParameter (processor, "midiNotes", 2.0f);
    setParameter (processor, "formant", 1.0f);
    setParameter (processor, "formantShift", -4.2f);
    processor.setWindowWidth (1234);
}
} // namespace

TEST (SavedState, RoundTripGivesBackEveryValueAndTheSameBytes)
{
    RetunerProcessor source;
    moveEverything (source);
    const auto before = snapshot (source);
    const auto block = save (source);

    // Into a fresh instance, and into one whose parameters were moved elsewhere.
    RetunerProcessor fresh, moved;
    setParameter (moved, "voiceType", 0);
    setParameter (moved, "retuneMs", 99.9f);
    setParameter (moved, "key", 11);
    // 0xfff has twelve bits set, one per note id, which is the opposite of the three switches the
    // source state holds.
    setSwitches (moved, 0xfff);
    // The fresh target shows a restore sets values, and the moved target shows it overwrites them.
    // Comparing bytes after a second save proves the restore adds nothing that a later save would
    // write.
    for (auto* target : { &fresh, &moved })
    {
        restore (*target, block);
        EXPECT_EQ (snapshot (*target), before);
        EXPECT_EQ (save (*target), block) << "save -> restore -> save gives the same bytes";
        EXPECT_EQ (target->valueTreeState.state.getNumChildren(), 24) << "no element is added";
    }
    EXPECT_EQ (before.windowWidth, 1234);
}

// Expected layout: four bytes of magic, four bytes of text length, the text, then one zero byte.
// For a 109-byte block the length field reads 100, the text occupies bytes 8 to 107, and byte 108
// is zero.
TEST (SavedState, BlockLayoutIsMagicLengthTextAndZero)
{
    RetunerProcessor processor;
    const auto block = save (processor);
    const auto* bytes = static_cast<const char*> (block.getData());
    // More than 9 bytes means the header, the trailing zero and at least one text byte are
    // present, so the reads below stay inside the block.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_TRUE (juce::String (bytes + 8).contains ("<RetunerState"));
}

TEST (SavedState, OldThreeWayRetuneChoiceMigrates)
{
    // The old choice of 0, 1 or 2 maps to 0, 5 or 25 ms. The stored value is rounded with halves
    // going to even, so 0.5 gives 0, 1.5 and 2.5 give 2, and 0.51 gives 1. Values above 2 behave
    // as 2, while negative, missing or non-numeric values behave as 0.
    const struct { const char* valueAttribute; double expectedMs; } cases[] = {
        { "value=\"0\"", 0.0 }, { "", 0.0 }, { "value=\"0.5\"", 0.0 }, { "value=\"-3\"", 0.0 },
        { "value=\"1\"", 5.0 }, { "value=\"1.5\"", 25.0 }, { "value=\"2\"", 25.0 }, { "value=\"2.5\"", 25.0 },
        { "value=\"7\"", 25.0 }, { "value=\"lots\"", 0.0 }, { "value=\"0.49\"", 0.0 }, { "value=\"0.51\"", 5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.valueAttribute);
        RetunerProcessor processor;
        // Starting at 60 rather than the default means a migration that left retuneMs untouched
        // fails instead of passing by coincidence.
        setParameter (processor, "retuneMs", 60.0f);
        restore (processor, blockFromXml (juce::String ("<RetunerState><PARAM id=\"effectType\" ") + c.valueAttribute
                                          + "/><PARAM id=\"key\" value=\"3\"/></RetunerState>"));
        EXPECT_EQ (getParameter (processor, "retuneMs"), (float) c.expectedMs);
        EXPECT_EQ (getParameter (processor, "key"), 3.0f);

        // Saving afterwards keeps the old record next to the new one.
        const auto saved = save (processor);
        // getXmlFromBinary gives null when the layout is not recognised, so the ASSERT stops the
        // case before the pointer is used.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_NE (xml->getChildByAttribute ("id", "effectType"), nullptr);
        EXPECT_NE (xml->getChildByAttribute ("id", "retuneMs"), nullptr);
    }

    // Halves go to the even neighbour whatever rounding mode a host leaves on the thread that
    // restores (the framework's own arithmetic does follow the mode, so only the migration runs
    // under it here).
    const struct { int mode; const char* name; } roundingModes[] = {
        { FE_TONEAREST, "to nearest" }, { FE_UPWARD, "upward" }, { FE_DOWNWARD, "downward" }, { FE_TOWARDZERO, "toward zero" },
    };
    const struct { double stored, expectedMs; } halves[] = { { 0.5, 0.0 }, { 1.5, 25.0 }, { 2.5, 25.0 }, { -0.5, 0.0 }, { 1.0, 5.0 } };
    // The original mode is put back right after the migration call, so gtest and the framework
    // code never run under a changed mode.
    const int modeBefore = std::fegetround();
    for (const auto& rounding : roundingModes)
        for (const auto& h : halves)
        {
            SCOPED_TRACE (testing::Message() << h.stored << ", rounding " << rounding.name);
            juce::XmlElement root ("RetunerState");
            root.createNewChildElement ("PARAM")->setAttribute ("id", "effectType");
            // Written as a double attribute so that -0.5 and the exact halves reach the migration
            // unchanged; -0.5 rounds to zero and gives 0 ms.
            root.getChildElement (0)->setAttribute ("value", h.stored);
            std::fesetround (rounding.mode);
            SavedState::migrateEffectType (root);
            std::fesetround (modeBefore);
            const auto* migrated = root.getChildByAttribute ("id", "retuneMs");
            ASSERT_NE (migrated, nullptr);
            EXPECT_EQ (migrated->getDoubleAttribute ("value"), h.expectedMs);
        }
}

TEST (SavedState, StatesFromBeforeTheBypassRestoreNotBypassed)
{
    // A restore keeps the current value of a parameter the state does not mention: an earlier
    // version's state must not leave a bypassed instance bypassed.
    const auto earlier = blockFromXml ("<RetunerState><PARAM id=\"key\" value=\"4\"/></RetunerState>");
    const auto bypassed = blockFromXml ("<RetunerState><PARAM id=\"key\" value=\"4\"/><PARAM id=\"bypass\" value=\"1\"/></RetunerState>");
    for (float before : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (before);
        RetunerProcessor processor;
        setParameter (processor, "bypass", before);
        restore (processor, earlier);
        EXPECT_EQ (getParameter (processor, "key"), 4.0f);
        EXPECT_EQ (getParameter (processor, "bypass"), 0.0f);
        // Also checks the bypass parameter the host sees, with the same 0.5 threshold a host would
        // use for on or off.
        EXPECT_FALSE (processor.getBypassParameter()->getValue() >= 0.5f);

        restore (processor, bypassed);
        // A state that does carry a bypass record does restore it, so the reset applies only when
        // the record is absent.
        EXPECT_EQ (processor.getBypassParameter()->getValue(), 1.0f);
    }
}

TEST (SavedState, StatesFromEarlierReleasesRestoreTheLaterControlsAtTheirDefaults)
{
    // Projects saved by earlier releases: the sixteen and the bypass, then also the expression
    // controls. Whatever the later controls were set to before the restore, they come back at
    // the values that leave the sound as it was; the earlier records restore unchanged.
    const struct
    {
        const char* release;
        size_t numRecords;
    } releases[] = { { "before the expression controls", 17 }, { "before the shifting method", 22 } };
    // These pair with ids 17 to 23 in order: referencePitch 440, noteHold 0, correctionAmount 100,
    // and 0 for the remaining four.
    const float laterDefaults[] = { 440.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    constexpr size_t numIds = std::size (parameterIds);
    // Ties the table size to the id list: 24 ids are 17 original controls plus 7 later ones.
    static_assert (numIds == 17 + std::size (laterDefaults));

    for (const auto& r : releases)
    {
        SCOPED_TRACE (r.release);
        RetunerProcessor earlierRelease;
        moveEverything (earlierRelease);
        // copyState gives the same tree shape that a save writes. Removing the records from index
        // numRecords to the end makes the state an older release would have produced.
        auto xml = earlierRelease.valueTreeState.copyState().createXml();
        for (size_t i = r.numRecords; i < numIds; ++i)
            xml->removeChildElement (xml->getChildByAttribute ("id", parameterIds[i]), true);
        ASSERT_EQ (xml->getNumChildElements(), (int) r.numRecords);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

        RetunerProcessor processor;
        moveEverything (processor);
        // moveEverything set voiceType to 3, and so did the source, so it is moved to 0 here to
        // make its restored value observable.
        setParameter (processor, "voiceType", 0);
        restore (processor, block);
        for (size_t i = 0; i < numIds; ++i)
        {
            // Example for the 17-record release: at i = 17 (referencePitch) the expected value is
            // laterDefaults[0] = 440, even though moveEverything had set 443.7 on both instances.
            const float expected = i < r.numRecords ? getParameter (earlierRelease, parameterIds[i]) : laterDefaults[i - 17];
            EXPECT_EQ (getParameter (processor, parameterIds[i]), expected) << parameterIds[i];
        }
    }

    // A record spelled in another case is no record of the control.
    RetunerProcessor processor;
    // Ids are matched with exact case, so neither 470 nor 1 is applied and both controls stay at
    // their defaults.
    restore (processor, blockFromXml ("<RetunerState><PARAM id=\"REFERENCEPITCH\" value=\"470\"/>"
                                      "<PARAM id=\"Formant\" value=\"1\"/></RetunerState>"));
    EXPECT_EQ (getParameter (processor, "referencePitch"), 440.0f);
    EXPECT_EQ (getParameter (processor, "formant"), 0.0f);
}

TEST (SavedState, RetuneRecordWinsOverTheOldChoice)
{
    RetunerProcessor processor;
    restore (processor, blockFromXml ("<RetunerState><PARAM id=\"effectType\" value=\"2\"/>"
                                      "<PARAM id=\"retuneMs\" value=\"12.5\"/></RetunerState>"));
    // With both records present, effectType 2 would have given 25 ms, so 12.5 shows the newer
    // record is the one used.
    EXPECT_FLOAT_EQ (getParameter (processor, "retuneMs"), 12.5f);
}

TEST (SavedState, UnreadableBlocksChangeNothing)
{
    const std::string goodXml = "<RetunerState><PARAM id=\"key\" value=\"5\"/></RetunerState>";
    const juce::MemoryBlock blocks[] = {
        {},
        rawBlock (0x21324356, 4, ""),                                      // header only
        rawBlock (0x12345678, (int) goodXml.size(), goodXml),             // wrong magic number
        rawBlock (0x21324356, 0, goodXml),                                // zero length
        rawBlock (0x21324356, -5, goodXml),                               // negative length
        rawBlock (0x21324356, 20, goodXml),                               // truncated text
        rawBlock (0x21324356, 1 << 30, goodXml.substr (0, 30)),           // length beyond the block
        blockFromXml ("<OtherPlugin><PARAM id=\"key\" value=\"5\"/></OtherPlugin>"),
        blockFromXml ("<retunerstate><PARAM id=\"key\" value=\"5\"/></retunerstate>"),     // the tag is compared exactly
        blockFromXml ("<RETUNERSTATE><PARAM id=\"key\" value=\"5\"/></RETUNERSTATE>"),
        rawBlock (0x21324356, 12, "not xml at all"),
        rawBlock (0x21324356, 6, "\xf0\x9f\x98\xff\xfe\xf0"),             // malformed UTF-8 at the end
    };

    for (size_t i = 0; i < std::size (blocks); ++i)
    {
        // The blocks carry no labels, so the index identifies the failing case.
        SCOPED_TRACE (i);
        RetunerProcessor processor;
        moveEverything (processor);
        const auto before = snapshot (processor);
        restore (processor, blocks[i]);
        EXPECT_EQ (snapshot (processor), before);
    }

    RetunerProcessor processor;
    moveEverything (processor);
    const auto before = snapshot (processor);
    // A null pointer with a nonzero size must also be refused without reading.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (snapshot (processor), before);
}

TEST (SavedState, BadRecordsAreClampedNotFatal)
{
    RetunerProcessor processor;
    restore (processor, blockFromXml ("<RetunerState uiWidth=\"900\">"
                                      "<PARAM id=\"voiceType\" value=\"99\"/>"
                                      "<PARAM id=\"retuneMs\" value=\"-40\"/>"
                                      "<PARAM id=\"key\" value=\"fast\"/>"
                                      "<PARAM id=\"scale\"/>"
                                      "<PARAM id=\"note3\" value=\"1e300\"/>"
                                      "<PARAM id=\"unknown\" value=\"1\"/>"
                                      "</RetunerState>"));
    // Out-of-range and unreadable values do not refuse the whole state. Here voiceType 99 ends at
    // 3, -40 ms ends at 0, "fast" reads as 0, 1e300 ends at 1, and the unknown id is ignored.
    EXPECT_EQ (getParameter (processor, "voiceType"), 3.0f);
    EXPECT_EQ (getParameter (processor, "retuneMs"), 0.0f);
    EXPECT_EQ (getParameter (processor, "key"), 0.0f);
    EXPECT_EQ (getParameter (processor, "note3"), 1.0f);
    // The root's uiWidth attribute sets the window width without becoming a property of the
    // parameter tree.
    EXPECT_EQ (processor.getWindowWidth(), 900);
    EXPECT_FALSE (processor.valueTreeState.state.hasProperty ("uiWidth")) << "kept apart from the parameter tree";

    // Processing a block after the restore shows the clamped values leave the processor usable.
    prepare (processor, 48000, 32);
    runSilentBlock (processor, 32);
}

namespace
{
// The result nests depth levels of <a> inside the root element, so the total depth is depth + 1.
std::string nestedXml (int depth)
{
    std::string text ("<RetunerState>");
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</RetunerState>";
}

/** Runs work on a thread with a 1 MiB stack, the size some hosts give their worker threads. */
void runOnSmallStack (std::function<void()> work)
{
    // One mebibyte of stack is small enough that deep recursion in the parser overflows and
    // crashes the test, rather than passing on a large default stack.
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, 1 << 20);
    pthread_t thread;
    auto entry = [] (void* arg) -> void* { (*static_cast<std::function<void()>*> (arg))(); return nullptr; };
    // work is passed by address; it stays alive because the join below waits for the thread to
    // finish.
    ASSERT_EQ (pthread_create (&thread, &attributes, entry, &work), 0);
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
}
/** Runs work on its own thread and ends the whole test program if it has not finished within
    the given number of seconds: a hang must show as a failure, not stall the test run. */
void runWithDeadline (int seconds, std::function<void()> work)
{
    pthread_t thread;
    // Uses the default stack size; only the running time is bounded here.
    auto entry = [] (void* arg) -> void* { (*static_cast<std::function<void()>*> (arg))(); return nullptr; };
    ASSERT_EQ (pthread_create (&thread, nullptr, entry, &work), 0);
    timespec deadline {};
    // pthread_timedjoin_np takes an absolute time on the realtime clock, so the deadline is now
    // plus seconds.
    clock_gettime (CLOCK_REALTIME, &deadline);
    deadline.tv_sec += seconds;
    if (pthread_timedjoin_np (thread, nullptr, &deadline) != 0)
    {
        std::fprintf (stderr, "still running after %d s: the test hangs\n", seconds);
        // Returning while the thread still runs would destroy work under it, so the process ends
        // at once; stderr is unbuffered, so the message still appears.
        std::_Exit (1);
    }
}
} // namespace

TEST (SavedState, DeeplyNestedStateIsRefusedBeforeParsing)
{
    RetunerProcessor processor;
    moveEverything (processor);
    const auto before = snapshot (processor);

    // Tens of thousands of levels would overflow a small stack inside the recursive parser.
    for (int depth : { 5000, 50000 })
    {
        const auto text = nestedXml (depth);
        const auto block = rawBlock (0x21324356, (int) text.size(), text);
        runOnSmallStack ([&] { restore (processor, block); });
        EXPECT_EQ (snapshot (processor), before) << depth;
    }

    // Quotes and comments cannot hide nesting from the check.
    const struct { const char* xml; bool within; } cases[] = {
        { "<a><b/><c x='>'/></a>", true },
        { "<a x=\"/>\"><a x=\"/>\"><a x=\"/>\"><a x=\"/>\"></a></a></a></a>", false },
        { "<!-- <a><a><a><a> --><a></a>", true },
        { "<a><![CDATA[<a><a><a><a>]]></a>", true },
        { "<?xml version='1.0'?><a><a><a></a></a></a>", true },
        { "<a><a><a><a></a></a></a></a>", false },
        { "<!DOCTYPE a><a></a>", false },
        { "<a><!-- <!DOCTYPE a [ <!ENTITY b 'c'> ]> --></a>", true },
    };
    // With a limit of 3, four nested levels are refused. "/>" inside a quoted attribute does not
    // close an element, and markup inside comments, CDATA or the XML declaration is not counted.
    // Any document type is refused whatever its depth, unless it sits inside a comment.
    for (const auto& c : cases)
        EXPECT_EQ (SavedState::isSafeToParse (c.xml, std::strlen (c.xml), 3), c.within) << c.xml;

    // A normal state is far inside the bound.
    const auto saved = save (processor);
    // The text starts after the 8 header bytes and excludes the trailing zero, hence size minus 9.
    const auto* text = static_cast<const char*> (saved.getData()) + 8;
    EXPECT_TRUE (SavedState::isSafeToParse (text, saved.getSize() - 9, 3));
}

TEST (SavedState, DeclarationsAreRefusedBeforeParsing)
{
    // The framework's parser expands entities declared in a document type itself: without limit
    // when one refers to itself, and into elements when its value is markup. A state never
    // declares anything, so any declaration refuses the block.
    std::string deepMarkup;
    for (int i = 0; i < 20000; ++i)
        deepMarkup += "<a>";
    for (int i = 0; i < 20000; ++i)
        deepMarkup += "</a>";

    // l0 is 10 characters, and each later entity repeats the one before it ten times, so l9 would
    // expand to 10^10 characters.
    std::string laughs = "<!ENTITY l0 \"laughlaugh\">";
    for (int i = 1; i < 10; ++i)
    {
        laughs += "<!ENTITY l" + std::to_string (i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + std::to_string (i - 1) + ";";
        laughs += "\">";
    }

    const std::string params = "<PARAM id=\"key\" value=\"5\"/>";
    const struct { const char* label; std::string xml; } cases[] = {
        { "self-reference in an attribute",
          "<!DOCTYPE RetunerState [<!ENTITY a \"x&a;\">]><RetunerState uiWidth=\"&a;\">" + params + "</RetunerState>" },
        { "self-reference in content",
          "<!DOCTYPE RetunerState [<!ENTITY a \"x&a;\">]><RetunerState>&a;" + params + "</RetunerState>" },
        { "an entity of 20 000 nested elements",
          "<!DOCTYPE RetunerState [<!ENTITY e \"" + deepMarkup + "\">]><RetunerState>" + params + "&e;</RetunerState>" },
        { "nested expansion of exponential size",
          "<!DOCTYPE RetunerState [" + laughs + "]><RetunerState uiWidth=\"&l9;\">" + params + "</RetunerState>" },
        { "a document type without entities",
          "<?xml version=\"1.0\"?><!DOCTYPE RetunerState><RetunerState>" + params + "</RetunerState>" },
        { "an entity declaration in content",
          "<RetunerState>" + params + "<!ENTITY a \"x\"></RetunerState>" },
    };

    RetunerProcessor processor;
    moveEverything (processor);
    const auto before = snapshot (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto block = rawBlock (0x21324356, (int) c.xml.size(), c.xml);
        // The small stack makes deep expansion crash the test instead of being absorbed by a large
        // default stack.
        runOnSmallStack ([&] { restore (processor, block); });
        EXPECT_EQ (snapshot (processor), before);
    }
}

TEST (SavedState, MalformedTextIsRefusedBeforeParsing)
{
    // The framework's text decoder steps over bytes that a broken multi-byte sequence claims, and
    // its XML reader can then loop for ever inside an unterminated attribute: a damaged project
    // would hang the host while it loads. This block came out of the state fuzz that way.
    juce::MemoryBlock fuzzed;
    fuzzed.loadFromHexString ("3c3f786d6c2076657273696f6e3d22312e302220656e636f64696e673d225554462d38223f3e20"
                              "3c526574756e657253746174653e3c504152414d2069643d226b6502f6dcbef0372d7d894b660b"
                              "9f67b23c1ebba6593dc6789219");

    const std::string params = "<PARAM id=\"key\" value=\"5\"/>";
    const struct { const char* label; std::string text; int declaredLength; } cases[] = {
        { "the fuzzed block", std::string (static_cast<const char*> (fuzzed.getData()), fuzzed.getSize()), 572 },
        { "a lead byte without its continuation", "<RetunerState>" + params + "<a x=\"\xf0\x37\"/></RetunerState>", 0 },
        { "a stray continuation byte", "<RetunerState>\x92" + params + "</RetunerState>", 0 },
    };

    RetunerProcessor processor;
    moveEverything (processor);
    const auto before = snapshot (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A declaredLength of 0 means the header uses the actual text size.
        const auto block = rawBlock (0x21324356, c.declaredLength > 0 ? c.declaredLength : (int) c.text.size(), c.text);
        // Ten seconds is far above a normal restore, so hitting the deadline means a hang rather
        // than slowness.
        runWithDeadline (10, [&] { restore (processor, block); });
        EXPECT_EQ (snapshot (processor), before);
    }
}

TEST (SavedState, MutatedBlocksNeverCrash)
{
    RetunerProcessor source;
    moveEverything (source);
    const auto original = save (source);

    RetunerProcessor target;
    prepare (target, 44100, 64);
    // A fixed seed makes every run try the same 3000 mutations, so a failing round can be replayed
    // from its trace number.
    std::mt19937 random (20261213);
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block (original);
        auto* bytes = static_cast<unsigned char*> (block.getData());
        // Each round applies between 1 and 8 edits to a fresh copy of a valid block.
        const int edits = 1 + (int) (random() % 8);
        for (int e = 0; e < edits; ++e)
        {
            switch (random() % 4)
            {
                case 0: bytes[random() % block.getSize()] = (unsigned char) random(); break;
                case 1: bytes[random() % block.getSize()] ^= (unsigned char) (1u << (random() % 8)); break;
                // The new size lies between 1 and the current size, so the block only shrinks and
                // never reaches zero, which keeps the modulo in later edits defined. The data
                // pointer is refreshed because resizing may move the data.
                case 2: block.setSize (1 + random() % block.getSize()); bytes = static_cast<unsigned char*> (block.getData()); break;
                // Writes one of the 16 characters in the literal, all of them significant to XML
                // or to number parsing, to break the structure more often than random bytes would.
                default: bytes[random() % block.getSize()] = (unsigned char) "<>/\"= 0123456789"[random() % 16]; break;
            }
        }
        SCOPED_TRACE (round);
        restore (target, block);
        // Processing after each restore shows that whatever values the damaged block left behind
        // do not crash the audio path.
        runSilentBlock (target, 16);
    }
}
