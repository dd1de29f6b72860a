#include "NoteTargeting.h"

#include <cmath>

void NoteTargeting::setNoteMask (const std::array<bool, numPitchClasses>& allowed, double engineRate) noexcept
{
    if (! (engineRate > 0.0))
        return;

    // Middle C at A = 440 Hz; c is its period, doubled into the table's fixed octave.
    const double middleCHz = 440.0 * std::exp (std::log (2.0) * (-9.0) / 12.0);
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

bool NoteTargeting::target (double periodSamples) noexcept
{
    targetRatio = 1.0;

    if (tableSize == 0)
    {
        targetNote = -1;
    }
    else
    {
        // 64-bit scaled periods: a scale chosen for a very short period and then applied to a
        // long one can exceed 32 bits before the walk below halves it back.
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

        auto u = static_cast<int64_t> (octaveScale * periodSamples);
        if (u <= 0)
            return false;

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

        targetRatio = static_cast<double> (u) / tablePeriod[tableIndex];
        targetNote = tableNote[tableIndex];
    }

    glideRatio = (1.0 - glideCoef) * targetRatio + glideCoef * glideRatio;
    return true;
}

void NoteTargeting::release() noexcept
{
    targetRatio = 1.0;
    glideRatio = 1.0;
    targetNote = -1;
}
