// The built VST3 bundle, loaded through JUCE's VST3 hosting as a host loads it,
// stereo, fed pink noise, timed in this thread's CPU time.
//
// Arguments: sample rate, block size.
//
// Counters:
//   rtf          seconds of audio processed per second of CPU time spent in the
//                plug-in's process calls
//   rtf_gross    the same with the clock's own cost left in every block
//   clock_us     that cost: the least of many empty intervals of this thread's
//                CPU clock. Reading the clock is a system call here (about 1.3 µs
//                in this virtual machine), and the part of the two reads around a
//                block that falls between them lands in the block's time; every
//                block is timed net of it. The least is taken so that nothing of
//                the plug-in's own time goes with it.
//   worst_us     the longest single block, in microseconds of this thread's CPU time
//   worst_pct    the longest block as a share of the block's own duration
//   over_5pct    how many blocks took more than 5 % of their own duration
//
// QN_VST3_BUNDLE in the environment names another bundle to load (an older build
// to compare with, say); without it the one built here is loaded.
//
// QN_VST3_BLOCKS=<n> runs the defaults and automated benchmarks for exactly n timed blocks, for
// instruction counts under callgrind: two runs with different n, and the
// difference of their counts over the difference of n is the cost of one block
// without the loading and the warm-up.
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
//   clock_us              as above; every time here is net of it
//
// BM_Vst3StopStart times one host stop and start at the same rate and block size
// after a block of audio (release, then prepare again: setProcessing (false),
// setActive (false), then setupProcessing, setActive (true), setProcessing (true)).

#include "../PinkNoise.h"

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#ifndef QN_PLUGIN_BUNDLE
 #error "QN_PLUGIN_BUNDLE must name the built .vst3 bundle"
#endif

namespace
{

double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// The least of many empty intervals of threadSeconds (): the clock's own share
// of every interval it times. It is taken before the warm-up: its thousands of
// system calls leave the caches and branch predictors cold, and the first timed
// block would pay for them.
double clockCost() noexcept
{
    double least = 1.0;

    for (int i = 0; i < 5000; ++i)
    {
        const double start = threadSeconds();
        least = std::min (least, threadSeconds() - start);
    }

    return least;
}

struct Host
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Array<juce::AudioProcessorParameter*> params;   // the plug-in's own, without the bypass
    std::vector<int> moving;   // the indices in params of all but Active, which automation leaves on
    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double rate;
    int block;
    size_t position = 0;

    Host (double r, int b) : rate (r), block (b)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        const char* other = std::getenv ("QN_VST3_BUNDLE");
        format.findAllTypesForFile (types, other != nullptr && *other != 0 ? other : QN_PLUGIN_BUNDLE);

        if (types.size() != 1)
            return;

        juce::String error;
        plugin = format.createInstanceFromDescription (*types[0], rate, block, error);

        if (plugin == nullptr)
            return;

        for (auto* p : plugin->getParameters())
            if (p->isAutomatable() && p != plugin->getBypassParameter())
                params.add (p);

        for (int i = 0; i < params.size(); ++i)
            if (params[i]->getName (32) != "Active")
                moving.push_back (i);

        // Ten seconds of stereo pink noise, looped.
        const auto n = (size_t) (10.0 * rate) / (size_t) block * (size_t) block;
        left = qnbench::pinkNoise (n, 1);
        right = qnbench::pinkNoise (n, 2);
        buffer.setSize (2, block);

        plugin->setPlayConfigDetails (2, 2, rate, block);
        plugin->prepareToPlay (rate, block);
    }

    ~Host()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    void fill()
    {
        buffer.copyFrom (0, 0, left.data() + position, block);
        buffer.copyFrom (1, 0, right.data() + position, block);
        position = (position + (size_t) block) % left.size();
    }
};

// Settings with every part of the signal path at work when automated, then a
// second of audio, so the first-window ramps and cold caches are behind us.
void warmUp (Host& host, bool automate)
{
    if (automate)
        for (auto* p : host.params)
            p->setValueNotifyingHost (0.6f);

    for (int i = 0; i < (int) (host.rate / host.block); ++i)
    {
        host.fill();
        host.plugin->processBlock (host.buffer, host.midi);
    }
}

