// The whole engine, stereo, 48 kHz, 512-sample blocks (BM_EngineAllAutomated
// also at 32; BM_EngineAtRate at the high rates). Counters:
//   rt        seconds of audio processed per second of CPU (real-time factor)
//   worst_pct the slowest block seen, in percent of the block's own duration
#include "unit/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxBlock = 512;
constexpr double kRate = 48000.0;

struct Bench
{
    std::unique_ptr<kestrune::Engine> e = std::make_unique<kestrune::Engine>();
    std::vector<float> inL, inR, outL, outR;
    int length;
    double rate;

    explicit Bench(int blockLength = kMaxBlock, double sampleRate = kRate) : length(blockLength), rate(sampleRate)
    {
        e->prepare(rate, length);
        const float defaults[12] = { 0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f };
        for (int s = 0; s < 12; ++s)
            e->setParam(s, defaults[s]);
        const int n = 16 * kMaxBlock;
        inL.resize(n);
        inR.resize(n);
        outL.resize(static_cast<std::size_t>(length));
        outR.resize(static_cast<std::size_t>(length));
        unsigned x = 12345u;
        for (int i = 0; i < n; ++i)
        {
            x = x * 1664525u + 1013904223u;
            const float nz = (static_cast<float>(x >> 8) / 16777216.0f - 0.5f) * 0.2f;
            const float s = 0.4f * static_cast<float>(std::sin(2.0 * M_PI * 80.0 * i / rate));
            inL[static_cast<size_t>(i)] = s + nz;
            inR[static_cast<size_t>(i)] = s - nz;
        }
    }

    void block(std::int64_t b)
    {
        const auto off = static_cast<size_t>((b % 16) * length);
        e->process(inL.data() + off, inR.data() + off, outL.data(), outR.data(), length);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
};

// Slowly moving positions, a different phase per parameter.
float sweep(std::int64_t b, int slot)
{
    return 0.5f + 0.5f * static_cast<float>(std::sin(0.01 * static_cast<double>(b) + 0.7 * slot));
}

template <typename PerBlock>
void runBlocks(benchmark::State& state, Bench& bench, PerBlock perBlock)
{
    std::int64_t b = 0;
    double worst = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        perBlock(b);
        bench.block(b);
        const auto t1 = std::chrono::steady_clock::now();
        worst = std::max(worst, std::chrono::duration<double>(t1 - t0).count());
        ++b;
    }
    const double blockSeconds = bench.length / bench.rate;
    state.counters["rt"] = benchmark::Counter(blockSeconds * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
    state.counters["worst_pct"] = 100.0 * worst / blockSeconds;
    state.SetItemsProcessed(state.iterations() * bench.length);
}

void BM_EngineDefaults(benchmark::State& state)
{
    Bench bench;
    runBlocks(state, bench, [](std::int64_t) {});
}

// Every parameter moves on every block, Active held on.
void BM_EngineAllAutomated(benchmark::State& state)
{
    Bench bench(static_cast<int>(state.range(0)));
    runBlocks(state, bench, [&](std::int64_t b) {
        for (int s = 0; s < 9; ++s)
            bench.e->setParam(s, sweep(b, s));
    });
}

// Bass Sound moves on every block: 64 new bass rows each time.
void BM_EngineBassSoundSweep(benchmark::State& state)
{
    Bench bench;
    bench.e->setParam(2, 0.7f);
    runBlocks(state, bench, [&](std::int64_t b) { bench.e->setParam(1, sweep(b, 1)); });
}

// Active toggled every ten blocks, so crossfades run most of the time.
void BM_EngineActiveToggles(benchmark::State& state)
{
    Bench bench;
    runBlocks(state, bench, [&](std::int64_t b) {
        if (b % 10 == 0)
            bench.e->setParam(9, (b / 10) % 2 == 0 ? 0.0f : 1.0f);
    });
}

// A 512-sample block at a high rate (the argument, in Hz), at the defaults
// (second argument 0) or with Process, Bass Compression and Intensity up (1),
// where the compression detector installs a bass row on every sample.
void BM_EngineAtRate(benchmark::State& state)
{
    Bench bench(kMaxBlock, static_cast<double>(state.range(0)));
    if (state.range(1) != 0)
    {
        bench.e->setParam(2, 1.0f);
        bench.e->setParam(4, 1.0f);
        bench.e->setParam(6, 1.0f);
    }
    runBlocks(state, bench, [](std::int64_t) {});
}

} // namespace

BENCHMARK(BM_EngineDefaults);
BENCHMARK(BM_EngineAtRate)->ArgNames({ "rate", "busy" })->ArgsProduct({ { 384000, 768000, 2000000 }, { 0, 1 } });
BENCHMARK(BM_EngineAllAutomated)->ArgName("block")->Arg(512)->Arg(32);
BENCHMARK(BM_EngineBassSoundSweep);
BENCHMARK(BM_EngineActiveToggles);
