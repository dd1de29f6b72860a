#pragma once

#include <cmath>

/** Powers of two and their logarithms, sines, cosines and angles from additions, multiplications,
    divisions and square roots alone, plus the exact frexp, ldexp and floor. The C library's exp, log and pow may differ in the last
    bit from one platform's library to another's; these give the same bits wherever IEEE
    doubles are computed without fused multiply-adds, so the expression controls that need them
    on every analysis keep the output identical across platforms. Accurate to a few units in the
    last place, far below a thousandth of a cent. */
namespace PortableMath
{
/** log2 (x) for a finite x > 0; 0 for anything else. */
inline double log2 (double x) noexcept
{
    if (! (x > 0.0) || ! std::isfinite (x))
        return 0.0;

    // x = m 2^e with m in [sqrt(1/2), sqrt(2)), then ln m = 2 atanh ((m - 1) / (m + 1)).
    int e = 0;
    double m = std::frexp (x, &e);
    if (m < 0.70710678118654752440)
    {
        m *= 2.0;
        --e;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double sum = 0.0;
    for (int k = 23; k >= 3; k -= 2)
        sum = (sum + 1.0 / k) * s2;
    const double lnM = 2.0 * s * (1.0 + sum);
    return e + lnM * 1.44269504088896340736;
}

/** 2^y; saturates outside about +-1000. */
inline double exp2 (double y) noexcept
{
    if (! (y > -1000.0))
        return 0.0;
    if (! (y < 1000.0))
        return std::ldexp (1.0, 1000);

    // 2^y = 2^n e^r with n the nearest whole number and |r| <= ln 2 / 2.
    const double n = std::floor (y + 0.5);
    const double r = (y - n) * 0.69314718055994530942;
    double sum = 1.0;
    for (int k = 16; k >= 1; --k)
        sum = 1.0 + sum * r / k;
    return std::ldexp (sum, static_cast<int> (n));
}

/** sin (x) and cos (x) for a finite |x| up to a few hundred; accurate to a few units in the last
    place for |x| <= 2 pi. */
inline void sinCos (double x, double& sine, double& cosine) noexcept
{
    // x = q pi/2 + r with |r| <= pi/4; the reduction loses a few bits only for large x.
    constexpr double halfPi = 1.57079632679489661923;
    const double q = std::floor (x / halfPi + 0.5);
    const double r = (x - q * 1.57079632673412561417) - q * 6.07710050650619224932e-11;
    const double r2 = r * r;
    double s = 1.0, c = 1.0;
    // Taylor series from the far end: |r| <= pi/4 needs terms up to r^21.
    for (int k = 21; k >= 3; k -= 2)
        s = 1.0 - s * r2 / (k * (k - 1));
    for (int k = 22; k >= 2; k -= 2)
        c = 1.0 - c * r2 / (k * (k - 1));
    s *= r;
    switch (static_cast<long long> (q) & 3)
    {
        case 0: sine = s; cosine = c; break;
        case 1: sine = c; cosine = -s; break;
        case 2: sine = -s; cosine = -c; break;
        default: sine = -c; cosine = s; break;
    }
}

/** The angle of the point (x, y) in -pi .. pi, as std::atan2; 0 for the origin. */
inline double atan2 (double y, double x) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double ax = std::fabs (x), ay = std::fabs (y);
    if (! (ax > 0.0 || ay > 0.0))
        return 0.0;

    // atan of t = min / max (0 .. 1), halved twice by atan t = 2 atan (t / (1 + sqrt (1 + t^2)))
    // to at most tan (pi / 16), where the series converges fast.
    const bool steep = ay > ax;
    double t = steep ? ax / ay : ay / ax;
    for (int halving = 0; halving < 2; ++halving)
        t = t / (1.0 + std::sqrt (1.0 + t * t));
    const double t2 = t * t;
    double sum = 0.0;
    for (int k = 27; k >= 3; k -= 2)
        sum = (sum + ((k & 2) != 0 ? -1.0 : 1.0) / k) * t2;
    double angle = 4.0 * t * (1.0 + sum);

    if (steep)
        angle = pi / 2 - angle;
    if (x < 0.0)
        angle = pi - angle;
    return y < 0.0 ? -angle : angle;
}
} // namespace PortableMath