// Moves every parameter but Active along its own sine for the block numbered n:
// a disengaged engine would only run its dry path.
void automateBlock (Host& host, std::int64_t n)
{
    for (int i : host.moving)
        host.params[i]->setValueNotifyingHost (0.5f + 0.45f * std::sin (0.01f * (float) n * (float) (i + 1)));
}

// One block of the host's audio, in seconds of this thread's CPU time, the
// clock's own cost left in.
double timedBlock (Host& host)
{
    host.fill();
    const double start = threadSeconds();
    host.plugin->processBlock (host.buffer, host.midi);
    const double seconds = threadSeconds() - start;
    benchmark::DoNotOptimize (host.buffer.getReadPointer (0));
    return seconds;
}

void run (benchmark::State& state, bool automate)
{
    Host host ((double) state.range (0), (int) state.range (1));

    if (host.plugin == nullptr)
    {
        state.SkipWithError ("the VST3 bundle did not load");
        return;
    }

    const double clock = clockCost();
    warmUp (host, automate);

    const double blockSeconds = host.block / host.rate;
    std::int64_t blocks = 0, over = 0;
    double worst = 0.0, total = 0.0, gross = 0.0;

    for (auto _ : state)
    {
        if (automate)
            automateBlock (host, blocks);

        const double measured = timedBlock (host);
        const double seconds = std::max (0.0, measured - clock);

        gross += measured;
        total += seconds;
        worst = std::max (worst, seconds);
        over += seconds > 0.05 * blockSeconds ? 1 : 0;
        ++blocks;
    }

    state.counters["rtf"] = total > 0.0 ? (double) blocks * blockSeconds / total : 0.0;
    state.counters["rtf_gross"] = gross > 0.0 ? (double) blocks * blockSeconds / gross : 0.0;
    state.counters["clock_us"] = clock * 1e6;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["worst_pct"] = 100.0 * worst / blockSeconds;
    state.counters["over_5pct"] = (double) over;
    state.SetItemsProcessed (blocks * host.block);
}

void BM_Vst3Defaults (benchmark::State& state) { run (state, false); }

// Two seconds of CPU time per benchmark, or exactly QN_VST3_BLOCKS blocks.
void timing (benchmark::internal::Benchmark* b)
{
    const char* n = std::getenv ("QN_VST3_BLOCKS");

    if (n != nullptr && std::atoi (n) > 0)
        b->Iterations (std::atoi (n));
    else
        b->MinTime (2.0);
}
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
            Host host (rate, block);

            if (host.plugin == nullptr)
            {
                state.SkipWithError ("the VST3 bundle did not load");
                return;
            }

            clock = std::min (clock, clockCost());
            warmUp (host, true);

            for (std::int64_t n = 0; n < blocks; ++n)
            {
                automateBlock (host, n);
                const double seconds = timedBlock (host);
                least[(size_t) n] = std::min (least[(size_t) n], seconds);
                rawWorst = std::max (rawWorst, seconds);
            }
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
    Host host ((double) state.range (0), (int) state.range (1));

    if (host.plugin == nullptr)
    {
        state.SkipWithError ("the VST3 bundle did not load");
        return;
    }

    for (auto _ : state)
    {
        // A block of audio first, as between a host's transport stops.
        state.PauseTiming();
        host.fill();
        host.plugin->processBlock (host.buffer, host.midi);
        state.ResumeTiming();

        host.plugin->releaseResources();
        host.plugin->prepareToPlay (host.rate, host.block);
    }
}

} // namespace

BENCHMARK (BM_Vst3Defaults)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })->Args ({ 44100, 512 })->Args ({ 88200, 512 })->Args ({ 96000, 512 })->Args ({ 192000, 512 })
    ->Args ({ 48000, 32 })->Args ({ 48000, 64 })->Args ({ 48000, 128 })->Args ({ 48000, 256 })->Args ({ 48000, 1024 })
    ->Unit (benchmark::kMicrosecond)->Apply (timing);

BENCHMARK (BM_Vst3EveryParameterAutomated)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })->Args ({ 48000, 32 })->Args ({ 96000, 512 })
    ->Unit (benchmark::kMicrosecond)->Apply (timing);

BENCHMARK (BM_Vst3WorstBlock)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 32 })->Args ({ 48000, 512 })
    ->Unit (benchmark::kMillisecond)->Iterations (1);

BENCHMARK (BM_Vst3StopStart)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })->Args ({ 192000, 512 })
    ->Unit (benchmark::kMillisecond);
