// qn_window_host BUNDLE: the bundle's editor in a plain top-level window of our own
// (Vst3WindowHost), for trying the Windows plug-in by hand and from scripts under
// Wine. BUNDLE is the .vst3 folder (Z:\... under Wine). Prints one line
//   editor at X Y, W x H
// whenever the editor's top-left corner moves on the screen or its size changes
// (the first once the window is up and a window manager has placed it), and runs
// until the window is closed. Exits 1 when the editor does not open, 2 on a wrong
// call.

#include "Vst3WindowHost.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
std::string utf8 (const wchar_t* text)
{
    const int n = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s ((size_t) std::max (n, 1), '\0');
    WideCharToMultiByte (CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    s.resize (s.size() - 1);
    return s;
}
} // namespace

int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: qn_window_host BUNDLE (the .vst3 folder)\n");
        return 2;
    }

    auto bundle = utf8 (argv[1]);

    while (bundle.size() > 1 && (bundle.back() == '\\' || bundle.back() == '/'))
        bundle.pop_back();

    OleInitialize (nullptr); // a host's UI thread, as the plug-in's drag and drop expects
    int result = 0;

    {
        quarnel::test::Vst3WindowHost host (bundle);

        if (! host.open())
        {
            std::fprintf (stderr, "qn_window_host: %s\n", host.error().c_str());
            result = 1;
        }
        else
        {
            // The window's place is read on a timer of the thread: a window manager
            // places a new window a moment after it is shown.
            const UINT_PTR timer = SetTimer (nullptr, 0, 250, nullptr);
            quarnel::test::Vst3WindowHost::Point at { -1, -1 }, size { -1, -1 };
            MSG message;

            while (! host.closeAsked() && GetMessageW (&message, nullptr, 0, 0) > 0)
            {
                if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer)
                {
                    const auto nowAt = host.editorOrigin(), nowSize = host.editorSize();

                    if (nowAt.x != at.x || nowAt.y != at.y || nowSize.x != size.x || nowSize.y != size.y)
                    {
                        at = nowAt;
                        size = nowSize;
                        std::printf ("editor at %d %d, %d x %d\n", at.x, at.y, size.x, size.y);
                        std::fflush (stdout);
                    }

                    continue;
                }

                TranslateMessage (&message);
                DispatchMessageW (&message);
            }

            KillTimer (nullptr, timer);
        }
    }

    OleUninitialize();
    return result;
}
