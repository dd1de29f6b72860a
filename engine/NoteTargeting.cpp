#include "NoteTargeting.h"

#include "PortableMath.h"

#include <algorithm>
#include <cmath>

void NoteTargeting::setNoteMask (const std::array<bool, numPitchClasses>& allowed, double engineRate) noexcept
{
    allowedNotes = allowed;
    rebuildTable (engineRate);
}

void NoteTargeting::setReferencePitch (double newReferenceHz, double engineRate) noexcept
{
    if (newReferenceHz == referenceHz)
        return;
    referenceHz = newReferenceHz;
    rebuildTable (engineRate);
    setExactNote (exactMidiNote, engineRate);
}

void NoteTargeting::setNoteHold (double cents) noexcept
{
    holdFactor = cents > 0.0 ? PortableMath::exp2 (cents / 1200.0) : 1.0;
}

void NoteTargeting::setHumanize (double fraction, double analysesPerSecond, double retuneMs) noexcept
{
    humanize = fraction;
    humanizeAnalysesPerSecond = analysesPerSecond;
    humanizeRetuneMs = retuneMs;
}

void NoteTargeting::setExactNote (int midiNote, double engineRate) noexcept
{
    if (midiNote < 0 || ! (engineRate > 0.0))
    {
        // Back to the table: its octave is found afresh, as after a new mask.
        if (exactMidiNote >= 0)
            octaveScaleValid = false;
        exactMidiNote = -1;
        exactPeriod = 0.0;
        return;
    }
    exactMidiNote = midiNote;
    exactPeriod = engineRate / (referenceHz * PortableMath::exp2 ((midiNote - 69) / 12.0));
}

void NoteTargeting::rebuildTable (double engineRate) noexcept
{
    if (! (engineRate > 0.0))
        return;

    const auto& allowed = allowedNotes;
    // Middle C at the reference A; c is its period, doubled into the table's fixed octave.
    const double middleCHz = referenceHz * std::exp (std::log (2.0) * (-9.0) / 12.0);
    constexpr double lowestScaledPeriod = 173130.0;
    double c = engineRate / middleCHz;
    while (c < lowestScaledPeriod)
        c *= 2.0;

    int pitchClasses[numPitchClasses];
    int g = 0;
    for (int pitchClass = 0; pitchClass < numPitchClasses; ++pitchClass)
        if (allowed[pitchClass])
            pitchClasses[g++] = pitchClass;

    // Highest pitch class (shortest period) first; C is 2c, B is c x 2^(1/12).
    for (int i = 0; i < g; ++i)
    {
        const int n = pitchClasses[g - 1 - i];
        const double exponent = (120000.0 - 10000.0 * n) / 120000.0;
        tablePeriod[i] = static_cast<int32_t> (c * std::pow (2.0, exponent) + 0.5);
        tableNote[i] = n;
    }

    for (int j = 1; j < g; ++j)
        tableBound[j] = (tablePeriod[j - 1] + tablePeriod[j]) / 2;

    // Entry 0's lower bound faces the lowest entry an octave up; entry g-1's upper bound
    // faces the highest entry an octave down.
    if (g > 0)
    {
        const int32_t w = tablePeriod[g - 1] + 2 * tablePeriod[0];
        tableBound[0] = w / 4;
        tableBound[g] = w / 2;
    }
    else
    {
        tableBound[0] = 0;
    }

    tableSize = g;
    octaveScaleValid = false;
}

double NoteTargeting::glideCoefFor (double engineRate, double retuneMs) noexcept
{
    if (retuneMs == 0.0 || ! (engineRate > 0.0))
        return 0.0;

    const double analysesPerSecond = engineRate / 5.0;
    return std::pow (0.5, 1.0 / (analysesPerSecond * (retuneMs / 1000.0)));
}

