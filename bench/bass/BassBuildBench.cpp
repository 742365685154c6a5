#include "unit/bass/BassRowSet.h"

#include <benchmark/benchmark.h>

// One full build of the 64 bass rows at 48 kHz, as the engine does it on the
// audio thread when Bass Sound changes (once per channel).
static void BM_BassBuildAll48k(benchmark::State& state)
{
    kestrune::BassRowSet set;
    float x = 0.5f;
    for (auto _ : state) {
        kestrune::bassBuildAll(x, 48000.0, set);
        benchmark::DoNotOptimize(set);
        benchmark::ClobberMemory();
        x = x < 0.99f ? x + 0.01f : 0.0f;   // a moving knob, never a repeat
    }
}
BENCHMARK(BM_BassBuildAll48k)->Unit(benchmark::kNanosecond);
