#pragma once

#include <vector>

/** A short sung-like phrase for hearing the correction without a file of one's own: a
    harmonic voice with vowel-like formants, vibrato, drifting intonation and a few notes
    clearly off pitch, in C major around the alto/tenor range. Deterministic. */
std::vector<float> makeDemoPhrase (double sampleRate);
