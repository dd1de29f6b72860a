#include "FormantShifter.h"

#include "PortableMath.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

void FormantShifter::prepare (double engineRate) noexcept
{
    if (engineRate > 0.0)
    {
        fadeStep = 1.0 / std::max (1.0, std::floor (engineRate * fadeSeconds + 0.5));
        repeatWindow = static_cast<int> (std::floor (engineRate * repeatSeconds + 0.5));
    }
}

void FormantShifter::reset() noexcept
{
    previousDelay = delay;
    delayFade = 1.0;
    clock = 0.0;
    chainRunning = false;
    missedRepeats = 0;
    nextCandidate = 0.0;
    firstMark = numMarks = 0;
    streamOn = false;
    nextCentre = nextSpawn = 0.0;
    rising = false;
    voicedMix = voicedTarget = 0.0;
    numGrains = 0;
}

void FormantShifter::setDelay (int samples) noexcept
{
    samples = std::clamp (samples, 1, SignalHistory::ringSize - 2);
    if (samples == delay)
        return;
    previousDelay = delay;
    delay = samples;
    delayFade = 0.0;
}

void FormantShifter::rebase() noexcept
{
    clock -= rebaseAt;
    nextCandidate -= rebaseAt;
    nextCentre -= rebaseAt;
    nextSpawn -= rebaseAt;
    for (auto& mark : marks)
        mark.position -= rebaseAt;
}

double FormantShifter::phaseZeroNear (const SignalHistory& history, double periodSamples, double position) const noexcept
{
    // S = sum over the last period of x(now - j) e^(i w j), w = 2 pi / T. For a fundamental
    // A cos (w (t - m)), S = (A N / 2) e^(i w (now - m)): its angle places the phase-zero
    // points m, one period apart.
    const double w = 2.0 * pi / periodSamples;
    const int n = static_cast<int> (std::floor (periodSamples + 0.5));
    double stepSine, stepCosine;
    PortableMath::sinCos (w, stepSine, stepCosine);
    const double* x = history.newestA();
    double re = 0.0, im = 0.0, c = 1.0, s = 0.0;
    double energy = 0.0, sumC = 0.0, sumS = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const double e = x[j] * x[j];
        re += e * c;
        im += e * s;
        energy += e;
        sumC += c;
        sumS += s;
        const double previous = c;
        c = c * stepCosine - s * stepSine;
        s = s * stepCosine + previous * stepSine;
    }
    const double mean = energy / n;
    re -= mean * sumC;
    im -= mean * sumS;

    const double m = clock - PortableMath::atan2 (im, re) / w;
    return m + std::floor ((position - m) / periodSamples + 0.5) * periodSamples;
}

void FormantShifter::addMark (double position, double periodSamples, bool extrapolated) noexcept
{
    if (numMarks == maxMarks)
    {
        firstMark = (firstMark + 1) % maxMarks;
        --numMarks;
    }
    auto& mark = marks[static_cast<size_t> ((firstMark + numMarks) % maxMarks)];
    mark.position = position;
    mark.periodSamples = periodSamples;
    mark.extrapolated = extrapolated;
    ++numMarks;
}

bool FormantShifter::repeatsAt (const SignalHistory& history, double periodSamples, double threshold) const noexcept
{
    const int lag = static_cast<int> (std::floor (periodSamples + 0.5));
    const int length = std::max (repeatWindow, 2 * lag);
    const double* x = history.newestA();
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (int j = 0; j < length; ++j)
    {
        xy += x[j] * x[j + lag];
        xx += x[j] * x[j];
        yy += x[j + lag] * x[j + lag];
    }
    return xy >= threshold * std::sqrt (xx * yy) && xy > 0.0;
}

void FormantShifter::followMarks (const SignalHistory& history, double periodSamples) noexcept
{
    // Checked once a period, and again a period later while it fails. A running chain goes on
    // through one period that fails, as a fast glide or a rough onset may.
    if (repeatsAt (history, periodSamples, chainRunning ? holdThreshold : startThreshold))
    {
        missedRepeats = 0;
    }
    else if (! chainRunning || ++missedRepeats > 1)
    {
        chainRunning = false;
        nextCandidate = clock + periodSamples;
        return;
    }
    if (! chainRunning)
    {
        startChain (history, periodSamples);
        return;
    }
    const double measured = phaseZeroNear (history, periodSamples, nextCandidate);
    const double mark = nextCandidate + markPull * (measured - nextCandidate);
    addMark (mark, periodSamples, false);
    nextCandidate = mark + periodSamples;
}

