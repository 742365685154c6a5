#pragma once

// The screen and the input devices of a Windows test under Wine, used as a user's:
// the pixels read back through GDI, the pointer and the keyboard driven through
// SendInput, which hands each event to the window under the pointer or with the
// focus, as a user's input reaches it.

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <set>

namespace quarnel::test::winscreen
{

/** Runs the message loop until the condition holds or `ms` have passed; whether it
    holds. */
template <typename Condition>
bool pumpUntil (Condition condition, int ms = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + ms;

    while (! condition() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

/** The screen's pixels in an area, read back through GDI as a Windows screen
    reader does (under Wine, from the X server). */
inline juce::Image grab (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true);
    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.getWidth();
    info.bmiHeader.biHeight = -image.getHeight(); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

    if (bitmap != nullptr && bits != nullptr)
    {
        auto* old = SelectObject (memory, bitmap);

        if (BitBlt (memory, 0, 0, image.getWidth(), image.getHeight(), screen, area.getX(), area.getY(), SRCCOPY))
        {
            const auto* pixels = static_cast<const std::uint32_t*> (bits);

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    image.setPixelAt (x, y, juce::Colour (0xff000000u | pixels[(std::size_t) (y * image.getWidth() + x)]));
        }

        SelectObject (memory, old);
        DeleteObject (bitmap);
    }

    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return image;
}

/** Moves the pointer to a point of the screen. */
inline void moveTo (juce::Point<int> p)
{
    const int w = std::max (2, GetSystemMetrics (SM_CXSCREEN)), h = std::max (2, GetSystemMetrics (SM_CYSCREEN));
    INPUT input {};
    input.type = INPUT_MOUSE;
    input.mi.dx = (LONG) (((LONGLONG) p.x * 65535 + (w - 1) / 2) / (w - 1));
    input.mi.dy = (LONG) (((LONGLONG) p.y * 65535 + (h - 1) / 2) / (h - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput (1, &input, sizeof (INPUT));
}

/** Presses or releases the left button where the pointer is. */
inline void button (bool down)
{
    INPUT input {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput (1, &input, sizeof (INPUT));
}

/** Presses and releases a key. */
inline void key (WORD virtualKey)
{
    INPUT inputs[2] {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = virtualKey;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput (2, inputs, sizeof (INPUT));
}

/** Types text into the window with the focus, a character at a time. */
inline void type (const wchar_t* text)
{
    for (; *text != 0; ++text)
    {
        INPUT inputs[2] {};
        inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
        inputs[0].ki.wScan = inputs[1].ki.wScan = (WORD) *text;
        inputs[0].ki.dwFlags = KEYEVENTF_UNICODE;
        inputs[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput (2, inputs, sizeof (INPUT));
    }
}

/** The visible top-level windows of a process, this one unless another is named. */
inline std::set<HWND> visibleWindows (DWORD process = GetCurrentProcessId())
{
    struct Search
    {
        DWORD process;
        std::set<HWND> windows;
    } search { process, {} };

    EnumWindows ([] (HWND window, LPARAM found) -> BOOL {
        auto& s = *reinterpret_cast<Search*> (found);
        DWORD owner = 0;
        GetWindowThreadProcessId (window, &owner);

        if (owner == s.process && IsWindowVisible (window))
            s.windows.insert (window);

        return TRUE;
    },
                 reinterpret_cast<LPARAM> (&search));
    return search.windows;
}

} // namespace quarnel::test::winscreen
