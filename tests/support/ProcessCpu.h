#pragma once

// CPU time the whole test process has used: every thread, also those that have ended.
// Unlike the clock, it does not grow while a thread waits for a core on a loaded machine,
// so it bounds the work a step does.

#if defined(_WIN32)
 #include "WindowsApi.h"
#else
 #include <sys/resource.h>
#endif

namespace quarnel::test
{

/** In ms: user and kernel time, or either alone. */
inline double processCpuMs (bool kernel = true, bool user = true)
{
#if defined(_WIN32)
    FILETIME created, exited, kernelTime, userTime;
    GetProcessTimes (GetCurrentProcess(), &created, &exited, &kernelTime, &userTime);
    const auto ms = [] (const FILETIME& t) { return (double) (((unsigned long long) t.dwHighDateTime << 32) | t.dwLowDateTime) / 1.0e4; };
    return (user ? ms (userTime) : 0.0) + (kernel ? ms (kernelTime) : 0.0);
#else
    rusage u {};
    ::getrusage (RUSAGE_SELF, &u);
    const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return (user ? ms (u.ru_utime) : 0.0) + (kernel ? ms (u.ru_stime) : 0.0);
#endif
}

} // namespace quarnel::test