void FormantShifter::startChain (const SignalHistory& history, double periodSamples) noexcept
{
    chainRunning = true;
    const double newest = phaseZeroNear (history, periodSamples, clock - 0.5 * periodSamples);

    // The voice was there before the tracker caught it: the periods back to where the output
    // stands now get marks too, so the grains can take over at once.
    const int back = std::min (static_cast<int> ((delay + 2.0 * periodSamples) / periodSamples), maxMarks / 2);
    const double earliest = newest - back * periodSamples;

    // Marks made up past the end of an earlier stretch give way to the real ones.
    while (numMarks > 0 && getMark (numMarks - 1).position > earliest - 0.5 * periodSamples)
        --numMarks;
    for (int k = back; k >= 0; --k)
        addMark (newest - k * periodSamples, periodSamples, false);
    nextCandidate = newest + periodSamples;
}

void FormantShifter::scheduleGrains (double periodSamples, double ratio) noexcept
{
    if (! streamOn && ! startStream())
        return;
    while (streamOn && clock >= nextSpawn)
        spawnGrain (periodSamples, ratio);
}

bool FormantShifter::startStream() noexcept
{
    // The first grain is centred where the output reaches the earliest mark it has not passed:
    // cut around that mark at exactly the delay, it continues the plain delayed input.
    for (int i = 0; i < numMarks; ++i)
    {
        const Mark mark = getMark (i);
        if (mark.extrapolated || mark.position + delay < clock)
            continue;
        streamOn = true;
        numGrains = 0;
        nextCentre = mark.position + delay;
        nextSpawn = std::max (clock, nextCentre - outputHalfLength (mark.periodSamples));
        rising = true;
        return true;
    }
    return false;
}

void FormantShifter::stopStream() noexcept
{
    streamOn = false;
    numGrains = 0;
    voicedMix = voicedTarget = 0.0;
}

void FormantShifter::spawnGrain (double periodSamples, double ratio) noexcept
{
    const double rate = std::clamp (ratio, 0.5, 2.0);
    const double factor = formantFactor;
    const double target = nextCentre - delay;

    // Past the end of the marks once the pitch is gone: more, one period apart, to fade out on.
    if (! chainRunning && numMarks > 0)
    {
        Mark last = getMark (numMarks - 1);
        while (last.position + 0.5 * last.periodSamples < target)
        {
            last.position += last.periodSamples;
            addMark (last.position, last.periodSamples, true);
        }
    }

    // The mark nearest to where the output stands in the input, among those whose grain
    // reads only input that is there: every read at least one sample old and inside the history.
    int best = -1;
    double bestDistance = 0.0;
    for (int i = 0; i < numMarks; ++i)
    {
        const Mark mark = getMark (i);
        const double halfLength = outputHalfLength (mark.periodSamples);
        const double lag = nextCentre - mark.position;
        const double sweep = halfLength * std::abs (1.0 - factor);
        if (lag - sweep < 2.0 || lag + sweep + mark.periodSamples > SignalHistory::ringSize - 4)
            continue;
        const double distance = std::abs (mark.position - target);
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    // The target period: the tracked one over the ratio, or once the pitch is gone, the last
    // mark's period.
    const double lastPeriod = numMarks > 0 ? getMark (numMarks - 1).periodSamples : 0.5 * delay;
    const double spacing = (periodSamples > 0.0 && chainRunning ? periodSamples : lastPeriod) / rate;

    if (best < 0)
    {
        // Nothing to cut from: fade to the plain input and try again a period on.
        voicedTarget = 0.0;
        nextCentre += spacing;
        nextSpawn = nextCentre - outputHalfLength (lastPeriod);
        return;
    }

    const Mark mark = getMark (best);
    if (mark.extrapolated)
    {
        voicedTarget = 0.0;
        if (voicedMix == 0.0)
        {
            stopStream();
            return;
        }
    }
    else
    {
        voicedTarget = 1.0;
    }

    const double halfLength = outputHalfLength (mark.periodSamples);
    const double start = nextCentre - halfLength;
    if (start > clock)
    {
        // Its period is shorter than the one expected: it starts a little later.
        nextSpawn = start;
        return;
    }

    const double remaining = nextCentre + halfLength - clock;
    if (remaining > 0.0 && numGrains < maxGrains)
    {
        Grain& grain = grains[static_cast<size_t> (numGrains++)];
        const double step = pi / halfLength;
        PortableMath::sinCos (step, grain.stepSine, grain.stepCosine);
        PortableMath::sinCos (step * (clock - start), grain.sine, grain.cosine);
        grain.remaining = static_cast<int> (std::ceil (remaining));

        // Output time t reads input at mark + (t - centre) x factor.
        const double age = clock - (mark.position + (clock - nextCentre) * factor);
        grain.age = static_cast<int> (std::floor (age + 0.5));
        grain.ageFraction = age - grain.age;
        const double ageStep = 1.0 - factor;
        grain.step.whole = static_cast<int> (std::floor (ageStep + 0.5));
        grain.step.fraction = ageStep - grain.step.whole;
        grain.gain = 1.0 / std::sqrt (rate);
    }

    nextCentre += spacing;
    nextSpawn = nextCentre - outputHalfLength (lastPeriod);
}
