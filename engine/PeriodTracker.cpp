#include "PeriodTracker.h"

#include "SimdLevel.h"

#include <cmath>
#include <limits>

#if VELOR_X86_KERNELS
    #include <immintrin.h>
#endif

namespace
{
constexpr double startEnergy = 1.65e-5;
constexpr double holdEnergy = 1.5e-5;
constexpr int lowCentre = 29, highCentre = 30;
constexpr int windowLags = PeriodTracker::windowLags;
constexpr int batchSize = PeriodTracker::analysisInterval;

/** Where one analysis batch of five samples reads the history. Sample s (0 = oldest, age
    4 - s) reads, for window entry k, the sample L = baseLag + k before it at atLag[4 - s + k]
    and the one 2L before it (and its square) at twice[s & 1][k - s / 2]: the every-other-
    sample layout puts the even and the odd ages of the batch in two arrays. */
struct BatchStreams
{
    double x[batchSize];
    const double* atLag;
    const double* twice[2];
    const double* squareTwice[2];
};

// Energy gains the newest square and loses the one 2L back; the lag product gains
// x[n] x[n-L] and loses x[n-L] x[n-2L]. Five samples in order, each lag independent. The
// differences 0.5 E - C are always finite (the input is bounded), so a minimum followed by a
// search for the first equal entry agrees with a sequential scan for the smallest.

/** Index of the smallest 0.5 E - C, the lowest index on equal values. */
int smallestDifferencePortable (const double* energy, const double* corr) noexcept
{
    int best = 0;
    double smallest = 0.5 * energy[0] - corr[0];
    for (int k = 1; k < windowLags; ++k)
    {
        const double d = 0.5 * energy[k] - corr[k];
        if (d < smallest)
        {
            smallest = d;
            best = k;
        }
    }
    return best;
}

/** Adds the batch and returns the window entry with the smallest difference. */
int accumulateBatchPortable (double* __restrict energy, double* __restrict corr, const BatchStreams& b) noexcept
{
    for (int k = 0; k < windowLags; ++k)
    {
        double e = energy[k], c = corr[k];
        for (int s = 0; s < batchSize; ++s)
        {
            const double a = b.atLag[batchSize - 1 - s + k];
            const double twice = b.twice[s & 1][k - s / 2];
            e += b.x[s] * b.x[s] - b.squareTwice[s & 1][k - s / 2];
            c += b.x[s] * a - a * twice;
        }
        energy[k] = e;
        corr[k] = c;
    }
    return smallestDifferencePortable (energy, corr);
}

#if VELOR_X86_KERNELS
/** First of the 60 differences equal to minimum. */
VELOR_TARGET_AVX2 inline int firstEqual (const double* d, double minimum) noexcept
{
    const __m256d m = _mm256_set1_pd (minimum);
    for (int k = 0; k < windowLags; k += 4)
        if (const int mask = _mm256_movemask_pd (_mm256_cmp_pd (_mm256_loadu_pd (d + k), m, _CMP_EQ_OQ)); mask != 0)
            return k + __builtin_ctz (static_cast<unsigned> (mask));
    return 0;
}

/** The smallest of four lanes. */
VELOR_TARGET_AVX2 inline double smallestLane (__m256d lanes) noexcept
{
    lanes = _mm256_min_pd (lanes, _mm256_permute2f128_pd (lanes, lanes, 1));
    return _mm256_cvtsd_f64 (_mm256_min_pd (lanes, _mm256_permute_pd (lanes, 5)));
}

VELOR_TARGET_AVX2
int smallestDifferenceAvx2 (const double* energy, const double* corr) noexcept
{
    const __m256d half = _mm256_set1_pd (0.5);
    double d[windowLags];
    __m256d lanes = _mm256_set1_pd (std::numeric_limits<double>::infinity());
    for (int k = 0; k < windowLags; k += 4)
    {
        const __m256d v = _mm256_sub_pd (_mm256_mul_pd (half, _mm256_loadu_pd (energy + k)), _mm256_loadu_pd (corr + k));
        _mm256_storeu_pd (d + k, v);
        lanes = _mm256_min_pd (v, lanes);
    }
    return firstEqual (d, smallestLane (lanes));
}

/** Energy part of one batch for four entries at energy + k. */
VELOR_TARGET_AVX2 inline void addEnergies4 (double* energy, const __m256d* xx, const double* squareEven, const double* squareOdd, int k) noexcept
{
    __m256d e = _mm256_add_pd (_mm256_loadu_pd (energy + k), _mm256_sub_pd (xx[0], _mm256_loadu_pd (squareEven + k)));
    e = _mm256_add_pd (e, _mm256_sub_pd (xx[1], _mm256_loadu_pd (squareOdd + k)));
    e = _mm256_add_pd (e, _mm256_sub_pd (xx[2], _mm256_loadu_pd (squareEven + k - 1)));
    e = _mm256_add_pd (e, _mm256_sub_pd (xx[3], _mm256_loadu_pd (squareOdd + k - 1)));
    e = _mm256_add_pd (e, _mm256_sub_pd (xx[4], _mm256_loadu_pd (squareEven + k - 2)));
    _mm256_storeu_pd (energy + k, e);
}

/** c += x a - a b for four entries. */
VELOR_TARGET_AVX2 inline __m256d addProducts4 (__m256d c, __m256d x, const double* atLag, const double* twice) noexcept
{
    const __m256d a = _mm256_loadu_pd (atLag);
    return _mm256_add_pd (c, _mm256_sub_pd (_mm256_mul_pd (x, a), _mm256_mul_pd (a, _mm256_loadu_pd (twice))));
}

/** Product part of one batch for four entries at corr + k; returns the new lag products. */
VELOR_TARGET_AVX2 inline __m256d addAllProducts4 (double* corr, const __m256d* x, const BatchStreams& b, int k) noexcept
{
    __m256d c = addProducts4 (_mm256_loadu_pd (corr + k), x[0], b.atLag + 4 + k, b.twice[0] + k);
    c = addProducts4 (c, x[1], b.atLag + 3 + k, b.twice[1] + k);
    c = addProducts4 (c, x[2], b.atLag + 2 + k, b.twice[0] + k - 1);
    c = addProducts4 (c, x[3], b.atLag + 1 + k, b.twice[1] + k - 1);
    c = addProducts4 (c, x[4], b.atLag + k, b.twice[0] + k - 2);
    _mm256_storeu_pd (corr + k, c);
    return c;
}

// Energies and products in two passes: each keeps only its own five broadcasts in registers.
VELOR_TARGET_AVX2
int accumulateBatchAvx2 (double* __restrict energy, double* __restrict corr, const BatchStreams& b) noexcept
{
    __m256d broadcast[batchSize];
    for (int s = 0; s < batchSize; ++s)
        broadcast[s] = _mm256_set1_pd (b.x[s] * b.x[s]);
    for (int k = 0; k < windowLags; k += 4)
        addEnergies4 (energy, broadcast, b.squareTwice[0], b.squareTwice[1], k);

    for (int s = 0; s < batchSize; ++s)
        broadcast[s] = _mm256_set1_pd (b.x[s]);
    const __m256d half = _mm256_set1_pd (0.5);
    __m256d lanes = _mm256_set1_pd (std::numeric_limits<double>::infinity());
    double d[windowLags];
    for (int k = 0; k < windowLags; k += 4)
    {
        const __m256d c = addAllProducts4 (corr, broadcast, b, k);
        const __m256d v = _mm256_sub_pd (_mm256_mul_pd (half, _mm256_loadu_pd (energy + k)), c);
        _mm256_storeu_pd (d + k, v);
        lanes = _mm256_min_pd (v, lanes);
    }
    return firstEqual (d, smallestLane (lanes));
}

#endif

int smallestDifference (const double* energy, const double* corr) noexcept
{
#if VELOR_X86_KERNELS
    if (Simd::active() != SimdLevel::portable)
        return smallestDifferenceAvx2 (energy, corr);
#endif
    return smallestDifferencePortable (energy, corr);
}

int accumulateBatch (double* energy, double* corr, const BatchStreams& b) noexcept
{
#if VELOR_X86_KERNELS
    if (Simd::active() == SimdLevel::avx2)
        return accumulateBatchAvx2 (energy, corr, b);
#endif
    return accumulateBatchPortable (energy, corr, b);
}

/** One sample at ageSamples into every window entry. */
void accumulateOne (double* energy, double* corr, const SignalHistory& history, int ageSamples, int baseLag) noexcept
{
    const double x = history.newestA()[ageSamples];
    const double xx = x * x;
    const double* atLag = history.newestA() + ageSamples + baseLag;
    const double* twice = history.everyOtherA (ageSamples + 2 * baseLag);
    const double* square = history.everyOtherSquareA (ageSamples + 2 * baseLag);
    for (int k = 0; k < windowLags; ++k)
    {
        energy[k] += xx - square[k];
        corr[k] += x * atLag[k] - atLag[k] * twice[k];
    }
}

/** The sum of x[n-j] x[n-j-lag] over the last lag samples, newest first. */
double lagProduct (const SignalHistory& history, int lag) noexcept
{
    const double* x = history.newestA();
    double sum = 0.0;
    for (int j = 0; j < lag; ++j)
        sum += x[j] * x[j + lag];
    return sum;
}

double square (double x) noexcept { return x * x; }
} // namespace

