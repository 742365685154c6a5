#include "client/hw/displays/HwProbeWorker.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace quarnel::hw
{

void lowerCurrentThreadPriority() noexcept
{
#if JUCE_LINUX || JUCE_BSD
    // On Linux a thread id names one thread to setpriority, and a thread may always raise
    // its own nice value. Probe threads sit at nice 10 unless they already run nicer.
    constexpr int probeNice = 10;
    const auto thread = (id_t)::syscall (SYS_gettid);
    errno = 0;
    const int current = ::getpriority (PRIO_PROCESS, thread);

    if (errno == 0 && current < probeNice)
        ::setpriority (PRIO_PROCESS, thread, probeNice);
#endif
}

} // namespace quarnel::hw
