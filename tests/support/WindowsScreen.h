#pragma once

// A window's pixels as the screen shows them, read through GDI: under Wine, from the X server,
// so what is checked or kept is what a user would see, text drawn by Windows' font system.

#include <juce_graphics/juce_graphics.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

inline juce::Image grabFromScreen (HWND window)
{
    RECT area {};
    GetWindowRect (window, &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return {};

    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof (format.bmiHeader);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height; // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* previous = SelectObject (memory, bitmap);
    const bool copied = BitBlt (memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != 0;

    juce::Image image (juce::Image::RGB, width, height, false);
    if (copied)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = static_cast<const juce::uint8*> (bits) + ((size_t) y * (size_t) width + (size_t) x) * 4;
                pixels.setPixelColour (x, y, juce::Colour (p[2], p[1], p[0]));
            }
    }
    SelectObject (memory, previous);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return copied ? image : juce::Image();
}
