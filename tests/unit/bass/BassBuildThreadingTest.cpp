#include "unit/bass/BassRowSet.h"
#include "tests/client/hw/HwAllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using kestrune::bassBuildAll;
using kestrune::BassRowSet;

using quarnel::hw::test::AllocationCounter;

TEST(BassBuildThreading, BuildAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    // The counter itself sees an allocation.
    {
        AllocationCounter::Window probe;
        ::operator delete(::operator new(16)); // a call, unlike a new-expression, is never elided
        ASSERT_EQ(probe.count(), 1u);
    }

    BassRowSet set;
    bassBuildAll(0.5f, 48000.0, set); // warm any lazy library state
    AllocationCounter::Window window;
    for (float x : { 0.0f, 0.25f, 0.5f, 1.0f })
        for (double rate : { 44100.0, 96000.0, 384000.0 })
            bassBuildAll(x, rate, set);
    EXPECT_EQ(window.count(), 0u);
}

// A fresh thread's first build allocates nothing either (no lazily created
// per-thread storage).
TEST(BassBuildThreading, FirstBuildOnNewThreadAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    auto set = std::make_unique<BassRowSet>();
    std::size_t during = 1;
    std::thread t([&] {
        AllocationCounter::Window window; // counts on this thread only
        bassBuildAll(0.3f, 48000.0, *set);
        during = window.count();
    });
    t.join();
    EXPECT_EQ(during, 0u);
}

// Builds on two threads at once, each into its own set, give the same rows as
// the same builds done one after another.
TEST(BassBuildThreading, ConcurrentBuildsMatchSerial)
{
    struct Job
    {
        float x;
        double rate;
    };
    const Job jobs[2][3] = {
        { { 0.3f, 44100.0 }, { 0.5f, 48000.0 }, { 0.95f, 192000.0 } },
        { { 0.8f, 96000.0 }, { 0.1f, 88200.0 }, { 0.5f, 384000.0 } },
    };
    std::vector<BassRowSet> serial(6);
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i)
            bassBuildAll(jobs[t][i].x, jobs[t][i].rate, serial[static_cast<std::size_t>(3 * t + i)]);

    std::atomic<int> mismatches { 0 };
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            BassRowSet set;
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            for (int round = 0; round < 100; ++round) {
                const int i = round % 3;
                bassBuildAll(jobs[t][i].x, jobs[t][i].rate, set);
                if (std::memcmp(&set, &serial[static_cast<std::size_t>(3 * t + i)], sizeof set) != 0)
                    mismatches.fetch_add(1);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
