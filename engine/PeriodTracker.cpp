#include "PeriodTracker.h"

#include "VectorClones.h"

#include <cmath>

namespace
{
constexpr double startEnergy = 1.65e-5;
constexpr double holdEnergy = 1.5e-5;
constexpr int lowCentre = 29, highCentre = 30;
constexpr int windowLags = PeriodTracker::windowLags;
constexpr int batchSize = PeriodTracker::analysisInterval;

/** What one sample adds to the window: the sample, its square, and the history at one and
    at two lags behind it for each window entry. */
struct LagTerms
{
    double x, xx;
    const double* atLag;
    const double* atTwiceLag;
    const double* squareAtTwiceLag;
};

LagTerms termsFor (const SignalHistory& history, int ageSamples, int baseLag) noexcept
{
    const double x = history.newestA()[ageSamples];
    return { x, x * x,
             history.newestA() + ageSamples + baseLag,
             history.everyOtherA (ageSamples + 2 * baseLag),
             history.everyOtherSquareA (ageSamples + 2 * baseLag) };
}

// Energy gains the newest square and loses the one 2L back; the lag product gains
// x[n] x[n-L] and loses x[n-L] x[n-2L].
VELOR_VECTOR_CLONES
void accumulateBatch (double* __restrict energy, double* __restrict corr, const LagTerms* t) noexcept
{
    const LagTerms t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3], t4 = t[4];
    for (int k = 0; k < windowLags; ++k)
    {
        double e = energy[k], c = corr[k];
        e += t0.xx - t0.squareAtTwiceLag[k];
        c += t0.x * t0.atLag[k] - t0.atLag[k] * t0.atTwiceLag[k];
        e += t1.xx - t1.squareAtTwiceLag[k];
        c += t1.x * t1.atLag[k] - t1.atLag[k] * t1.atTwiceLag[k];
        e += t2.xx - t2.squareAtTwiceLag[k];
        c += t2.x * t2.atLag[k] - t2.atLag[k] * t2.atTwiceLag[k];
        e += t3.xx - t3.squareAtTwiceLag[k];
        c += t3.x * t3.atLag[k] - t3.atLag[k] * t3.atTwiceLag[k];
        e += t4.xx - t4.squareAtTwiceLag[k];
        c += t4.x * t4.atLag[k] - t4.atLag[k] * t4.atTwiceLag[k];
        energy[k] = e;
        corr[k] = c;
    }
}

VELOR_VECTOR_CLONES
void accumulateOne (double* __restrict energy, double* __restrict corr, LagTerms t) noexcept
{
    for (int k = 0; k < windowLags; ++k)
    {
        energy[k] += t.xx - t.squareAtTwiceLag[k];
        corr[k] += t.x * t.atLag[k] - t.atLag[k] * t.atTwiceLag[k];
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

void PeriodTracker::catchUp (const SignalHistory& history) noexcept
{
    if (pendingSamples == batchSize)
    {
        LagTerms terms[batchSize];
        for (int s = 0; s < batchSize; ++s)
            terms[s] = termsFor (history, batchSize - 1 - s, baseLag);
        accumulateBatch (energy.data(), corr.data(), terms);
    }
    else
    {
        for (int age = pendingSamples - 1; age >= 0; --age)
            accumulateOne (energy.data(), corr.data(), termsFor (history, age, baseLag));
    }
    pendingSamples = 0;
}

double PeriodTracker::analyse (const SignalHistory& history) noexcept
{
    catchUp (history);

    auto difference = [this] (int k) { return 0.5 * energy[k] - corr[k]; };

    int m = 0;
    double smallest = difference (0);
    for (int k = 1; k < windowLags; ++k)
    {
        const double d = difference (k);
        if (d < smallest)
        {
            smallest = d;
            m = k;
        }
    }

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
