#include "XFocusStorm.h"

#include <X11/Xlib.h>

#include <chrono>
#include <random>

namespace qn_xscreen
{
namespace
{
void sendMessage (Display* d, Window to, Atom type, long l0, long l1)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    XSendEvent (d, to, False, NoEventMask, &event);
}
} // namespace

FocusStorm::FocusStorm() : display (XOpenDisplay (nullptr))
{
    if (display != nullptr)
        thread = std::thread ([this] { run(); });
}

FocusStorm::~FocusStorm()
{
    running = false;

    if (thread.joinable())
        thread.join();

    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

void FocusStorm::run()
{
    auto* d = static_cast<Display*> (display);
    const auto root = DefaultRootWindow (d);
    const auto xembed = XInternAtom (d, "_XEMBED", False);
    const auto protocols = XInternAtom (d, "WM_PROTOCOLS", False);
    const auto takeFocus = XInternAtom (d, "WM_TAKE_FOCUS", False);
    constexpr long focusIn = 4, focusOut = 5;
    std::minstd_rand next (7);

    while (running)
    {
        const Window to = target.load();

        if (to == 0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            continue;
        }

        const auto own = XCreateSimpleWindow (d, root, 0, 0, 16, 16, 0, 0, 0);
        XMapWindow (d, own);
        XSetInputFocus (d, to, RevertToPointerRoot, CurrentTime);
        sendMessage (d, to, xembed, CurrentTime, focusIn);
        sendMessage (d, to, protocols, (long) takeFocus, CurrentTime);
        XSetInputFocus (d, own, RevertToPointerRoot, CurrentTime);
        sendMessage (d, to, xembed, CurrentTime, focusOut);
        XFlush (d);

        // The window keeps the focus for a moment of varying length and goes: now
        // before the plug-in has asked who has the focus, now after it was told, as
        // it asks about that window.
        std::this_thread::sleep_for (std::chrono::microseconds (next() % 400));
        XDestroyWindow (d, own);

        // Paced so that the plug-in, which asks the server a few things per focus
        // event, keeps up.
        XSync (d, False);
        done += 1;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace qn_xscreen