void NoteTargeting::walk (int64_t& u) noexcept
{
    // Strict comparisons: a period exactly on a bound stays with the entry chosen last.
    while (u > tableBound[tableIndex + 1])
    {
        if (++tableIndex == tableSize)
        {
            octaveScale *= 0.5;
            tableIndex = 0;
            u >>= 1;
        }
    }

    while (u < tableBound[tableIndex])
    {
        if (tableIndex == 0)
        {
            octaveScale *= 2.0;
            tableIndex = tableSize - 1;
            u *= 2;
        }
        else
        {
            --tableIndex;
        }
    }
}

bool NoteTargeting::holdsCurrentEntry (int64_t u) const noexcept
{
    // The current entry's bounds, each moved the hold further from it.
    const double u0 = static_cast<double> (u);
    return u0 * holdFactor >= tableBound[tableIndex] && u0 <= tableBound[tableIndex + 1] * holdFactor;
}

double NoteTargeting::humanizedGlideCoef() noexcept
{
    const double analysesPerMs = humanizeAnalysesPerSecond / 1000.0;
    const double onset = humanizeOnsetMs * analysesPerMs, rise = humanizeRiseMs * analysesPerMs;
    if (analysesOnNote < onset + rise)
        ++analysesOnNote;
    const double progress = std::clamp ((analysesOnNote - onset) / rise, 0.0, 1.0);
    if (progress <= 0.0)
        return glideCoef;

    const double halfLifeMs = humanizeRetuneMs + humanize * progress * (longestHumanizedMs - humanizeRetuneMs);
    if (! (halfLifeMs > 0.0))
        return glideCoef;
    // As glideCoefFor: the distance halves every halfLifeMs.
    return PortableMath::exp2 (-1.0 / (analysesPerMs * halfLifeMs));
}

bool NoteTargeting::target (double periodSamples) noexcept
{
    targetRatio = 1.0;
    const int previousNote = targetNote;

    if (exactMidiNote >= 0)
    {
        if (! (periodSamples > 0.0))
            return false;
        targetRatio = std::clamp (periodSamples / exactPeriod, 1.0 / exactRatioLimit, exactRatioLimit);
        targetNote = exactMidiNote % numPitchClasses;
    }
    else if (tableSize == 0)
    {
        targetNote = -1;
    }
    else
    {
        // A note held over from the last analysis keeps its place while the hold covers it.
        const bool holding = holdFactor > 1.0 && octaveScaleValid && previousNote >= 0;
        if (! octaveScaleValid)
        {
            auto u0 = static_cast<int64_t> (periodSamples);
            if (u0 <= 0)
                return false;

            octaveScaleValid = true;
            tableIndex = 0;
            octaveScale = 1.0;
            while (u0 < tableBound[1])
            {
                u0 *= 2;
                octaveScale *= 2.0;
            }
        }

        // 64-bit scaled periods: a scale chosen for a very short period and then applied to a
        // long one can exceed 32 bits before the walk halves it back.
        auto u = static_cast<int64_t> (octaveScale * periodSamples);
        if (u <= 0)
            return false;

        if (! (holding && holdsCurrentEntry (u)))
            walk (u);

        targetRatio = static_cast<double> (u) / tablePeriod[tableIndex];
        targetNote = tableNote[tableIndex];
    }

    // The default amount and no humanizing leave the arithmetic exactly as it always was.
    if (amount != 1.0 && targetRatio != 1.0)
        targetRatio = PortableMath::exp2 (amount * PortableMath::log2 (targetRatio));

    effectiveGlideCoef = glideCoef;
    if (humanize > 0.0)
    {
        // A new note, or the same pitch class named in another octave, starts fast again.
        if (targetNote != previousNote || targetNote < 0 || exactMidiNote != exactNoteOfLastAnalysis)
            analysesOnNote = 0;
        effectiveGlideCoef = humanizedGlideCoef();
    }

    exactNoteOfLastAnalysis = exactMidiNote;

    glideRatio = (1.0 - effectiveGlideCoef) * targetRatio + effectiveGlideCoef * glideRatio;
    return true;
}

void NoteTargeting::release() noexcept
{
    targetRatio = 1.0;
    glideRatio = 1.0;
    targetNote = -1;
}
