// The built VST3 bundle, played as a host plays it: loaded by our own small host
// (Vst3DirectHost) on this thread, processed on an audio thread of its own, the
// automation sent as each process call's parameter changes at points inside the
// block. Stereo pink noise.
//
// Arguments: sample rate, block size.
//
// Counters:
//   rtf          seconds of audio processed per second spent in the plug-in's
//                process calls (the monotonic clock around each call, net of the
//                clock's own cost)
//   rtf_cpu      seconds of audio per second of the audio thread's CPU time over the
//                whole run: the host's own work (automation, the clock) included,
//                preemption excluded
//   clock_us     the clock's cost taken off each call: the least of many empty
//                intervals (some 30 ns here)
//   worst_us     the longest single call, in microseconds
//   worst_pct    the longest call as a share of the block's own duration
//   over_5pct    how many calls took more than 5 % of their block's duration
//
// Each run plays QN_VST3_SECONDS seconds of the calls' own time (2 by default), or
// exactly QN_VST3_BLOCKS blocks, for instruction counts under callgrind: two runs with
// different n, and the difference of their counts over the difference of n is the cost
// of one block without the loading and the warm-up.
//
// BM_Vst3WorstBlock finds the plug-in's own worst block, with every parameter
// automated: five passes, each on a fresh instance, play the same 30 seconds of
// audio and automation block for block, every block keeps the least of its five
// times, and the worst of those is reported. A stall of the machine lands on a
// random block of one pass and drops out; a block the plug-in itself makes slow
// is slow in every pass and stays.
//   worst_us, worst_pct   that block, in microseconds and as a share of its duration
//   worst_block           its number, counted from the first timed block
//   first_pct             the first timed block, where the automation starts after
//                         the warm-up's still second and every ramp starts with it
//   later_worst_pct       the worst of the blocks after it
//   mean_us               the mean of every block's least time
//   raw_worst_pct         the worst single time of any pass, stalls and all
//
// BM_Vst3InstanceMemory counts the heap that one more instance holds: a first
// instance is made (the module entered, its statics built), then four more, each
// loaded, set up and active as a host leaves it; the C allocator's bytes in use
// (mallinfo2) and the process's resident memory before and after, over four.
//   bytes_per_instance, kib_per_instance   the heap
//   resident_kib_per_instance              what of it (and of anything else) is resident
//
// BM_Vst3StopStart times one host stop and start at the same rate and block size on
// the host's thread, after a block of audio: setProcessing (false), setActive (false),
// then setupProcessing, setActive (true), setProcessing (true).

#include "AudioThread.h"
#include "Vst3Player.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

using qnbench::Vst3Player;

std::int64_t exactBlocks()
{
    const char* n = std::getenv ("QN_VST3_BLOCKS");
    return n != nullptr && std::atoi (n) > 0 ? std::atoi (n) : 0;
}

double secondsOfCalls()
{
    const char* s = std::getenv ("QN_VST3_SECONDS");
    return s != nullptr && std::atof (s) > 0.0 ? std::atof (s) : 2.0;
}

void run (benchmark::State& state, bool automate)
{
    Vst3Player player ((double) state.range (0), (int) state.range (1));

    if (! player.loaded())
    {
        state.SkipWithError (("the VST3 bundle did not load: " + player.error()).c_str());
        return;
    }

    const double blockSeconds = player.blockSeconds();
    const std::int64_t exact = exactBlocks();
    const double budget = secondsOfCalls();
    std::int64_t blocks = 0, over = 0;
    double worst = 0.0, total = 0.0, cpu = 0.0, clock = 0.0;

    for (auto _ : state)
    {
        qnbench::onAudioThread ([&] {
            clock = qnbench::monotonicClockCost();
            player.warmUp (automate);
            const double cpuStart = qnbench::threadCpuSeconds();

            while (exact > 0 ? blocks < exact : total < budget)
            {
                const double seconds = std::max (0.0, player.play (automate) - clock);
                total += seconds;
                worst = std::max (worst, seconds);
                over += seconds > 0.05 * blockSeconds ? 1 : 0;
                ++blocks;
            }

            cpu = qnbench::threadCpuSeconds() - cpuStart;
        });
    }

    state.counters["rtf"] = total > 0.0 ? (double) blocks * blockSeconds / total : 0.0;
    state.counters["rtf_cpu"] = cpu > 0.0 ? (double) blocks * blockSeconds / cpu : 0.0;
    state.counters["clock_us"] = clock * 1e6;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["worst_pct"] = 100.0 * worst / blockSeconds;
    state.counters["over_5pct"] = (double) over;
    state.SetItemsProcessed (blocks * state.range (1));
    benchmark::DoNotOptimize (player.sink);
}

void BM_Vst3Defaults (benchmark::State& state) { run (state, false); }
void BM_Vst3EveryParameterAutomated (benchmark::State& state) { run (state, true); }

