#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The sixteen host parameters, their tables, and the rules that turn parameter values
    into what the engine is given. Everything here is a pure function or constant. */
namespace Parameters
{
/** Note names by pitch class, in sharps. */
extern const std::array<const char*, 12> noteNames;

/** The key choices, by pitch class of the tonic, in flats. */
extern const std::array<const char*, 12> keyNames;

/** The major scale on C by pitch class: 1 where the note belongs to the scale. */
constexpr std::array<int, 12> majorScalePattern { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 };

/** The retune times, in ms, that the processor snaps to and old states migrate to. */
constexpr std::array<double, 3> retuneSnapPointsMs { 0.0, 5.0, 25.0 };

constexpr int numNotes = 12;
constexpr int maxVoiceType = 3;
constexpr int maxKey = 11;
constexpr int maxScale = 2;

/** The sixteen parameters in host order, the plug-in's own bypass switch (bypassId), the
    five expression controls, then the shifting method and the formant shift. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The bypass switch: the 17th parameter, after the sixteen, where hosts found the framework's
    own bypass before. A saved state without it restores as not bypassed. */
inline constexpr const char* bypassId = "bypass";

/** The expression controls, after the bypass. A saved state without them restores with their
    defaults, which leave the sound exactly as it was before they existed. */
inline constexpr const char* referencePitchId = "referencePitch";
inline constexpr const char* noteHoldId = "noteHold";
inline constexpr const char* correctionAmountId = "correctionAmount";
inline constexpr const char* humanizeId = "humanize";
inline constexpr const char* midiNotesId = "midiNotes";

/** How the pitch is moved, after the expression controls: "Shift" (the default, formants move
    with the pitch) or "Preserve" (formants stay), and how far "Preserve" moves the formants on
    their own. A saved state without them restores with "Shift" and 0, the sound before they
    existed. */
inline constexpr const char* formantId = "formant";
inline constexpr const char* formantShiftId = "formantShift";

constexpr float defaultReferenceHz = 440.0f, minReferenceHz = 400.0f, maxReferenceHz = 480.0f;
constexpr float maxNoteHoldCents = 50.0f;
constexpr float defaultCorrectionPercent = 100.0f;

/** What held MIDI notes do: nothing, name the allowed notes, or name the note itself. */
enum class MidiNotes
{
    off = 0,
    allowed = 1,
    exact = 2
};
constexpr int maxMidiNotes = 2;

/** The shifting method, by index: the engine's own numbering. */
constexpr int maxFormant = 1;
constexpr float maxFormantShiftSemitones = 12.0f;

/** Every parameter after the sixteen with the value a saved state that lacks it restores to. */
struct LaterParameter
{
    const char* id;
    float defaultValue;
};
constexpr LaterParameter laterParameters[] = {
    { bypassId, 0.0f }, { referencePitchId, defaultReferenceHz }, { noteHoldId, 0.0f },
    { correctionAmountId, defaultCorrectionPercent }, { humanizeId, 0.0f }, { midiNotesId, 0.0f },
    { formantId, 0.0f }, { formantShiftId, 0.0f },
};

/** A continuous control's raw value limited to lowest..highest; one that is not a number reads
    as fallback. */
double limitedOr (float rawValue, float lowest, float highest, float fallback) noexcept;

/** The parameter ID of note switch i ("note0" .. "note11"). */
juce::String noteParameterId (int pitchClass);

/** The notes of a key (0..11) and a scale (0 Major, 1 Minor, 2 Chromatic). */
std::array<bool, 12> scaleNoteMask (int key, int scale);

/** The same set as a 12-bit value, bit i = pitch class i. */
int scaleNoteBits (int key, int scale);

/** A choice's raw value truncated toward zero and limited to 0..maxIndex; NaN reads as 0. */
int readChoice (float rawValue, int maxIndex) noexcept;

/** The retune time handed to the engine: snapped to 0, 5 or 25 ms within 0.01 ms,
    else limited to 0..100 ms. A value that is not a number reads as 0. */
double retuneMsForEngine (float rawValue) noexcept;

/** A note switch is on when its raw value is at least 0.5; NaN counts as off. */
inline bool switchIsOn (float rawValue) noexcept { return rawValue >= 0.5f; }
} // namespace Parameters
