/*
 * Converts between milliseconds, positions on the bar and design x on a square-root scale, so the
 * bar gives more of its length to short times. It also derives the value's text, the places of the
 * controls, the glide and the readout fade for the control.
 */
#include "RetuneSpeed.h"

#include <cmath>

namespace RetuneSpeed
{
float positionOf (float ms) noexcept
{
    // 25 ms gives 1 - sqrt(0.25) = 0.5, half way along; msAtPosition undoes this as 100 * (1 -
    // position)^2.
    return 1.0f - std::sqrt (juce::jlimit (0.0f, 1.0f, ms / 100.0f));
}

float msAtPosition (float position) noexcept
{
    const float p = 1.0f - juce::jlimit (0.0f, 1.0f, position);
    return 100.0f * p * p;
}

int barEndFor (float ms) noexcept
{
    // In double, so that 25 ms lands exactly on 314.5 units, which rounds half to even.
    const double t = 1.0 - std::sqrt (juce::jlimit (0.0, 1.0, (double) ms / 100.0));
    return barLeft + juce::roundToInt (travel * t);
}

float msAt (float designX) noexcept
{
    // A pointer at 1643 maps to (1643 + 22 - 1665) / 629 = 0, which is 100 ms.
    return msAtPosition ((designX + (float) pointerOffset - (float) barLeft) / (float) travel);
}

juce::String valueText (float ms)
{
    const float r = std::round (ms * 10.0f) / 10.0f;
    // 12.46 rounds to 12.5 and shows as "12.5"; 12.96 rounds to 13.0 and shows as "13".
    if (std::abs (r - std::round (r)) < 0.05f)
        return juce::String (juce::roundToInt (r));
    return juce::String (r, 1);
}

int presetIndexFor (float ms) noexcept
{
    for (int i = 0; i < (int) presetMs.size(); ++i)
        if (std::abs (ms - presetMs[(size_t) i]) < 0.01f)
            return i;
    return -1;
}

juce::Rectangle<int> stripArea (bool dark) noexcept
{
    return dark ? juce::Rectangle<int> (300, 1420, 1800, 208) : juce::Rectangle<int> (300, 1495, 1800, 297);
}

juce::Rectangle<int> presetArea (int index, bool dark) noexcept
{
    return { 345 + 570 * index, dark ? 1462 : 1627, 570, 147 };
}

juce::Rectangle<int> barMoveArea (int fromX, int toX) noexcept
{
    // The bloom and spill pictures reach 150 units either side of the end; two more cover the
    // glow's ramp and rounding.
    const int left = juce::jmin (fromX, toX), right = juce::jmax (fromX, toX);
    // From 1979 to 2294: left is 1827 and width is 300 + 315 + 4 = 619.
    return { left - 152, 0, 300 + (right - left) + 4, 260 };
}

int glidingBarEnd (int fromX, int toX, double elapsedMs) noexcept
{
    const double u = juce::jlimit (0.0, 1.0, elapsedMs / glideMs);
    if (u >= 1.0)
        return toX;
    // Half way through the glide, u = 0.5 gives 1 - 0.125 = 0.875 of the way.
    const double e = 1.0 - (1.0 - u) * (1.0 - u) * (1.0 - u);
    return fromX + juce::roundToInt ((toX - fromX) * e);
}

float nextReadoutOpacity (float opacity, bool show) noexcept
{
    const float target = show ? 1.0f : 0.0f;
    if (juce::approximatelyEqual (opacity, target))
        return opacity;
    // From 0 the opacity goes 0.34, 0.68, 1; from 1 it needs nine steps of 0.12 to reach 0.
    return opacity < target ? juce::jmin (opacity + 0.34f, 1.0f) : juce::jmax (opacity - 0.12f, 0.0f);
}

float roundedMs (float ms, bool fine) noexcept
{
    const float rounded = fine ? std::round (ms * 10.0f) / 10.0f : std::round (ms);
    return juce::jlimit (0.0f, 100.0f, rounded);
}

float afterWheelStep (float currentMs, float delta, bool fine) noexcept
{
    const float step = fine ? 0.1f : 1.0f;
    // Raising the position lowers the ms value.
    const float position = positionOf (currentMs) + delta * 0.25f * step;
    // For example, at 50 ms with delta 0.01 and not fine, the position goes from about 0.2929 to
    // 0.2954. That gives about 49.65 ms, which rounds back to 50, so the check below returns 49
    // instead.
    const float value = roundedMs (msAtPosition (position), fine);

    // Small steps (a touchpad, a fine wheel) would otherwise round back to where they started.
    if (std::abs (value - currentMs) < step * 0.5f)
        return roundedMs (delta > 0.0f ? currentMs - step : currentMs + step, fine);
    return value;
}
} // namespace RetuneSpeed
