/*
 * Times UnitLayer::process on stereo blocks, with the block length as the first argument and the
 * reference setting as the second.
 */
#include "client/hw/HwUnitLayer.h"
#include "unit/LustrelTables.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The calibration layer runs on the audio thread after every block of the port.
static void BM_UnitLayerStereoBlock (benchmark::State& state)
{
    quarnel::hw::UnitLayer layer (lustrel::calibrationTable);
    layer.prepare (48000.0);
    layer.setReference (state.range (1) != 0);

    const auto n = (int) state.range (0);
    std::vector<float> left ((size_t) n), right ((size_t) n);

    // Both channels get the same sine before timing starts, and the loop passes these two buffers
    // again and again without refilling them.
    for (int i = 0; i < n; ++i)
        left[(size_t) i] = right[(size_t) i] = std::sin (0.01f * (float) i);

    for (auto _ : state)
    {
        layer.process (left.data(), right.data(), n);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.SetItemsProcessed (state.iterations() * n);
}

BENCHMARK (BM_UnitLayerStereoBlock)->Args ({ 64, 0 })->Args ({ 512, 0 })->Args ({ 512, 1 });
