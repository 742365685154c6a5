#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <utility>

namespace qn_xscreen
{
namespace
{
Display* display()
{
    static Display* d = XOpenDisplay (nullptr);
    return d;
}
} // namespace

bool available()
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display() != nullptr && XTestQueryExtension (display(), &event, &error, &major, &minor);
}

std::vector<std::uint32_t> grab (int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    auto* d = display();

    if (d == nullptr || width <= 0 || height <= 0)
        return pixels;

    XSync (d, False);
    XImage* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return pixels;

    pixels.resize ((size_t) width * (size_t) height);

    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            pixels[(size_t) row * (size_t) width + (size_t) col] = 0xff000000u | (std::uint32_t) (XGetPixel (image, col, row) & 0xffffff);

    XDestroyImage (image);
    return pixels;
}

void moveTo (int x, int y)
{
    XTestFakeMotionEvent (display(), -1, x, y, CurrentTime);
    XFlush (display());
}

void press (int button)
{
    XTestFakeButtonEvent (display(), (unsigned) button, True, CurrentTime);
    XFlush (display());
}

void release (int button)
{
    XTestFakeButtonEvent (display(), (unsigned) button, False, CurrentTime);
    XFlush (display());
}
void sync()
{
    XSync (display(), False);
}

void wheel (bool up)
{
    press (up ? 4 : 5);
    release (up ? 4 : 5);
}

void key (const char* keysymName)
{
    const auto code = XKeysymToKeycode (display(), XStringToKeysym (keysymName));
    XTestFakeKeyEvent (display(), code, True, CurrentTime);
    XTestFakeKeyEvent (display(), code, False, CurrentTime);
    XFlush (display());
}

int mappedTopLevelWindows()
{
    auto* d = display();
    return d == nullptr ? -1 : (int) mappedTopLevelAreas().size();
}

void screenSize (int& width, int& height)
{
    auto* d = display();
    width = d != nullptr ? DisplayWidth (d, DefaultScreen (d)) : 0;
    height = d != nullptr ? DisplayHeight (d, DefaultScreen (d)) : 0;
}

std::vector<WindowArea> mappedTopLevelAreas()
{
    std::vector<WindowArea> areas;
    auto* d = display();

    if (d == nullptr)
        return areas;

    XSync (d, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return areas;

    // A window may go between the query and the look at it: that error is expected.
    const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;

        if (XGetWindowAttributes (d, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            areas.push_back ({ (unsigned long) children[i], attributes.x, attributes.y, attributes.width, attributes.height });
    }

    XSync (d, False);
    XSetErrorHandler (previous);

    if (children != nullptr)
        XFree (children);

    return areas;
}

std::vector<unsigned long> windowsBelow (unsigned long window, int levels)
{
    std::vector<unsigned long> found { window };
    auto* d = display();

    for (int level = 0; level < levels && d != nullptr; ++level)
    {
        std::vector<unsigned long> next;

        for (const auto w : found)
        {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (d, w, &root, &parent, &children, &count) != 0)
                next.insert (next.end(), children, children + count);

            if (children != nullptr)
                XFree (children);
        }

        found = std::move (next);
    }

    return found;
}

WindowArea areaOf (unsigned long window)
{
    WindowArea area;
    auto* d = display();

    if (d == nullptr)
        return area;

    XSync (d, False);
    const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;

    if (XGetWindowAttributes (d, (Window) window, &attributes) != 0)
        area = { window, attributes.x, attributes.y, attributes.width, attributes.height };

    XSync (d, False);
    XSetErrorHandler (previous);
    return area;
}

const void* connection()
{
    return display();
}
} // namespace qn_xscreen
