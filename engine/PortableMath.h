#pragma once

#include <cmath>

/** Powers of two and their logarithms from additions, multiplications and divisions alone, plus
    the exact frexp, ldexp and floor. The C library's exp, log and pow may differ in the last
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
} // namespace PortableMath
