#include "PitchSearch.h"

#include "SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if VELOR_X86_KERNELS
    #include <immintrin.h>
#endif

namespace
{
constexpr double dipThreshold = 0.1;
constexpr double skipThreshold = dipThreshold + 0.5;
constexpr double agreement = 0.1;
constexpr int maxCandidates = 3;
constexpr int minCount = 11;

/** D for lags 1 .. n-1: (0.5 E - C) / E, or 1 where E is not positive. */
void normalisedDifferencesPortable (double* dip, const double* corr, const double* energy, int n) noexcept
{
    for (int lag = 1; lag < n; ++lag)
        dip[lag] = energy[lag] > 0.0 ? (0.5 * energy[lag] - corr[lag]) / energy[lag] : 1.0;
}

/** Marks the strict local minima of D among the lags from 'from' on: bit b of words[w] stands
    for lag from + 64 w + b. Marks may run up to three lags past 'to'. */
void markMinimaPortable (const double* dip, int from, int to, uint64_t* words) noexcept
{
    for (int lag = from; lag <= to; ++lag)
        if (dip[lag - 1] > dip[lag] && dip[lag + 1] > dip[lag])
            words[(lag - from) >> 6] |= 1ull << ((lag - from) & 63);
}

#if VELOR_X86_KERNELS
// Every lane is divided, and lanes whose energy is not positive take 1 instead; the others
// get exactly the quotient the scalar form computes.
VELOR_TARGET_AVX2
void normalisedDifferencesAvx2 (double* dip, const double* corr, const double* energy, int n) noexcept
{
    const __m256d half = _mm256_set1_pd (0.5), one = _mm256_set1_pd (1.0), zero = _mm256_setzero_pd();
    int lag = 1;
    for (; lag + 4 <= n; lag += 4)
    {
        const __m256d e = _mm256_loadu_pd (energy + lag);
        const __m256d q = _mm256_div_pd (_mm256_sub_pd (_mm256_mul_pd (half, e), _mm256_loadu_pd (corr + lag)), e);
        _mm256_storeu_pd (dip + lag, _mm256_blendv_pd (one, q, _mm256_cmp_pd (e, zero, _CMP_GT_OQ)));
    }
    for (; lag < n; ++lag)
        dip[lag] = energy[lag] > 0.0 ? (0.5 * energy[lag] - corr[lag]) / energy[lag] : 1.0;
}

// Four lags at a time, sixteen fours to a word; reads up to four entries past 'to' + 1, for
// which the difference buffer is padded.
VELOR_TARGET_AVX2
void markMinimaAvx2 (const double* dip, int from, int to, uint64_t* words) noexcept
{
    for (int lag = from, word = 0; lag <= to; ++word)
    {
        uint64_t bits = 0;
        for (int shift = 0; shift < 64 && lag <= to; shift += 4, lag += 4)
        {
            const __m256d d0 = _mm256_loadu_pd (dip + lag);
            const __m256d below = _mm256_and_pd (_mm256_cmp_pd (_mm256_loadu_pd (dip + lag - 1), d0, _CMP_GT_OQ),
                                                 _mm256_cmp_pd (_mm256_loadu_pd (dip + lag + 1), d0, _CMP_GT_OQ));
            bits |= static_cast<uint64_t> (_mm256_movemask_pd (below)) << shift;
        }
        words[word] = bits;
    }
}
#endif

void normalisedDifferences (double* dip, const double* corr, const double* energy, int n) noexcept
{
#if VELOR_X86_KERNELS
    if (Simd::active() != SimdLevel::portable)
        return normalisedDifferencesAvx2 (dip, corr, energy, n);
#endif
    normalisedDifferencesPortable (dip, corr, energy, n);
}

void markMinima (const double* dip, int from, int to, uint64_t* words) noexcept
{
#if VELOR_X86_KERNELS
    if (Simd::active() != SimdLevel::portable)
        return markMinimaAvx2 (dip, from, to, words);
#endif
    markMinimaPortable (dip, from, to, words);
}

// One decimated sample into the running sums of every lag: the lag product gains its newest
// term and loses its oldest, the energy over twice the lag likewise.
VELOR_VECTOR_CLONES
void accumulateLags (double* corr, double* energy, const double* s1, const double* s2, double d, int numLags) noexcept
{
    const double dd = d * d;
    for (int lag = 0; lag < numLags; ++lag)
    {
        corr[lag] += s1[lag] * d - s2[lag] * s1[lag];
        energy[lag] += dd - s2[lag] * s2[lag];
    }
}
} // namespace

PitchSearch::PitchSearch()
    : ring (2 * ringLength), ringByParity (2 * ringLength), corr (numLags), energy (numLags),
      difference (numLags + 8) // padded for the four-lag reads of markMinima
{
    design (44100.0, 1);
}

double PitchSearch::cutoffHz (int voiceType) noexcept
{
    // Soprano, Alto/Tenor, Baritone/Bass, Instrument, and a low band for the deepest voices.
    constexpr double cutoffs[] = { 600.0, 400.0, 300.0, 1000.0, 200.0 };
    return cutoffs[std::clamp (voiceType, 0, 4)];
}

