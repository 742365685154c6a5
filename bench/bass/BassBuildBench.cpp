#include "unit/bass/BassCircuit.h"
#include "unit/bass/BassRowBuilder.h"
#include "unit/bass/BassRowSet.h"

#include <benchmark/benchmark.h>

// One full build of the 64 bass rows at 48 kHz, sixteen at a time.
static void BM_BassBuildAll48k(benchmark::State& state)
{
    kestrune::BassRowSet set;
    float x = 0.5f;
    for (auto _ : state) {
        kestrune::bassBuildAll(x, 48000.0, set);
        benchmark::DoNotOptimize(set);
        benchmark::ClobberMemory();
        x = x < 0.99f ? x + 0.01f : 0.0f; // a moving knob, never a repeat
    }
}
BENCHMARK(BM_BassBuildAll48k)->Unit(benchmark::kNanosecond);

// A few rows together at 48 kHz, as the engine builds them when the detector
// first picks a row after a Bass Sound change: the circuit model is evaluated
// once per position (not timed here), then the rows.
static void BM_BassBuildRows48k(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    kestrune::bassarm::BassPolys polys;
    kestrune::bassarm::bassPrep(0.5, polys);
    const double c = kestrune::bassTransformConstant(48000.0);
    float rows[16][kestrune::BassRowSet::kRowLength];
    int j = 0;
    for (auto _ : state) {
        kestrune::bassBuildRows(polys, c, j, count, rows);
        benchmark::DoNotOptimize(rows);
        benchmark::ClobberMemory();
        j = (j + count) & 63;
    }
}
BENCHMARK(BM_BassBuildRows48k)->ArgName("rows")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kNanosecond);
