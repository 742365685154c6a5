#include "XErrorWatch.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace qn_xerrors
{
namespace
{
std::mutex lock;
std::vector<Seen> seen;
std::vector<const void*> ignored;
XErrorHandler previous = nullptr;

int handler (Display* display, XErrorEvent* event)
{
    char error[128] = {}, request[128] = {}, number[16] = {};
    XGetErrorText (display, event->error_code, error, sizeof (error));
    std::snprintf (number, sizeof (number), "%d", event->request_code);
    XGetErrorDatabaseText (display, "XRequest", number, "?", request, sizeof (request));

    const std::lock_guard<std::mutex> guard (lock);

    if (std::find (ignored.begin(), ignored.end(), display) != ignored.end())
        return 0;

    if (seen.size() < 100)
        seen.push_back ({ display, event->request_code, event->error_code, event->resourceid,
                          std::string (error) + ", request " + number + " (" + request + ")" });
    return 0;
}
} // namespace

void watch (std::vector<const void*> ignore)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        ignored = std::move (ignore);
        seen.clear();
    }

    previous = XSetErrorHandler (handler);
}

void unwatch()
{
    XSetErrorHandler (previous);
}

std::vector<Seen> take()
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::exchange (seen, {});
}
} // namespace qn_xerrors
