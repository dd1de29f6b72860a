#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** Chooses the allowed note nearest to a tracked period and glides the read rate towards it.

    The allowed pitch classes are kept as periods in scaled integer units: one octave between
    c and 2c, with c about 173000 to 346000, so truncation costs at most about 0.01 cent. A
    tracked period is scaled by a power of two (octaveScale) into that octave and placed
    between the arithmetic-mean bounds of its neighbours. The table position and the scale
    persist, so consecutive notes are looked up from where the last one ended.
*/
class NoteTargeting
{
public:
    /** C to B. */
    static constexpr int numPitchClasses = 12;

    /** Rebuilds the table for the allowed pitch classes at engineRate (Hz). Keeps the old
        table when engineRate is not positive. */
    void setNoteMask (const std::array<bool, numPitchClasses>& allowed, double engineRate) noexcept;

    /** Sets the per-analysis smoothing coefficient, 0 .. 1. */
    void setGlideCoef (double newGlideCoef) noexcept { glideCoef = newGlideCoef; }

    /** The per-analysis coefficient whose glide halves the distance every retuneMs, or 0 for
        a jump; analyses run engineRate / 5 times a second. */
    static double glideCoefFor (double engineRate, double retuneMs) noexcept;

    /** Aims at the note nearest to periodSamples and moves glideRatio one analysis towards
        it. Returns false when the period cannot be placed, so the pitch must be lost. */
    bool target (double periodSamples) noexcept;

    /** Snaps back to no shift: both ratios 1, no target note. */
    void release() noexcept;

    /** The read rate the shifter uses; above 1 raises the pitch. */
    double getGlideRatio() const noexcept { return glideRatio; }

    /** Detected period over target period, as of the last analysis. */
    double getTargetRatio() const noexcept { return targetRatio; }

    /** Pitch class of the entry aimed at, or -1. */
    int getTargetNote() const noexcept { return targetNote; }

    /** The per-analysis smoothing coefficient. */
    double getGlideCoef() const noexcept { return glideCoef; }
    /** Number of allowed pitch classes in the table. */
    int getTableSize() const noexcept { return tableSize; }
    /** Scaled period of entry i; entry 0 is the highest pitch class. */
    int getTablePeriod (int i) const noexcept { return tablePeriod[static_cast<size_t> (i)]; }
    /** Bound i, between entries i - 1 and i (0 and tableSize face the next octaves). */
    int getTableBound (int i) const noexcept { return tableBound[static_cast<size_t> (i)]; }
    /** Pitch class of entry i. */
    int getTableNote (int i) const noexcept { return tableNote[static_cast<size_t> (i)]; }
    /** The power of two that maps a period in samples onto the table's octave. */
    double getOctaveScale() const noexcept { return octaveScale; }

private:
    std::array<int32_t, numPitchClasses> tablePeriod {};
    std::array<int32_t, numPitchClasses + 1> tableBound {};
    std::array<int32_t, numPitchClasses> tableNote {};
    int tableSize = 0;
    int tableIndex = 0;
    double octaveScale = 1.0;
    bool octaveScaleValid = false;
    double glideCoef = 0.0;
    double targetRatio = 1.0;
    double glideRatio = 1.0;
    int targetNote = -1;
};
