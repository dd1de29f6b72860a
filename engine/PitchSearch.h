#pragma once

#include "Biquad.h"

#include <vector>

/** The detection filters and the coarse pitch search.

    Every sample passes the detection chain (two voice-dependent low-passes and a 30 Hz
    high-pass). While no pitch is held, every eighth filtered sample feeds a normalised
    squared-difference search over 250 decimated lags, kept up to date with running sums.
    A result is a base lag for the period tracker: 30 samples below the period found.
*/
class PitchSearch
{
public:
    /** The search sees every eighth detection sample. */
    static constexpr int decimation = 8;
    /** Lags 0..249, in decimated samples. */
    static constexpr int numLags = 250;
    /** Decimated samples kept: twice the largest lag. */
    static constexpr int ringLength = 2 * numLags;

    /** Allocates the search history and designs the filters for 44.1 kHz, voice type 1. */
    PitchSearch();

    /** Designs the three detection filters for engineRate (Hz) and voiceType 0..4; the
        histories carry on. Does nothing when engineRate is not positive. */
    void design (double engineRate, int voiceType) noexcept;

    /** Zeroes the histories of the three detection filters. */
    void clearFilters() noexcept;

    /** The detection chain: two voice-dependent low-passes, then the 30 Hz high-pass. */
    struct Chain
    {
        Biquad lowPass1, lowPass2, highPass;

        /** Runs one sample through the chain (inline: every sample). */
        double process (double a) noexcept { return highPass.process (lowPass2.process (lowPass1.process (a))); }
    };

    /** The chain's coefficients and histories; the per-sample core runs a local copy through
        a block and stores it back. */
    Chain& getChain() noexcept { return chain; }

    /** Makes the next step start from a cleared history. */
    void requestClear() noexcept { clearPending = true; }

    /** Adds one decimated detection sample; returns a base lag, or 0 for no result. */
    int step (double d, int voiceType) noexcept;

    /** Turns up to three candidate periods (in the order found) into one period, or 0 when
        they do not agree. */
    static double combineCandidates (const double* candidates, int count, int voiceType) noexcept;

    /** Decimated samples added since the last clear. */
    int getCount() const noexcept { return count; }

    /** Cutoff of the first low-pass for voiceType 0..4, Hz; the second is 1.5 times it. */
    static double cutoffHz (int voiceType) noexcept;

    /** The three detection filters, for inspection. */
    const Biquad& getLowPass1() const noexcept { return chain.lowPass1; }
    const Biquad& getLowPass2() const noexcept { return chain.lowPass2; }
    const Biquad& getHighPass() const noexcept { return chain.highPass; }

private:
    void clear() noexcept;
    void accumulate (double d) noexcept;
    double findPeriod (int voiceType) const noexcept;

    Chain chain;

    // The decimated history newest-first and twice in a row (see SignalHistory), also split
    // by parity for the reads at twice the lag.
    std::vector<double> ring, ringByParity;
    std::vector<double> corr, energy;
    mutable std::vector<double> difference;
    int newest = 0;
    int count = 0;
    bool clearPending = true;
};
