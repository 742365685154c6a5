// Which X server a test or benchmark process may reach, decided once, before
// main and before any thread exists.
//
// JUCE connects to ":0.0" when DISPLAY is unset, and whatever runs there may be
// a person's desktop or another test's private Xvfb server for the moment: when
// that server goes, every client of it is killed. So:
// - a program that opens no window (QN_WINDOW_TESTS 0) gets a display name that
//   names no server at all, however it is started (CTest, the sanitizer
//   passes, or by hand from a desktop session);
// - a window test binary (QN_WINDOW_TESTS 1) keeps the display its launcher,
//   tools/xvfb-test.sh, gave it, but never falls back to ":0.0".
// Xlib refuses ":none" at once, without looking for a socket.
#include <cstdlib>

#ifndef QN_WINDOW_TESTS
 #error "qn_add_test and qn_add_bench say whether the program opens windows"
#endif

#if defined(_WIN32)
// A Windows program reaches no X server itself: under Wine, tools/wine-run.sh
// decides which one Wine may use (none, or with --display its launcher's).
#else
namespace
{
constexpr const char* noServer = ":none";

struct DisplayGuard
{
    DisplayGuard()
    {
        const char* display = std::getenv ("DISPLAY");
        if (QN_WINDOW_TESTS == 0 || display == nullptr || *display == 0)
            ::setenv ("DISPLAY", noServer, 1);
    }
};

const DisplayGuard displayGuard;
} // namespace
#endif
