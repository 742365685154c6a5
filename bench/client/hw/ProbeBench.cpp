// The display pane's measurements of the product: each probe on its own, the pane's two
// process-curve workers running at once, and destroying them while both measure.
#include "client/hw/HwCurveRequests.h"
#include "client/hw/HwProbe.h"
#include "client/hw/HwProcessor.h"
#include "unit/LustrelUnit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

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

    juce::ScopedJuceInitialiser_GUI juce;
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
BENCHMARK (BM_ProductResponse)->ArgsProduct ({ { 0, 1 }, { 44100, 48000, 96000, 192000 } })
    ->Unit (benchmark::kMillisecond);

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

/** The pane's side over the product, with both process curves collected. */
struct Pane
{
    Pane() : processor (lustrel::makeUnit()), requests (std::make_unique<CurveRequests> (processor))
    {
        CurveRequests::Targets targets;
        targets.processCurve = [this] (int j, ProbeCurve c) { curves[(size_t) j] = std::move (c); ++received; };
        requests->setTargets (std::move (targets));
        requests->makeProcessWorkers (CurveRequests::settleSecondsFor (processor.spec.face));
    }

    /** Moves Drive so that the next tick sends a new request to both workers. */
    void change()
    {
        auto* drive = processor.parameter (lustrel::ids::drive);
        drive->setValueNotifyingHost (drive->getValue() < 0.5f ? 0.75f : 0.25f);
    }

    bool bothBusy() const
    {
        for (const auto& w : requests->processWorkers())
            if (! w->isBusy())
                return false;

        return true;
    }

    Processor processor;
    std::unique_ptr<CurveRequests> requests;
    ProbeCurve curves[2];
    int received = 0;
};

// From the tick that sends the requests to the tick that collects both curves, with the
// editor's ticks as fast as the workers allow: the pane's two measurements at once.
void BM_PaneBothCurves (benchmark::State& state)
{
    product();
    Pane pane;
    const auto rate = (double) state.range (0);

    for (auto _ : state)
    {
        pane.change();
        const int before = pane.received;
        pane.requests->updateCurve (rate);

        while (pane.received < before + 2)
        {
            std::this_thread::yield();
            pane.requests->updateCurve (rate);
        }
    }
}
BENCHMARK (BM_PaneBothCurves)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond)->UseRealTime();

// Destroying the pane's workers while both measure.
void BM_PaneDestroyWhileMeasuring (benchmark::State& state)
{
    product();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto pane = std::make_unique<Pane>();
        pane->change();
        pane->requests->updateCurve (48000.0);

        // A worker that finished before the other started is asked again.
        while (! pane->bothBusy())
        {
            for (const auto& w : pane->requests->processWorkers())
                if (w->isIdle())
                {
                    pane->change();
                    pane->requests->updateCurve (48000.0);
                    break;
                }

            std::this_thread::yield();
        }

        // Well into the settling blocks.
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
        state.ResumeTiming();
        pane->requests.reset();
        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_PaneDestroyWhileMeasuring)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (40);
} // namespace
