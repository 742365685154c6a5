#include "unit/MidHi4x.h"
#include "unit/ParamLaws.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::vector<float> noise(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    unsigned s = 12345u;
    for (auto& x : v)
    {
        s = s * 1664525u + 1013904223u;
        x = (static_cast<float>(s >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }
    return v;
}

// One host sample through one channel's section (bass stage, oversampled
// stage, decimator). Items per second = host samples per second per channel.
void BM_MidHi4xProcess(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    auto m = std::make_unique<kestrune::MidHi4x>();
    m->setRate(rate);
    m->setBcRowsRate(rate);
    m->setMHTCoeffs(0.5f);
    m->setBass(0.5f);
    m->setMhGain(kestrune::processMidHiGain(0.5f));
    m->setDryGain(kestrune::processDryGain(0.5f));
    m->setItGain(kestrune::itLawRaw(0.5f));
    const auto in = noise(4096);
    size_t i = 0;
    for (auto _ : state)
    {
        const float x = in[i];
        i = (i + 1) & 4095u;
        m->setDryIn(x);
        m->setItIn(x);
        benchmark::DoNotOptimize(m->process(x, x));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MidHi4xProcess)->Arg(48000)->Arg(96000);

// A Bass Sound change as the engine makes it: one evaluation of the circuit
// model in the shared bank, row 63 built there, both channels install it. The
// other rows wait until the compression detector picks them.
// Both channels take a new, never repeated position from the shared bank.
struct SharedChange
{
    std::unique_ptr<kestrune::BassRowBank> bank = std::make_unique<kestrune::BassRowBank>();
    std::unique_ptr<kestrune::MidHi4x> left = std::make_unique<kestrune::MidHi4x>();
    std::unique_ptr<kestrune::MidHi4x> right = std::make_unique<kestrune::MidHi4x>();
    float v = 0.0f;

    void next()
    {
        v = v < 0.99f ? v + 0.01f : 0.0f; // a moving knob, never a repeat
        for (kestrune::MidHi4x* m : { left.get(), right.get() })
        {
            m->setBass(v, *bank);
            m->buildBcRows(v, *bank);
        }
    }
};

void BM_BassSoundChangeShared(benchmark::State& state)
{
    SharedChange change;
    for (auto _ : state)
    {
        change.next();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BassSoundChangeShared)->Unit(benchmark::kMicrosecond);

// The most a change can cost: the same change, then every one of the 64 rows
// applied once, one at a time, as a detector sweeping the whole range would.
void BM_BassSoundChangeEveryRow(benchmark::State& state)
{
    SharedChange change;
    for (auto _ : state)
    {
        change.next();
        for (int row = 0; row < 64; ++row)
        {
            change.left->applyRow(row, *change.bank);
            change.right->applyRow(row, *change.bank);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BassSoundChangeEveryRow)->Unit(benchmark::kMicrosecond);

// The same change with each channel building its own rows.
void BM_BassSoundChangePerChannel(benchmark::State& state)
{
    auto left = std::make_unique<kestrune::MidHi4x>();
    auto right = std::make_unique<kestrune::MidHi4x>();
    float v = 0.0f;
    for (auto _ : state)
    {
        v = v < 0.99f ? v + 0.01f : 0.0f;
        left->setBass(v);
        left->buildBcRows(v);
        right->setBass(v);
        right->buildBcRows(v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BassSoundChangePerChannel)->Unit(benchmark::kMicrosecond);

} // namespace
