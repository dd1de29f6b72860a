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

    /** The frequency of A4 that places the whole note grid, Hz (440 by default). Rebuilds the
        table for the last mask at engineRate, and the exact note's period. */
    void setReferencePitch (double referenceHz, double engineRate) noexcept;

    /** Once a note is targeted, the decision points towards its neighbours lie this many cents
        further from it; 0 keeps the midpoints. */
    void setNoteHold (double cents) noexcept;

    /** The fraction of the way, in cents, from the sung pitch to the note that the correction
        goes: 1 all the way, 0 not at all. */
    void setCorrectionAmount (double fraction) noexcept { amount = fraction; }

    /** While the same note stays targeted, the glide's half-life grows from the retune time
        towards longestHumanizedMs over the first moments of the note, by this fraction (0..1);
        a new note starts at the retune time again. analysesPerSecond and retuneMs are those the
        glide coefficient was made for. */
    void setHumanize (double fraction, double analysesPerSecond, double retuneMs) noexcept;

    /** Aims at one note itself, in its octave, instead of the nearest allowed one: a MIDI note
        number (69 = A4), or -1 for the allowed notes again. */
    void setExactNote (int midiNote, double engineRate) noexcept;

    /** The half-life a fully humanized sustained note glides with, ms. */
    static constexpr double longestHumanizedMs = 400.0;
    /** How long a note is corrected at the retune time before humanizing sets in, and how long
        humanizing then takes to reach its full half-life, ms. */
    static constexpr double humanizeOnsetMs = 100.0, humanizeRiseMs = 200.0;
    /** How far an exact note may move the voice: an octave either way. */
    static constexpr double exactRatioLimit = 2.0;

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
    /** The smoothing coefficient of the last analysis: glideCoef, or a slower one while humanizing. */
    double getEffectiveGlideCoef() const noexcept { return effectiveGlideCoef; }

private:
    void rebuildTable (double engineRate) noexcept;
    void walk (int64_t& u) noexcept;
    bool holdsCurrentEntry (int64_t u) const noexcept;
    double humanizedGlideCoef() noexcept;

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

    std::array<bool, numPitchClasses> allowedNotes {};
    double referenceHz = 440.0;
    double holdFactor = 1.0;
    double amount = 1.0;
    double humanize = 0.0, humanizeAnalysesPerSecond = 0.0, humanizeRetuneMs = 0.0;
    double effectiveGlideCoef = 0.0;
    // Analyses since the targeted note last changed; counts up to the end of the rise only.
    int analysesOnNote = 0;
    int exactMidiNote = -1, exactNoteOfLastAnalysis = -1;
    double exactPeriod = 0.0;
};
