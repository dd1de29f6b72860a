#include "Expression.h"

#include "Parameters.h"

#include <cmath>

namespace Expression
{
namespace
{
    struct Row
    {
        const char* id;
        const char* name;
        float defaultValue, lowest, highest;
        /** The smallest step a control takes: the parameters' own interval. */
        float step;
    };

    const std::array<Row, numControls> rows { {
        { Parameters::referencePitchId, "Reference A4", Parameters::defaultReferenceHz, Parameters::minReferenceHz,
          Parameters::maxReferenceHz, 0.1f },
        { Parameters::noteHoldId, "Note hold", 0.0f, 0.0f, Parameters::maxNoteHoldCents, 0.1f },
        { Parameters::correctionAmountId, "Amount", Parameters::defaultCorrectionPercent, 0.0f, 100.0f, 0.1f },
        { Parameters::humanizeId, "Humanize", 0.0f, 0.0f, 100.0f, 0.1f },
        { Parameters::midiNotesId, "MIDI notes", 0.0f, 0.0f, (float) Parameters::maxMidiNotes, 1.0f },
        { Parameters::formantId, "Formant", 0.0f, 0.0f, (float) Parameters::maxFormant, 1.0f },
        { Parameters::formantShiftId, "Formant shift", 0.0f, -Parameters::maxFormantShiftSemitones,
          Parameters::maxFormantShiftSemitones, 0.1f },
    } };

    const Row& rowOf (Control c) noexcept { return rows[(size_t) c]; }

    /** Rounds to a multiple of step, as a whole number of tenths so that 0.1 steps stay exact. */
    float roundedTo (float value, float step) noexcept
    {
        return (float) (std::round ((double) value / step) * step);
    }
} // namespace

Control barControl (int bar) noexcept
{
    constexpr std::array<Control, numBars> controls { Control::noteHold, Control::amount, Control::humanize,
                                                      Control::formantShift };
    return controls[(size_t) juce::jlimit (0, numBars - 1, bar)];
}

float barRestOf (int bar) noexcept
{
    const auto c = barControl (bar);
    return juce::jlimit (lowestOf (c), highestOf (c), 0.0f);
}

int numChoices (Control c) noexcept
{
    return isChoice (c) ? juce::roundToInt (rowOf (c).highest) + 1 : 0;
}

const char* parameterId (Control c) noexcept { return rowOf (c).id; }
const char* nameOf (Control c) noexcept { return rowOf (c).name; }
float defaultOf (Control c) noexcept { return rowOf (c).defaultValue; }
float lowestOf (Control c) noexcept { return rowOf (c).lowest; }
float highestOf (Control c) noexcept { return rowOf (c).highest; }

float limited (Control c, float value) noexcept
{
    const auto& r = rowOf (c);
    if (! std::isfinite (value))
        return r.defaultValue;
    return juce::jlimit (r.lowest, r.highest, roundedTo (value, r.step));
}

bool differsFromDefaults (const std::array<float, numControls>& values) noexcept
{
    for (size_t i = 0; i < values.size(); ++i)
        if (std::abs (values[i] - rows[i].defaultValue) >= rows[i].step * 0.5f)
            return true;
    return false;
}

bool isAvailable (Control c, const std::array<float, numControls>& values) noexcept
{
    // The formant shift acts only on the formant-keeping method.
    return c != Control::formantShift || values[(size_t) Control::formant] >= 0.5f;
}

juce::String textOf (Control c, float value)
{
    if (c == Control::midiNotes)
        return midiModes[(size_t) juce::jlimit (0, 2, juce::roundToInt (value))];
    if (c == Control::formant)
        return formantModes[(size_t) juce::jlimit (0, 1, juce::roundToInt (value))];

    // Whole values read without a decimal, except the reference, which always shows its tenth.
    const bool whole = std::abs (value - std::round (value)) < 0.05f;
    const auto magnitude = c == Control::formantShift ? std::abs (value) : value;
    const auto number = c == Control::referencePitch || ! whole ? juce::String (magnitude, 1)
                                                                : juce::String (juce::roundToInt (magnitude));

    switch (c)
    {
        case Control::referencePitch: return number + " Hz";
        case Control::noteHold:       return number + " cents";
        case Control::formantShift:
            // Signed, with a true minus; 0 reads without a sign.
            if (std::abs (value) < 0.05f)
                return "0 st";
            return (value > 0.0f ? juce::String ("+") : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"))) + number + " st";
        case Control::amount:
        case Control::humanize:
        case Control::midiNotes:
        case Control::formant:        break;
    }
    return number + " %";
}

bool parseTyped (Control c, const juce::String& text, float& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! (juce::CharacterFunctions::isDigit (t[0]) || t[0] == '.' || t[0] == '-' || t[0] == '+'))
        return false;

    const double number = t.getDoubleValue();
    if (! std::isfinite (number))
        return false;

    value = limited (c, (float) number);
    return true;
}

juce::Rectangle<int> barArea (int bar) noexcept
{
    // From 80 units above the groove's centre (its caption) to 70 below (the scale's numbers).
    const int y = barY[(size_t) juce::jlimit (0, numBars - 1, bar)];
    return { barX0 - 20, y - 80, barX1 - barX0 + 40, 150 };
}

float barXFor (int bar, float value) noexcept
{
    const auto c = barControl (bar);
    const float t = juce::jlimit (0.0f, 1.0f, (value - lowestOf (c)) / (highestOf (c) - lowestOf (c)));
    return (float) (barX0 + barHalf) + t * (float) (barX1 - barX0 - 2 * barHalf);
}

float barValueAt (int bar, float x) noexcept
{
    const auto c = barControl (bar);
    const float t = (x - (float) (barX0 + barHalf)) / (float) (barX1 - barX0 - 2 * barHalf);
    return juce::jlimit (lowestOf (c), highestOf (c), lowestOf (c) + t * (highestOf (c) - lowestOf (c)));
}

float stepped (Control c, float value, int direction, bool fine) noexcept
{
    if (direction == 0)
        return limited (c, value);

    const float step = isChoice (c) ? 1.0f : (fine ? 0.1f : 1.0f);

    // The next multiple of the step beyond the value in that direction: a value between steps
    // goes to the nearer one that way first.
    const double k = (double) roundedTo (value, 0.1f) / step;
    const double target = direction > 0 ? std::floor (k + 1.0e-4) + 1.0 : std::ceil (k - 1.0e-4) - 1.0;
    return limited (c, (float) (target * step));
}

float referenceAfterDrag (float startValue, float designUnits, bool fine) noexcept
{
    // A hand's width of travel (some 240 units, a tenth of the window) is 12 Hz, or 1.2 Hz with
    // Shift; plain drags land on whole hertz, fine ones on tenths.
    const float change = designUnits * (fine ? 0.005f : 0.05f);
    const float value = startValue + change;
    return limited (Control::referencePitch, fine ? value : std::round (value));
}
} // namespace Expression
