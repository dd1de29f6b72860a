/*
 * Checks the plug-in's parameter list against a fixed table, then checks how parameters show and
 * read text and how raw host values become what the engine gets. Row i of parameterTable holds
 * what the first test expects of processor.getParameters()[i]. notesOf turns a twelve-flag mask
 * from Parameters::scaleNoteMask into a spaced string of note names so whole scales compare as
 * text. Each test builds its own RetunerProcessor or calls the Parameters free functions directly,
 * so no state carries from one test to the next.
 */
#include "Parameters.h"
#include "RetunerProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One expected parameter. kind picks the JUCE class the test casts to, and numChoices is read only
// for "choice" rows.
struct ParameterRow
{
    const char* id;
    const char* name;
    const char* kind;
    // Range ends and default are in the parameter's own units; the test maps host values back with
    // convertFrom0to1 before comparing.
    float minValue, maxValue, defaultValue;
    int numChoices;
    // Rows that give no label expect an empty label from the parameter.
    const char* label = "";
};

// The sixteen parameters in host order, as hosts and saved projects know them, then the bypass
// switch where hosts found the framework's own before.
const ParameterRow parameterTable[] = {
    { "voiceType", "Voice Type", "choice", 0, 3, 1, 4 },
    { "retuneMs", "Retune Speed", "float", 0, 100, 0, 0, "ms" },
    { "key", "Key", "choice", 0, 11, 0, 12 },
    { "scale", "Scale", "choice", 0, 2, 0, 3 },
    { "note0", "note C", "bool", 0, 1, 1, 2 },
    { "note1", "note C#", "bool", 0, 1, 0, 2 },
    { "note2", "note D", "bool", 0, 1, 1, 2 },
    { "note3", "note D#", "bool", 0, 1, 0, 2 },
    { "note4", "note E", "bool", 0, 1, 1, 2 },
    { "note5", "note F", "bool", 0, 1, 1, 2 },
    { "note6", "note F#", "bool", 0, 1, 0, 2 },
    { "note7", "note G", "bool", 0, 1, 1, 2 },
    { "note8", "note G#", "bool", 0, 1, 0, 2 },
    { "note9", "note A", "bool", 0, 1, 1, 2 },
    { "note10", "note A#", "bool", 0, 1, 0, 2 },
    { "note11", "note B", "bool", 0, 1, 1, 2 },
    { "bypass", "Bypass", "bool", 0, 1, 0, 2 },
    // The expression controls, after the bypass.
    { "referencePitch", "Reference A4", "float", 400, 480, 440, 0, "Hz" },
    { "noteHold", "Note hold", "float", 0, 50, 0, 0, "cents" },
    { "correctionAmount", "Amount", "float", 0, 100, 100, 0, "%" },
    { "humanize", "Humanize", "float", 0, 100, 0, 0, "%" },
    { "midiNotes", "MIDI notes", "choice", 0, 2, 0, 3 },
    // The shifting method and the formant shift, after the expression controls.
    { "formant", "Formant", "choice", 0, 1, 0, 2 },
    { "formantShift", "Formant shift", "float", -12, 12, 0, 0, "semitones" },
};

// Adds the names of the set flags in ascending index order, joined by single spaces. A mask with
// flags 0, 2 and 4 set gives "C D E"; an all-false mask gives an empty string.
juce::String notesOf (const std::array<bool, 12>& mask)
{
    juce::StringArray names;
    for (int i = 0; i < 12; ++i)
        if (mask[(size_t) i])
            names.add (Parameters::noteNames[(size_t) i]);
    return names.joinIntoString (" ");
}
} // namespace

TEST (Parameters, SixteenTheBypassAndTheExpressionControlsInHostOrderWithTheirRangesAndDefaults)
{
    RetunerProcessor processor;
    const auto& params = processor.getParameters();
    // The counts must match before the loop indexes the table, so a parameter added without a row,
    // or a row without a parameter, fails here instead of reading past the table.
    ASSERT_EQ (params.size(), (int) std::size (parameterTable));
    EXPECT_EQ (processor.getBypassParameter(), params[16]);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), row.id);
        // A limit of 100 characters is enough that each full name is compared.
        EXPECT_EQ (param->getName (100), row.name);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FLOAT_EQ (param->getNormalisableRange().start, row.minValue);
        EXPECT_FLOAT_EQ (param->getNormalisableRange().end, row.maxValue);
        // Both the declared default and the current value are checked, so a new processor must
        // start every parameter at its default.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getValue()), row.defaultValue);

        const juce::String kind (row.kind);
        // A choice parameter spans 0 to numChoices - 1 in real units; for example, key runs 0 to
        // 11 with 12 choices.
        if (kind == "choice")
            EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (param)->choices.size(), row.numChoices);
        else if (kind == "bool")
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr);
        else
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr);
        EXPECT_EQ (param->getLabel(), row.label);
    }
}

