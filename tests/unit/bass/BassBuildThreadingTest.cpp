#include "unit/bass/BassRowSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

using kestrune::BassRowSet;
using kestrune::bassBuildAll;

// GCC pairs the replaced operator new with malloc and warns on every free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts every allocation of the test binary while counting is switched on.
namespace {
std::atomic<bool> gCounting { false };
std::atomic<long> gAllocations { 0 };
} // namespace

void* operator new(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(BassBuildThreading, BuildAllocatesNothing)
{
    // The counter itself sees an allocation.
    gAllocations = 0;
    gCounting = true;
    int* volatile probe = new int(1);
    gCounting = false;
    delete probe;
    ASSERT_EQ(gAllocations.load(), 1);

    BassRowSet set;
    bassBuildAll(0.5f, 48000.0, set);   // warm any lazy library state
    gAllocations = 0;
    gCounting = true;
    for (float x : { 0.0f, 0.25f, 0.5f, 1.0f })
        for (double rate : { 44100.0, 96000.0, 384000.0 })
            bassBuildAll(x, rate, set);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
}

// A fresh thread's first build allocates nothing either (no lazily created
// per-thread storage).
TEST(BassBuildThreading, FirstBuildOnNewThreadAllocatesNothing)
{
    auto* set = new BassRowSet;
    std::atomic<bool> go { false };
    long during = -1;
    std::thread t([&] {
        while (!go.load())
            std::this_thread::yield();
        const long before = gAllocations.load();
        bassBuildAll(0.3f, 48000.0, *set);
        during = gAllocations.load() - before;
    });
    gCounting = true;
    go = true;
    t.join();
    gCounting = false;
    delete set;
    EXPECT_EQ(during, 0);
}

// Builds on two threads at once, each into its own set, give the same rows as
// the same builds done one after another.
TEST(BassBuildThreading, ConcurrentBuildsMatchSerial)
{
    struct Job { float x; double rate; };
    const Job jobs[2][3] = {
        { { 0.3f, 44100.0 }, { 0.5f, 48000.0 }, { 0.95f, 192000.0 } },
        { { 0.8f, 96000.0 }, { 0.1f, 88200.0 }, { 0.5f, 384000.0 } },
    };
    std::vector<BassRowSet> serial(6);
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i)
            bassBuildAll(jobs[t][i].x, jobs[t][i].rate, serial[3 * t + i]);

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
                if (std::memcmp(&set, &serial[3 * t + i], sizeof set) != 0)
                    mismatches.fetch_add(1);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
