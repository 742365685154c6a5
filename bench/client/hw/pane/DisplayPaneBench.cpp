// The display pane over the product, as the editor uses it: the time from a parameter
// change to both new curves in the display, closing the pane while both workers measure,
// and painting the pane at the editor's size with data everywhere. ProbeBench.cpp
// measures the probes on their own.
#include "client/hw/HwDisplayUnit.h"
#include "client/hw/HwProcessor.h"
#include "client/hw/HwUiFeed.h"
#include "unit/LustrelUnit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace quarnel::hw;

namespace
{
// For the whole program, kept to the end of the process: shutting JUCE's GUI down from
// a static destructor, after the benchmark library's own statics, crashes at exit.
[[maybe_unused]] const auto* const juceInitialiser = new juce::ScopedJuceInitialiser_GUI();

struct NoHost : FaceHost
{
    void showLearnMenu (const ControlSpec&) override {}
    bool isLearnMode() const override { return false; }
    void learnClicked (const ControlSpec&) override {}
    juce::String armedParam() const override { return {}; }
    juce::String tooltipFor (const ControlSpec&) const override { return {}; }
};

Theme productTheme (const UnitSpec& spec)
{
    auto theme = Theme::fromJson (spec.face.themeJson);
    loadBrandTypefaces (theme);
    return theme;
}

/** The product's pane with stand-in windows of a wide stereo signal. */
struct Pane
{
    explicit Pane (double rate = 48000.0)
    {
        processor.prepareToPlay (rate, 512);
        pane.setBounds (0, 0, 1432, 306);
        mid.resize (8192);
        side.resize (8192);

        for (int i = 0; i < 8192; ++i)
        {
            const double t = i / 48000.0, w = 2.0 * juce::MathConstants<double>::pi;
            mid[(size_t) i] = (float) (0.3 * std::sin (w * 55.0 * t) + 0.1 * std::sin (w * 440.0 * t) + 0.03 * std::sin (w * 3100.0 * t));
            side[(size_t) i] = (float) (0.08 * std::sin (w * 330.0 * t));
        }

        for (auto& f : frames)
        {
            f.inMeanSquare = f.outMeanSquare = 0.05f;
            f.numSamples = 512;
        }
    }

    UiFeed feed() const
    {
        UiFeed f;
        f.frames = frames.data();
        f.count = (int) frames.size();
        f.sampleRate = 48000.0;
        f.inMid = f.outMid = mid.data();
        f.outSide = side.data();
        f.windowLength = 8192;
        f.newSamples = 1600;
        return f;
    }

    Processor processor { lustrel::makeUnit() };
    LookAndFeel lookAndFeel { productTheme (processor.spec) };
    FaceLayout layout = FaceLayout::forUnit (processor.spec);
    NoHost host;
    DisplayUnit pane { processor, host, lookAndFeel, layout, processor.spec.face.displays };
    std::vector<float> mid, side;
    std::array<MeterFrame, 3> frames {};
};

/** From a parameter change to both new curves in the display, polling every millisecond
    (the editor ticks at 30 Hz: a result is taken on its next tick): the pane's two
    measurements at once, at the rate of the argument. */
void BM_PaneBothCurvesAfterAChange (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    Pane p (rate);
    p.pane.waitForCurve (20000);
    auto* tune = p.processor.parameter ("midHiTune");

    for (auto _ : state)
    {
        // Every delivery moves a new list in, allocated while the old one still lived.
        const auto* before0 = p.pane.processDisplay->curve (0).data();
        const auto* before1 = p.pane.processDisplay->curve (1).data();
        tune->setValueNotifyingHost (tune->getValue() > 0.5f ? 0.15f : 0.85f);

        while (p.pane.processDisplay->curve (0).data() == before0 || p.pane.processDisplay->curve (1).data() == before1)
        {
            p.pane.updateCurve (rate);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
}
BENCHMARK (BM_PaneBothCurvesAfterAChange)->Arg (48000)->Arg (96000)->Arg (192000)->UseRealTime()->Unit (benchmark::kMillisecond);

/** Destroying the pane while both process workers measure. */
void BM_PaneCloseWhileMeasuring (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<Pane>();
        auto* tune = p->processor.parameter ("midHiTune");
        p->pane.updateCurve (48000.0);

        // Until both measure at once: a worker that finished before the other
        // started is asked again.
        const auto& workers = p->pane.requests->processWorkers();
        while (! std::all_of (workers.begin(), workers.end(), [] (const auto& w) { return w->isBusy(); }))
        {
            if (std::any_of (workers.begin(), workers.end(), [] (const auto& w) { return w->isIdle(); }))
            {
                tune->setValueNotifyingHost (tune->getValue() > 0.5f ? 0.15f : 0.85f);
                p->pane.updateCurve (48000.0);
            }

            std::this_thread::yield();
        }

        state.ResumeTiming();
        p->pane.requests.reset();   // what the pane's destructor does first
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_PaneCloseWhileMeasuring)->UseRealTime()->Unit (benchmark::kMillisecond)->Iterations (20);

/** The whole pane painted with every display holding data, software renderer. */
void BM_PanePaint (benchmark::State& state)
{
    Pane p;
    p.pane.waitForCurve (20000);
    const auto feed = p.feed();

    for (int i = 0; i < 30; ++i)
        p.pane.feed (feed);

    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1432 * scale), juce::roundToInt (306 * scale), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        p.pane.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_PanePaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

} // namespace