TEST (Parameters, ChoiceNamesAndTextConversions)
{
    RetunerProcessor processor;
    auto& tree = processor.valueTreeState;

    auto* voice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("voiceType"));
    EXPECT_EQ (voice->choices.joinIntoString ("|"), "Soprano|Alto/Tenor|Baritone/Bass|Instrument");
    auto* key = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("key"));
    EXPECT_EQ (key->choices.joinIntoString ("|"), "C|D flat|D|E flat|E|F|G flat|G|A flat|A|B flat|B");
    auto* scale = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("scale"));
    EXPECT_EQ (scale->choices.joinIntoString ("|"), "Major|Minor|Chromatic");
    // Key starts at 0, so its text is the first choice.
    EXPECT_EQ (key->getCurrentValueAsText(), "C");

    auto* note = tree.getParameter ("note1");
    EXPECT_EQ (note->getText (1.0f, 10), "On");
    EXPECT_EQ (note->getText (0.0f, 10), "Off");

    auto* retune = tree.getParameter ("retuneMs");
    // The length argument of 2 does not shorten the text: 100 ms still shows as "100.0".
    const struct { float ms; const char* text; } shown[] = { { 0.0f, "0.0" }, { 12.5f, "12.5" }, { 100.0f, "100.0" }, { 5.0f, "5.0" } };
    for (const auto& row : shown)
        EXPECT_EQ (retune->getText (retune->convertTo0to1 (row.ms), 2), row.text) << row.ms;

    // A unit suffix is ignored when reading. Text that is not a number, or empty text, reads as 0
    // ms.
    const struct { const char* text; float ms; } read[] = { { "12.5 ms", 12.5f }, { "7", 7.0f }, { "fast", 0.0f }, { "", 0.0f } };
    for (const auto& row : read)
        EXPECT_NEAR (retune->convertFrom0to1 (retune->getValueForText (row.text)), row.ms, 1e-4f) << row.text;

    // Half-way along the host's slider is 25 ms: 100 p^2.
    EXPECT_NEAR (retune->convertFrom0to1 (0.5f), 25.0f, 1e-4f);
    // The same square law holds at the low end: 100 × 0.1² = 1 ms.
    EXPECT_NEAR (retune->convertFrom0to1 (0.1f), 1.0f, 1e-4f);

    // The expression controls: linear, in steps of 0.1, shown with one decimal.
    auto* midiNotes = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("midiNotes"));
    EXPECT_EQ (midiNotes->choices.joinIntoString ("|"), "Off|Allowed|Exact");
    auto* formant = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("formant"));
    EXPECT_EQ (formant->choices.joinIntoString ("|"), "Shift|Preserve");
    // Values show rounded to one decimal (442.04 as "442.0", -3.46 as "-3.5"). Typed values beyond
    // the range clamp, so "80 cents" reads as the 50-cent maximum, and "none" reads as 0. halfWay
    // is the middle of a linear range, for example (400 + 480) / 2 = 440 Hz.
    const struct { const char* id; float value; const char* text; float halfWay; const char* typed; float read; } controls[] = {
        { "referencePitch", 442.04f, "442.0", 440.0f, "415.3 Hz", 415.3f },
        { "noteHold", 12.5f, "12.5", 25.0f, "80 cents", 50.0f },
        { "correctionAmount", 50.0f, "50.0", 50.0f, "33.3 %", 33.3f },
        { "humanize", 100.0f, "100.0", 50.0f, "none", 0.0f },
        { "formantShift", -3.46f, "-3.5", 0.0f, "+2.5 semitones", 2.5f },
    };
    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (c.id));
        EXPECT_EQ (param->getText (param->convertTo0to1 (c.value), 5), c.text);
        EXPECT_NEAR (param->convertFrom0to1 (param->getValueForText (c.typed)), c.read, 1e-3f);
        EXPECT_NEAR (param->convertFrom0to1 (0.5f), c.halfWay, 1e-3f);
    }
}