void PitchSearch::design (double engineRate, int voiceType) noexcept
{
    if (! (engineRate > 0.0))
        return;

    const double cutoff = cutoffHz (voiceType);
    chain.highPass.designHighPass (engineRate);
    chain.lowPass1.designLowPass (engineRate, cutoff);
    chain.lowPass2.designLowPass (engineRate, 1.5 * cutoff);
}

void PitchSearch::clearFilters() noexcept
{
    chain.lowPass1.clearHistory();
    chain.lowPass2.clearHistory();
    chain.highPass.clearHistory();
}

void PitchSearch::clear() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0);
    std::fill (ringByParity.begin(), ringByParity.end(), 0.0);
    std::fill (corr.begin(), corr.end(), 0.0);
    std::fill (energy.begin(), energy.end(), 0.0);
    newest = 0;
    count = 0;
}

void PitchSearch::accumulate (double d) noexcept
{
    newest = (newest == 0 ? ringLength : newest) - 1;
    ring[newest] = d;
    ring[newest + ringLength] = d;
    double* parity = ringByParity.data() + (newest & 1) * ringLength;
    parity[newest >> 1] = d;
    parity[(newest >> 1) + ringLength / 2] = d;

    // s1 is the sample lag steps old, s2 the one twice as old.
    accumulateLags (corr.data(), energy.data(), ring.data() + newest, parity + (newest >> 1), d, numLags);
}

int PitchSearch::step (double d, int voiceType) noexcept
{
    if (clearPending)
    {
        clearPending = false;
        clear();
    }

    accumulate (d);

    if (++count < minCount)
        return 0;

    // The tracker examines the 60 lags from L - 30 to L + 29, so the estimate sits in the
    // middle of its window.
    constexpr int halfWindow = 30;
    const auto lag = static_cast<int> (findPeriod (voiceType) + 0.5);
    return lag != 0 ? lag - halfWindow : 0;
}

double PitchSearch::findPeriod (int voiceType) const noexcept
{
    // Lags grow with the history: a lag is only trusted once twice its length has been seen.
    const int n = std::min ((count - 6) / 2, numLags - 1);
    double* dip = difference.data();

    // Normalised squared difference: 0 for a signal that repeats exactly after the lag,
    // about 0.5 for unrelated samples.
    normalisedDifferences (dip, corr.data(), energy.data(), n);

    if (n < 5)
        return 0.0;

    // Skip the dip around lag 0: start after the first lag that climbs above the threshold.
    int start = n - 1;
    if (dip[2] > skipThreshold)
        start = 3;
    else
        for (int lag = 3; lag <= n - 3; ++lag)
            if (dip[lag] > skipThreshold)
            {
                start = lag + 1;
                break;
            }

    if (start >= n - 1)
        return 0.0;

    uint64_t minima[(numLags + 63) / 64] {};
    markMinima (dip, start, n - 2, minima);

    double candidates[maxCandidates];
    int numCandidates = 0;

    for (int word = 0; word < (numLags + 63) / 64 && numCandidates < maxCandidates; ++word)
        for (uint64_t bits = minima[word]; bits != 0 && numCandidates < maxCandidates; bits &= bits - 1)
        {
            const int lag = start + 64 * word + __builtin_ctzll (bits);
            if (lag > n - 2)
                break;
            const double dm = dip[lag - 1], d0 = dip[lag], dp = dip[lag + 1];

            // The vertex lies at most (dm - 2 d0 + dp) / 8 below d0. Most minima of a noisy D
            // stay clear of the threshold by far more than any rounding: no division needed.
            const double margin = 1e-9 * (1.0 + std::abs (dm) + std::abs (d0) + std::abs (dp));
            if (d0 - 0.125 * (dm - 2.0 * d0 + dp) >= dipThreshold + margin)
                continue;

            // Vertex of the parabola through the three points, and its value.
            const double p = 0.5 * (dm - dp) / (dm - 2.0 * d0 + dp);
            const double v = 0.5 * dm * p * (p - 1.0) - d0 * (p + 1.0) * (p - 1.0) + 0.5 * dp * p * (p + 1.0);
            if (v < dipThreshold)
                candidates[numCandidates++] = (lag + p) * decimation;
        }

    return combineCandidates (candidates, numCandidates, voiceType);
}

double PitchSearch::combineCandidates (const double* c, int count, int voiceType) noexcept
{
    if (count >= 3)
    {
        const double e1 = c[1] - c[0];
        const double e2 = c[2] - c[1];
        if (std::abs (c[0] - e1) < agreement * c[0] && std::abs (e1 - e2) < agreement * c[0])
            return (c[0] + e2 + e1) / 3.0;
        // The first dip may be a multiple of the period; then the common spacing is the period.
        if (std::abs (e1 - e2) < agreement * e1)
            return (e1 + e2) / 2.0;
        return 0.0;
    }

    if (count == 2)
    {
        const double e1 = c[1] - c[0];
        return std::abs (c[0] - e1) < agreement * c[0] ? (e1 + c[0]) / 2.0 : 0.0;
    }

    // A single dip is too easily a formant; only the low band trusts it.
    constexpr int lowBandVoice = 4;
    if (count == 1 && voiceType == lowBandVoice)
        return c[0];

    return 0.0;
}
