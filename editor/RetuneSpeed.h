#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The retune-speed control's arithmetic: the mapping between milliseconds and the light bar,
    the value's text, the places of the bar, the presets and the readout in the design space,
    and the bar's glide and the readout's fade as functions of time. Pure functions; the
    control itself is RetuneSpeedControl. */
namespace RetuneSpeed
{
/** The bar's end runs from barLeft (100 ms) to barLeft + travel (0 ms), in design units. */
constexpr int barLeft = 1665;
constexpr int travel = 629;

/** A pointer at design x stands for the bar's end this far to its right. */
constexpr int pointerOffset = 22;

/** The three presets' values, ms. */
constexpr std::array<float, 3> presetMs { 0.0f, 5.0f, 25.0f };

/** How long the bar glides after a preset click, ms. */
constexpr double glideMs = 240.0;

/** How long the readout stays after the pointer leaves, a release, a wheel step or a preset
    click, ms. */
constexpr double readoutStayMs = 600.0;

/** Position on the bar for a value in ms: 0 at 100 ms, 1 at 0 ms (values outside 0 to 100 are
    clamped). */
float positionOf (float ms) noexcept;

/** The value in ms for a position on the bar (clamped to 0 to 1). */
float msAtPosition (float position) noexcept;

/** Design x of the bar's end for a value: 2294 at 0 ms, 1979 at 25 ms, 1665 at 100 ms. */
int barEndFor (float ms) noexcept;

/** The value a pointer at design x stands for, unrounded. */
float msAt (float designX) noexcept;

/** The value as the window shows it, without its unit: one decimal place, or none when that
    decimal is 0 ("12.5", "13"). */
juce::String valueText (float ms);

/** The preset whose value ms is (within 0.01), or -1. */
int presetIndexFor (float ms) noexcept;

/** Where the preset strip's picture lies, for the dark or light skin. */
juce::Rectangle<int> stripArea (bool dark) noexcept;

/** Where preset i takes clicks. */
juce::Rectangle<int> presetArea (int index, bool dark) noexcept;

/** Where the slider that takes presses, drags and wheel steps over the bar lies. */
const juce::Rectangle<int> sliderArea { 1595, 63, 720, 96 };

/** The readout under the bar, as far as it can reach. */
const juce::Rectangle<int> readoutArea { 1530, 120, 850, 140 };

/** The design area a move of the bar's end from one x to another changes: the band between
    them plus the reach of the 300-wide bloom and spill on each side. */
juce::Rectangle<int> barMoveArea (int fromX, int toX) noexcept;

/** Where the bar's end is, elapsedMs into a glide from one x to another: eased out (cubic),
    exactly at the end from glideMs on. */
int glidingBarEnd (int fromX, int toX, double elapsedMs) noexcept;

/** The readout's opacity one timer tick later, moving towards 1 while it should show and 0
    otherwise: up by 0.34 a tick (in within 3 ticks), down by 0.12 (out within 9). */
float nextReadoutOpacity (float opacity, bool show) noexcept;

/** A value sent from the slider, rounded to tenths of a ms (fine) or whole ms, within 0 to 100. */
float roundedMs (float ms, bool fine) noexcept;

/** The value one wheel step of delta (positive = up, towards faster) moves currentMs to: the
    position moves by a quarter of delta (a tenth of that when fine); a step too small to change
    the rounded value still moves by 1 ms (0.1 ms when fine). */
float afterWheelStep (float currentMs, float delta, bool fine) noexcept;
} // namespace RetuneSpeed