// Keys 0 to 11 each with scale 0, 1 and 2. The chromatic scale lights every note whatever the key.
TEST (Parameters, ScaleNoteMaskMatchesEveryKeyAndScale)
{
    // Row index is the key, first column scale 0, second column scale 1. For example, key 2 with
    // scale 0 gives C# D E F# G A B.
    const char* expected[12][2] = {
        { "C D E F G A B", "C D D# F G G# A#" },       { "C C# D# F F# G# A#", "C# D# E F# G# A B" },
        { "C# D E F# G A B", "C D E F G A A#" },       { "C D D# F G G# A#", "C# D# F F# G# A# B" },
        { "C# D# E F# G# A B", "C D E F# G A B" },     { "C D E F G A A#", "C C# D# F G G# A#" },
        { "C# D# F F# G# A# B", "C# D E F# G# A B" },  { "C D E F# G A B", "C D D# F G A A#" },
        { "C C# D# F G G# A#", "C# D# E F# G# A# B" }, { "C# D E F# G# A B", "C D E F G A B" },
        { "C D D# F G A A#", "C C# D# F F# G# A#" },   { "C# D# E F# G# A# B", "C# D E F# G A B" },
    };

    for (int key = 0; key < 12; ++key)
    {
        SCOPED_TRACE (Parameters::keyNames[(size_t) key]);
        EXPECT_EQ (notesOf (Parameters::scaleNoteMask (key, 0)), expected[key][0]);
        EXPECT_EQ (notesOf (Parameters::scaleNoteMask (key, 1)), expected[key][1]);
        EXPECT_EQ (notesOf (Parameters::scaleNoteMask (key, 2)), "C C# D D# E F F# G G# A A# B");
    }
}

// readChoice and retuneMsForEngine are free functions, so they are checked on raw floats without a
// processor.
TEST (Parameters, RawValuesReadAsTheEngineExpects)
{
    using Parameters::readChoice;
    using Parameters::retuneMsForEngine;

    // readChoice truncates toward the lower entry (2.9 gives 2) and clamps to 0..max. Huge values
    // clamp, and NaN gives 0.
    const struct { float raw; int max; int expected; } choices[] = {
        { 2.9f, 3, 2 }, { -0.7f, 3, 0 }, { 7.0f, 3, 3 }, { 1e30f, 11, 11 }, { -1e30f, 11, 0 }, { NAN, 2, 0 },
    };
    for (const auto& c : choices)
        EXPECT_EQ (readChoice (c.raw, c.max), c.expected) << c.raw;

    // The parameter's 0.1 steps leave 5 ms a float's width away from 5; the engine gets exactly 5.
    const struct { float raw; double expected; } retune[] = {
        { 0.004f, 0.0 }, { 4.995f, 5.0 }, { 5.005f, 5.0 }, { 24.992f, 25.0 }, { 5.1f, (double) 5.1f },
        { 0.5f, 0.5 }, { 150.0f, 100.0 }, { -3.0f, 0.0 }, { NAN, 0.0 },
    };
    for (const auto& c : retune)
        EXPECT_EQ (retuneMsForEngine (c.raw), c.expected) << c.raw;

    // The switch threshold is 0.5 inclusive, and NaN reads as off.
    EXPECT_TRUE (Parameters::switchIsOn (0.5f));
    EXPECT_FALSE (Parameters::switchIsOn (0.49f));
    EXPECT_FALSE (Parameters::switchIsOn (NAN));
}

// setValue on a stepped parameter stores the nearest step, not the written value.
TEST (Parameters, SwitchesAndChoicesReadOnlyTheirSteps)
{
    RetunerProcessor processor;
    auto& params = processor.getParameters();

    // Whatever a host writes, a switch reads as on or off and a choice as one of its entries,
    // the same as the plug-in acts on and a saved state keeps.
    struct Case { int index; float written, read; };
    // Index 4 is note0, 15 is note11, 0 is voiceType, 2 is key and 3 is scale. Traced: voiceType
    // 0.4 × 3 = 1.2 rounds to 1, read back as 1/3; key 0.52 × 11 = 5.72 rounds to 6, giving 6/11;
    // scale 0.8 × 2 = 1.6 rounds to 2, giving 1.
    const Case cases[] = {
        { 4, 0.43f, 0.0f }, { 4, 0.5f, 1.0f }, { 15, 0.999f, 1.0f }, { 15, 0.001f, 0.0f },
        { 0, 0.4f, 1.0f / 3.0f }, { 2, 0.52f, 6.0f / 11.0f }, { 3, 0.8f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << params[c.index]->getName (100) << " written as " << c.written);
        params[c.index]->setValue (c.written);
        EXPECT_FLOAT_EQ (params[c.index]->getValue(), c.read);
    }
}
