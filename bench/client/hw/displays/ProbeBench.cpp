// The probes of the display pane on the product's port, each on its own: the process
// curve's response measurement (as set and with the response part at 0), the transfer
// and sine probes, and building a port. DisplayPaneBench.cpp measures the pane itself.
#include "client/hw/displays/HwCurveRequests.h"
#include "client/hw/displays/HwProbe.h"
#include "client/hw/HwProcessor.h"
#include "unit/LustrelUnit.h"

#include <benchmark/benchmark.h>

using namespace quarnel::hw;

namespace
{
const BasicProbeWorker<ProbeCurve>::Cancel never = [] { return false; };

/** The product's parameter values at their defaults, and with its response part at 0. */
struct ProductState
{
    ProductState()
    {
        Processor processor (lustrel::makeUnit());
        asSet = CurveRequests::currentValues (processor);
        partAtZero = asSet;

        for (size_t j = 0; j < spec.params.size(); ++j)
            if (spec.face.responseParts[0].paramIds.contains (spec.params[j].id))
                partAtZero[j] = 0.0f;
    }

    UnitSpec spec = lustrel::makeUnit();
    std::vector<float> asSet, partAtZero;
};

ProductState& product()
{
    static ProductState state;
    return state;
}

// Arg 0: the curve (0: as set, 1: the response part at 0); arg 1: the rate.
void BM_ProductResponse (benchmark::State& state)
{
    auto& p = product();
    const auto& values = state.range (0) == 0 ? p.asSet : p.partAtZero;
    const auto rate = (double) state.range (1);
    const double settle = CurveRequests::settleSecondsFor (p.spec.face);

    for (auto _ : state)
        benchmark::DoNotOptimize (ResponseProbe::measure (p.spec, values, rate, never, settle));
}
BENCHMARK (BM_ProductResponse)->ArgsProduct ({ { 0, 1 }, { 44100, 48000, 96000, 192000 } })->Unit (benchmark::kMillisecond);

void BM_ProductTransfer (benchmark::State& state)
{
    auto& p = product();

    for (auto _ : state)
        benchmark::DoNotOptimize (TransferProbe::measure (p.spec, p.asSet, 48000.0, never));
}
BENCHMARK (BM_ProductTransfer)->Unit (benchmark::kMillisecond);

void BM_ProductSine (benchmark::State& state)
{
    auto& p = product();

    for (auto _ : state)
        benchmark::DoNotOptimize (SineProbe::measure (p.spec, p.asSet, 48000.0, false, never));
}
BENCHMARK (BM_ProductSine)->Unit (benchmark::kMillisecond);

void BM_ProductPortBuildAndPrepare (benchmark::State& state)
{
    auto& p = product();

    for (auto _ : state)
    {
        auto port = p.spec.makePort();
        port->apply (p.asSet.data());
        port->prepare (48000.0, 256);
        benchmark::DoNotOptimize (port.get());
    }
}
BENCHMARK (BM_ProductPortBuildAndPrepare)->Unit (benchmark::kMicrosecond);

} // namespace
