#pragma once

// Times one process call by the monotonic clock, which the kernel serves here
// without a system call (tens of nanoseconds a read, where this thread's CPU
// clock is a system call of over a microsecond). It is wall time: a block that the
// machine preempts is longer, which a benchmark takes out by keeping each block's
// least time over several passes, or by medians over rounds.

#include <algorithm>
#include <ctime>

namespace qnbench
{

inline double monotonicSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

inline double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** The least of many empty intervals of monotonicSeconds (): the clock's own share
    of every interval it times, taken off each block. The least, so that none of the
    plug-in's own time goes with it. */
inline double monotonicClockCost() noexcept
{
    double least = 1.0;

    for (int i = 0; i < 5000; ++i)
    {
        const double start = monotonicSeconds();
        least = std::min (least, monotonicSeconds() - start);
    }

    return least;
}

} // namespace qnbench