void BM_Vst3WorstBlock (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    const double blockSeconds = block / rate;
    const auto blocks = (std::int64_t) (30.0 / blockSeconds);
    std::vector<double> least ((size_t) blocks, 1.0e9);
    double rawWorst = 0.0, clock = 1.0;

    for (auto _ : state)
    {
        for (int pass = 0; pass < 5; ++pass)
        {
            Vst3Player player (rate, block);

            if (! player.loaded())
            {
                state.SkipWithError (("the VST3 bundle did not load: " + player.error()).c_str());
                return;
            }

            qnbench::onAudioThread ([&] {
                clock = std::min (clock, qnbench::monotonicClockCost());
                player.warmUp (true);

                for (std::int64_t n = 0; n < blocks; ++n)
                {
                    const double seconds = player.play (true);
                    least[(size_t) n] = std::min (least[(size_t) n], seconds);
                    rawWorst = std::max (rawWorst, seconds);
                }
            });

            benchmark::DoNotOptimize (player.sink);
        }
    }

    for (double& t : least)
        t = std::max (0.0, t - clock);

    rawWorst = std::max (0.0, rawWorst - clock);

    const auto worst = std::max_element (least.begin(), least.end());
    double sum = 0.0;

    for (double t : least)
        sum += t;

    state.counters["worst_us"] = *worst * 1e6;
    state.counters["worst_pct"] = 100.0 * *worst / blockSeconds;
    state.counters["worst_block"] = (double) (worst - least.begin());
    state.counters["first_pct"] = 100.0 * least.front() / blockSeconds;
    state.counters["later_worst_pct"] = 100.0 * *std::max_element (least.begin() + 1, least.end()) / blockSeconds;
    state.counters["mean_us"] = 1e6 * sum / (double) blocks;
    state.counters["raw_worst_pct"] = 100.0 * rawWorst / blockSeconds;
    state.counters["clock_us"] = clock * 1e6;
}

void BM_Vst3StopStart (benchmark::State& state)
{
    Vst3Player player ((double) state.range (0), (int) state.range (1));

    if (! player.loaded())
    {
        state.SkipWithError (("the VST3 bundle did not load: " + player.error()).c_str());
        return;
    }

    for (auto _ : state)
    {
        // A block of audio first, as between a host's transport stops.
        state.PauseTiming();
        qnbench::onAudioThread ([&] { player.play (false); });
        state.ResumeTiming();

        player.stopAndStart();
    }

    benchmark::DoNotOptimize (player.sink);
}

std::size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The process's resident memory in bytes (/proc/self/statm).
double residentBytes()
{
    long pages = 0, resident = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

void BM_Vst3InstanceMemory (benchmark::State& state)
{
    double perInstance = 0.0, residentPerInstance = 0.0;

    for (auto _ : state)
    {
        quarnel::test::Vst3DirectHost first (qnbench::pluginBundle(), 48000.0, 512);

        if (! first.loaded())
        {
            state.SkipWithError (("the VST3 bundle did not load: " + first.error()).c_str());
            return;
        }

        std::vector<std::unique_ptr<quarnel::test::Vst3DirectHost>> more;
        const auto before = heapInUse();
        const auto residentBefore = residentBytes();

        for (int i = 0; i < 4; ++i)
            more.push_back (std::make_unique<quarnel::test::Vst3DirectHost> (qnbench::pluginBundle(), 48000.0, 512));

        perInstance = ((double) heapInUse() - (double) before) / 4.0;
        residentPerInstance = (residentBytes() - residentBefore) / 4.0;
    }

    state.counters["bytes_per_instance"] = perInstance;
    state.counters["kib_per_instance"] = perInstance / 1024.0;
    state.counters["resident_kib_per_instance"] = residentPerInstance / 1024.0;
}

} // namespace

BENCHMARK (BM_Vst3Defaults)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })
    ->Args ({ 44100, 512 })
    ->Args ({ 88200, 512 })
    ->Args ({ 96000, 512 })
    ->Args ({ 192000, 512 })
    ->Args ({ 48000, 32 })
    ->Args ({ 48000, 64 })
    ->Args ({ 48000, 128 })
    ->Args ({ 48000, 256 })
    ->Args ({ 48000, 1024 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);

BENCHMARK (BM_Vst3EveryParameterAutomated)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })
    ->Args ({ 48000, 32 })
    ->Args ({ 96000, 512 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);

BENCHMARK (BM_Vst3WorstBlock)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 32 })
    ->Args ({ 48000, 512 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);

BENCHMARK (BM_Vst3InstanceMemory)->Unit (benchmark::kMillisecond)->Iterations (1);

BENCHMARK (BM_Vst3StopStart)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })
    ->Args ({ 192000, 512 })
    ->Args ({ 384000, 512 })
    ->Args ({ 2000000, 512 })
    ->Unit (benchmark::kMillisecond);
