// Bare Xvfb runs no window manager, so the window-manager atoms do not exist
// yet. JUCE looks several of them up "only if exists", gets None back, and the
// next request with None ends the process through Xlib's default error handler.
// Interning them first, on a connection of our own that stays open for the
// whole run, makes them exist. This runs during static initialisation, before
// any test environment starts JUCE; it includes no JUCE header on purpose
// (JUCE's X11 headers and Xlib's macros do not mix).
#include <X11/Xlib.h>

#include <initializer_list>

namespace
{
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA", "_NET_ACTIVE_WINDOW", "_NET_WM_WINDOW_TYPE_DIALOG",
                                  "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                  "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_WM_NAME",
                                  "_NET_WM_PID", "_NET_WM_ICON", "_MOTIF_WM_HINTS", "XdndAware" })
            XInternAtom (display, name, False);
        XSync (display, False);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    Display* display = nullptr;
};

const WindowManagerAtoms atoms;
} // namespace
