#pragma once

#include <vector>

/** The two circular input histories shared by the tracker and the shifter.

    Logically each channel is a ring of ringSize samples indexed by writeIndex, which wraps
    from 4415 to 0. Physically the samples are stored newest-first and twice in a row, so
    "the sample j steps before the newest" is always base[j] with no wrap, and the per-lag
    loops of the tracker walk memory contiguously. Channel 0 is also kept split by index
    parity, together with its squares, because the tracker reads it at twice the lag, a
    stride of two that would otherwise defeat vectorisation.

    The physical period is a few samples longer than ringSize so the tracker can catch up on
    a batch of samples before its analysis without their slots having been reused.
*/
class SignalHistory
{
public:
    static constexpr int ringSize = 4416;
    /** Largest lag whose 2 x lag + 1 samples of history fit in the ring. */
    static constexpr int maxLagSamples = (ringSize - 2) / 2;

    /** Allocates both channels. */
    SignalHistory();

    /** Zeroes both channels and sets writeIndex to 0. */
    void clear() noexcept;

    /** Advances writeIndex and stores the channel-0 and channel-1 samples; returns true when
        writeIndex wrapped from ringSize - 1 to 0. */
    bool push (double a, double b) noexcept
    {
        newest = (newest == 0 ? physicalSize : newest) - 1;
        const int half = newest >> 1;
        double* parity = byParity[newest & 1];
        double* squares = squaresByParity[newest & 1];
        const double squared = a * a;
        double* first = channelA.data() + newest;
        first[0] = a;
        first[physicalSize] = a;
        double* second = channelB.data() + newest;
        second[0] = b;
        second[physicalSize] = b;
        parity[half] = a;
        parity[half + physicalSize / 2] = a;
        squares[half] = squared;
        squares[half + physicalSize / 2] = squared;

        if (writeIndex == ringSize - 1)
        {
            writeIndex = 0;
            return true;
        }
        ++writeIndex;
        return false;
    }

    /** Index of the newest sample in the logical ring, 0..ringSize - 1. */
    int getWriteIndex() const noexcept { return writeIndex; }

    /** Channel 0 from the newest sample backwards: element j is the sample j steps old. */
    const double* newestA() const noexcept { return channelA.data() + newest; }

    /** Channel 1 from the newest sample backwards. */
    const double* newestB() const noexcept { return channelB.data() + newest; }

    /** Channel 0 every other sample: element k is the sample ageSamples + 2k steps old. */
    const double* everyOtherA (int ageSamples) const noexcept
    {
        const int position = newest + ageSamples;
        return byParity[position & 1] + (position >> 1);
    }

    /** The squares of channel 0, laid out like everyOtherA. */
    const double* everyOtherSquareA (int ageSamples) const noexcept
    {
        const int position = newest + ageSamples;
        return squaresByParity[position & 1] + (position >> 1);
    }

    /** Age of logical ring index, 0 for the newest sample; indices count from the current
        pass over the ring, so they may be negative. */
    int ageOf (int ringIndex) const noexcept
    {
        int age = writeIndex - ringIndex;
        if (age < 0)
            age += ringSize;
        else if (age >= ringSize)
            age -= ringSize;
        return age;
    }

private:
    // Five samples of slack cover the tracker's batch; even, so both copies share a parity.
    static constexpr int physicalSize = ringSize + 8;

    std::vector<double> channelA, channelB, splitA, splitSquares;
    double* byParity[2] {};
    double* squaresByParity[2] {};
    int newest = 0;
    int writeIndex = 0;
};
