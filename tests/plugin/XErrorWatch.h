#pragma once

#include <string>
#include <vector>

// The X error handler a host installs for its whole process, seen from a test host.
// A host's handler is the only one in the process (a plug-in inside it has none of its
// own), so every X error of a plug-in's connection reaches it; some hosts end the
// process there. This one keeps what it sees instead, for the test to fail on.
// Plain C++ on purpose: Xlib's macros and JUCE's headers do not mix.
namespace qn_xerrors
{
/** One X error: the connection it came on, the failed request's major opcode, the
    error code and the resource (a window id, for BadWindow). */
struct Seen
{
    const void* display = nullptr;
    int request = 0;
    int error = 0;
    unsigned long resource = 0;
    std::string text; // "BadWindow (invalid Window parameter), request 15 (X_QueryTree)"
};

/** Installs the process's X error handler. Errors on the connections named by
    `ignore` (the test's own, which expect theirs) are left out. */
void watch (std::vector<const void*> ignore);

/** Puts back the handler that was there before watch(). */
void unwatch();

/** The errors seen since the last call, oldest first. */
std::vector<Seen> take();
} // namespace qn_xerrors
