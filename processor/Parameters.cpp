#include "Parameters.h"

#include <cmath>

namespace Parameters
{
const std::array<const char*, 12> noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

const std::array<const char*, 12> keyNames { "C", "D flat", "D", "E flat", "E", "F",
                                              "G flat", "G", "A flat", "A", "B flat", "B" };

namespace
{
    constexpr int parameterVersionHint = 1;

    juce::StringArray toStringArray (const std::array<const char*, 12>& names)
    {
        juce::StringArray result;
        for (auto* name : names)
            result.add (name);
        return result;
    }
} // namespace

juce::String noteParameterId (int pitchClass)
{
    return "note" + juce::String (pitchClass);
}

namespace
{
/** A note switch: on or off and nothing between. The framework's own switch keeps whatever a
    host writes (0.43 stays 0.43), although it acts on it as off; a host that reads it back, or
    compares it with the value a saved state restores, would see a value the switch never meant. */
class SwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { "voiceType", parameterVersionHint }, "Voice Type",
                                                        StringArray { "Soprano", "Alto/Tenor", "Baritone/Bass", "Instrument" }, 1));

    // p in 0..1 maps to 100 p^2 ms, so half-way is 25 ms: the fine end of the range gets the travel.
    constexpr float retuneSkew = 0.5f;
    NormalisableRange<float> retuneRange { 0.0f, 100.0f, 0.1f, retuneSkew, false };
    layout.add (std::make_unique<AudioParameterFloat> (
        ParameterID { "retuneMs", parameterVersionHint }, "Retune Speed", retuneRange, 0.0f,
        AudioParameterFloatAttributes()
            .withLabel ("ms")
            .withStringFromValueFunction ([] (float value, int) { return String (value, 1); })
            .withValueFromStringFunction ([] (const String& text) { return text.getFloatValue(); })));

    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { "key", parameterVersionHint }, "Key",
                                                        toStringArray (keyNames), 0));
    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { "scale", parameterVersionHint }, "Scale",
                                                        StringArray { "Major", "Minor", "Chromatic" }, 0));

    const auto defaults = scaleNoteMask (0, 0);
    for (int i = 0; i < numNotes; ++i)
        layout.add (std::make_unique<SwitchParameter> (ParameterID { noteParameterId (i), parameterVersionHint },
                                                       String ("note ") + noteNames[(size_t) i], defaults[(size_t) i]));

    layout.add (std::make_unique<SwitchParameter> (ParameterID { bypassId, parameterVersionHint }, "Bypass", false));

    // The expression controls: each shows its value with one decimal and its unit.
    const auto continuous = [&] (const char* id, const char* name, float lowest, float highest, float defaultValue, const char* unit) {
        layout.add (std::make_unique<AudioParameterFloat> (
            ParameterID { id, parameterVersionHint }, name, NormalisableRange<float> { lowest, highest, 0.1f }, defaultValue,
            AudioParameterFloatAttributes()
                .withLabel (unit)
                .withStringFromValueFunction ([] (float value, int) { return String (value, 1); })
                .withValueFromStringFunction ([] (const String& text) { return text.getFloatValue(); })));
    };
    continuous (referencePitchId, "Reference A4", minReferenceHz, maxReferenceHz, defaultReferenceHz, "Hz");
    continuous (noteHoldId, "Note hold", 0.0f, maxNoteHoldCents, 0.0f, "cents");
    continuous (correctionAmountId, "Amount", 0.0f, 100.0f, defaultCorrectionPercent, "%");
    continuous (humanizeId, "Humanize", 0.0f, 100.0f, 0.0f, "%");
    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { midiNotesId, parameterVersionHint }, "MIDI notes",
                                                        StringArray { "Off", "Allowed", "Exact" }, 0));

    // The shifting method and the formant shift, appended so every earlier index stays.
    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { formantId, parameterVersionHint }, "Formant",
                                                        StringArray { "Shift", "Preserve" }, 0));
    continuous (formantShiftId, "Formant shift", -maxFormantShiftSemitones, maxFormantShiftSemitones, 0.0f, "semitones");

    return layout;
}

int scaleNoteBits (int key, int scale)
{
    constexpr int chromatic = 2, minor = 1;
    constexpr int allNotes = 0xfff;

    if (scale == chromatic)
        return allNotes;

    // A natural minor key has the notes of the major key three semitones above it.
    const int root = scale == minor ? key + 3 : key;
    int bits = 0;
    for (int i = 0; i < numNotes; ++i)
        if (majorScalePattern[(size_t) ((((i - root) % 12) + 12) % 12)] == 1)
            bits |= 1 << i;
    return bits;
}

std::array<bool, 12> scaleNoteMask (int key, int scale)
{
    const int bits = scaleNoteBits (key, scale);
    std::array<bool, 12> mask {};
    for (int i = 0; i < numNotes; ++i)
        mask[(size_t) i] = (bits >> i) & 1;
    return mask;
}

int readChoice (float rawValue, int maxIndex) noexcept
{
    if (std::isnan (rawValue))
        return 0;
    // Limiting before truncating keeps huge values out of the int conversion; the result is the same.
    return (int) juce::jlimit (0.0f, (float) maxIndex, rawValue);
}

double limitedOr (float rawValue, float lowest, float highest, float fallback) noexcept
{
    return std::isnan (rawValue) ? fallback : juce::jlimit (lowest, highest, rawValue);
}

double retuneMsForEngine (float rawValue) noexcept
{
    const double r = rawValue;
    if (std::isnan (r))
        return 0.0;

    constexpr double snapToleranceMs = 0.01;
    for (auto snapPoint : retuneSnapPointsMs)
        if (std::abs (r - snapPoint) < snapToleranceMs)
            return snapPoint;

    return juce::jlimit (0.0, 100.0, r);
}
} // namespace Parameters