bool PeriodTracker::start (const SignalHistory& history, int newBaseLag) noexcept
{
    // The highest lag reads 2 x lag samples back; beyond maxLagSamples that wraps onto new data.
    if (newBaseLag < 1 || newBaseLag + windowLags - 1 > SignalHistory::maxLagSamples)
        return false;

    baseLag = newBaseLag;
    const double* x = history.newestA();

    double sum = 0.0;
    for (int j = 0; j < 2 * baseLag; ++j)
        sum += x[j] * x[j];
    energy[0] = sum;

    if (energy[0] < startEnergy)
        return false;

    // Each further lag extends the energy window by two older samples.
    for (int k = 1; k < windowLags; ++k)
    {
        const int age = 2 * (baseLag + k - 1);
        energy[k] = energy[k - 1] + square (x[age]) + square (x[age + 1]);
    }

    for (int k = 0; k < windowLags; ++k)
        corr[k] = lagProduct (history, baseLag + k);

    // The first update after a start runs an analysis.
    analysisCountdown = analysisInterval - 1;
    pendingSamples = 0;
    return true;
}

int PeriodTracker::catchUp (const SignalHistory& history) noexcept
{
    const int pending = pendingSamples;
    pendingSamples = 0;
    if (pending == batchSize)
    {
        // Sample s is batchSize - 1 - s samples old.
        BatchStreams streams;
        for (int s = 0; s < batchSize; ++s)
            streams.x[s] = history.newestA()[batchSize - 1 - s];
        streams.atLag = history.newestA() + baseLag;
        for (int s = 0; s < 2; ++s)
        {
            streams.twice[s] = history.everyOtherA (batchSize - 1 - s + 2 * baseLag);
            streams.squareTwice[s] = history.everyOtherSquareA (batchSize - 1 - s + 2 * baseLag);
        }
        return accumulateBatch (energy.data(), corr.data(), streams);
    }

    for (int age = pending - 1; age >= 0; --age)
        accumulateOne (energy.data(), corr.data(), history, age, baseLag);
    return smallestDifference (energy.data(), corr.data());
}

