/*
 * Puts both read positions startDistance before ring index 0, with no crossfade running.
 */
#include "PitchShifter.h"

void PitchShifter::reset() noexcept
{
    readA = readB = -startDistance;
    fracA = fracB = 0.0;
    fadeGain = 1.0;
}
