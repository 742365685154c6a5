#pragma once

#include <atomic>
#include <thread>

// Another client of the X server doing what a host's own windows do around a
// plug-in's window: on a thread and a connection of its own, again and again, it
// makes a small window, moves the input focus to the plug-in's window and then to its
// own, sends the plug-in's window the focus messages an embedding host sends
// (XEmbed's focus in and out, WM_TAKE_FOCUS), and destroys its window at once. The
// plug-in then has focus events queued that name a focused window already gone, or
// going while it looks at it. Plain C++ on purpose: Xlib's macros and JUCE's
// headers do not mix.
namespace qn_xscreen
{
class FocusStorm
{
public:
    FocusStorm();
    ~FocusStorm();

    /** The window the focus events are for; 0 pauses the storm. */
    void aimAt (unsigned long window) { target = window; }

    /** Rounds made so far (each one window made, focused and destroyed). */
    int rounds() const { return done.load(); }

    /** The storm's own connection, whose errors (focus on a window that has just
        gone) are its own affair. */
    const void* connection() const { return display; }

    FocusStorm (const FocusStorm&) = delete;
    FocusStorm& operator= (const FocusStorm&) = delete;

private:
    void run();

    void* display = nullptr;
    std::atomic<unsigned long> target { 0 };
    std::atomic<int> done { 0 };
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace qn_xscreen