double PeriodTracker::analyse (const SignalHistory& history) noexcept
{
    int m = catchUp (history);
    auto difference = [this] (int k) { return 0.5 * energy[k] - corr[k]; };

    bestIndex = m;
    if (m == 0 || m == windowLags - 1 || energy[m] < holdEnergy)
        return currentPeriod = 0.0;

    const double* x = history.newestA();

    // Follow the pitch by at most one lag per analysis, and give up where the window would
    // leave the ring's reach.
    if (m < lowCentre)
    {
        if (baseLag - 1 < 1)
            return currentPeriod = 0.0;

        --baseLag;
        for (int k = windowLags - 2; k >= 0; --k)
        {
            energy[k + 1] = energy[k];
            corr[k + 1] = corr[k];
        }
        energy[0] = energy[1] - square (x[2 * baseLag]) - square (x[2 * baseLag + 1]);
        corr[0] = lagProduct (history, baseLag);
        ++m;
    }
    else if (m > highCentre)
    {
        if (baseLag + windowLags > SignalHistory::maxLagSamples)
            return currentPeriod = 0.0;

        ++baseLag;
        for (int k = 0; k < windowLags - 1; ++k)
        {
            energy[k] = energy[k + 1];
            corr[k] = corr[k + 1];
        }
        const int age = 2 * (baseLag + windowLags - 2);
        energy[windowLags - 1] = energy[windowLags - 2] + square (x[age]) + square (x[age + 1]);
        corr[windowLags - 1] = lagProduct (history, baseLag + windowLags - 1);
        --m;
    }

    bestIndex = m;
    const double dm = difference (m - 1), d0 = difference (m), dp = difference (m + 1);
    const double period = baseLag + m + 0.5 * (dm - dp) / (dm - 2.0 * d0 + dp);

    if (! std::isfinite (period))
        return currentPeriod = 0.0;

    return currentPeriod = period;
}
