/*
 * Allocates the stored histories, each twice physicalSize long, and clears them to zero with the
 * write position back at index 0.
 */
#include "SignalHistory.h"

#include <algorithm>

SignalHistory::SignalHistory()
    : channelA (2 * physicalSize), channelB (2 * physicalSize),
      splitA (2 * physicalSize), splitSquares (2 * physicalSize)
{
    // The parity views share one buffer: parity 1 starts physicalSize after parity 0.
    byParity[0] = splitA.data();
    byParity[1] = splitA.data() + physicalSize;
    squaresByParity[0] = splitSquares.data();
    squaresByParity[1] = splitSquares.data() + physicalSize;
}

void SignalHistory::clear() noexcept
{
    for (auto* v : { &channelA, &channelB, &splitA, &splitSquares })
        std::fill (v->begin(), v->end(), 0.0);
    newest = 0;
    writeIndex = 0;
}
