#pragma once

#include "SignalHistory.h"

#include <array>
#include <cstddef>

/** Follows a period found by the search at full rate with sub-sample precision.

    A window of 60 consecutive lags keeps, for each lag L, the energy of the last 2L samples
    and the product of the last L samples with the L before them, both as running sums. Every
    fifth sample the lag with the smallest squared difference is picked, the window moves one
    lag towards it when it drifts off-centre, and a parabola through the neighbours gives the
    period.

    The running sums only matter at an analysis, so the samples in between are added in one
    batch just before it: the same additions in the same order, with the sums held in
    registers across the batch.
*/
class PeriodTracker
{
public:
    /** Lags in the window; entry k stands for baseLag + k. */
    static constexpr int windowLags = 60;
    /** Samples per analysis. */
    static constexpr int analysisInterval = 5;

    /** Starts at baseLag (window entry 0). Returns false, leaving the engine searching, when
        the window holds too little energy or lies outside the ring's reach. */
    bool start (const SignalHistory& history, int baseLag) noexcept;

    /** Counts in the newest sample; returns true when an analysis is due at this sample. */
    bool update() noexcept
    {
        ++pendingSamples;
        if (analysisCountdown == analysisInterval - 1)
        {
            analysisCountdown = 0;
            return true;
        }
        ++analysisCountdown;
        return false;
    }

    /** Brings the sums up to date, moves the window and returns the new period in samples,
        or 0 when the pitch is lost. */
    double analyse (const SignalHistory& history) noexcept;

    /** Forgets the period (the pitch was lost elsewhere). */
    void lose() noexcept { currentPeriod = 0.0; }

    /** The interpolated period in samples, 0 while no pitch is tracked. */
    double getCurrentPeriod() const noexcept { return currentPeriod; }

    /** The lag of window entry 0. */
    int getBaseLag() const noexcept { return baseLag; }

    /** Window entry of the smallest difference at the last analysis, after any move. */
    int getBestIndex() const noexcept { return bestIndex; }

    /** Energy of the last 2 (baseLag + k) samples, as of the last analysis. */
    double getEnergy (int k) const noexcept { return energy[static_cast<size_t> (k)]; }

    /** Lag product for baseLag + k, as of the last analysis. */
    double getCorrelation (int k) const noexcept { return corr[static_cast<size_t> (k)]; }

private:
    /** Adds the pending samples; returns the entry with the smallest difference. */
    int catchUp (const SignalHistory& history) noexcept;

    alignas (32) std::array<double, windowLags> energy {};
    alignas (32) std::array<double, windowLags> corr {};
    int baseLag = 0;
    int analysisCountdown = 0;
    int pendingSamples = 0;
    int bestIndex = 0;
    double currentPeriod = 0.0;
};
