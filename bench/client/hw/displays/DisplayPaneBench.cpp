// The display pane over the product, as the editor uses it: the time from a parameter
// change to both new curves in the display, closing the pane while both workers measure,
// painting the pane at the editor's size with data everywhere, and one editor tick (the
// feed, then a repaint of what asked for one, as a window does). ProbeBench.cpp measures
// the probes on their own.
#include "client/hw/displays/HwDisplayUnit.h"
#include "client/hw/HwProcessor.h"
#include "client/hw/face/HwUiFeed.h"
#include "tests/client/hw/displays/HwDirtyAreas.h"
#include "unit/LustrelUnit.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_TOGGLE_COLLECT
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace quarnel::hw;

namespace
{
/** Run under callgrind with --collect-atstart=no, only the measured paints and ticks are
    counted; "collected" tells over how many of them (every run of the benchmark, the
    library's first trial included), so instructions per paint or tick = total / collected. */
int collected = 0;

template <typename Body>
void measured (Body&& body)
{
    CALLGRIND_TOGGLE_COLLECT;
    body();
    CALLGRIND_TOGGLE_COLLECT;
    ++collected;
}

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

/** The product's pane with stand-in windows of a wide stereo signal: 30 ticks of 1600
    new samples each, whose levels move from tick to tick as music does. */
struct Pane
{
    static constexpr int window = 8192, fresh = 1600, ticks = 30;

    explicit Pane (double rate = 48000.0)
    {
        processor.prepareToPlay (rate, 512);
        pane.setBounds (0, 0, 1432, 306);
        const int length = window + ticks * fresh;
        mid.resize ((size_t) length);
        side.resize ((size_t) length);
        juce::Random noise (7);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / 48000.0, w = 2.0 * juce::MathConstants<double>::pi;
            const double swell = 0.6 + 0.4 * std::sin (w * 1.3 * t), beat = 0.5 + 0.5 * std::sin (w * 2.1 * t);
            mid[(size_t) i] = (float) (0.3 * swell * std::sin (w * 55.0 * t) + 0.1 * std::sin (w * 440.0 * t)
                                       + 0.03 * beat * std::sin (w * 3100.0 * t) + 0.01 * beat * (noise.nextFloat() - 0.5f));
            side[(size_t) i] = (float) (0.08 * swell * std::sin (w * 330.0 * t));
        }

        for (auto& f : frames)
        {
            f.inMeanSquare = f.outMeanSquare = 0.05f;
            f.numSamples = 512;
        }
    }

    /** The feed of tick k (of 30, then round again). */
    UiFeed feed (int tick = ticks - 1) const
    {
        const auto start = (size_t) ((tick % ticks) * fresh);
        UiFeed f;
        f.frames = frames.data();
        f.count = (int) frames.size();
        f.sampleRate = 48000.0;
        f.inMid = f.outMid = mid.data() + start;
        f.outSide = side.data() + start;
        f.windowLength = window;
        f.newSamples = fresh;
        return f;
    }

    Processor processor { lustrel::makeUnit() };
    LookAndFeel lookAndFeel { productTheme (processor.getSpec()) };
    FaceLayout layout = FaceLayout::forUnit (processor.getSpec());
    NoHost host;
    DisplayUnit pane { processor, host, lookAndFeel, layout, processor.getSpec().face.displays };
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
        const auto* before0 = p.pane.getProcessDisplay()->curve (0).data();
        const auto* before1 = p.pane.getProcessDisplay()->curve (1).data();
        tune->setValueNotifyingHost (tune->getValue() > 0.5f ? 0.15f : 0.85f);

        while (p.pane.getProcessDisplay()->curve (0).data() == before0 || p.pane.getProcessDisplay()->curve (1).data() == before1)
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
        const auto& workers = p->pane.forTestsRequests().processWorkers();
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
        p->pane.forTestsStopProbes(); // what the pane's destructor does first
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

    {
        // The first paint at a size and scale builds the pane's cached layers.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        p.pane.paintEntireComponent (g, false);
    }

    for (auto _ : state)
    {
        measured ([&] {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            p.pane.paintEntireComponent (g, false);
        });
    }

    state.counters["collected"] = collected;
}
BENCHMARK (BM_PanePaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

/** One editor tick of the pane with live audio: the feed, then what it asked to repaint,
    painted as the window does (the areas cleared, the pane painted clipped to them), at
    the scale of the argument. The counters give the share of the pane repainted and the
    number of rectangles in the repainted region. */
void BM_PaneTick (benchmark::State& state)
{
    Pane p;
    p.pane.waitForCurve (20000);
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1432 * scale), juce::roundToInt (306 * scale), true, juce::SoftwareImageType());
    auto* dirty = new quarnel::test::DirtyAreas (p.pane);
    p.pane.setCachedComponentImage (dirty); // the pane owns it from here
    p.pane.setVisible (true);               // as in the editor: a hidden one asks for nothing
    double rectangles = 0.0;

    const auto tick = [&] (int k) {
        p.pane.feed (p.feed (k));
        int count = 0;
        const double share = dirty->repaintInto (image, scale, &count);
        rectangles += count;
        return share;
    };

    // A first whole paint, as when the pane opens, and a second of ticks to settle.
    dirty->invalidateAll();
    for (int k = 0; k < 30; ++k)
        tick (k);

    int k = 0;
    double share = 0.0;
    rectangles = 0.0;

    for (auto _ : state)
        measured ([&] { share += tick (k++); });

    state.counters["repainted"] = share / juce::jmax (1, k);
    state.counters["areas"] = rectangles / juce::jmax (1, k);
    state.counters["collected"] = collected;
}
BENCHMARK (BM_PaneTick)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

} // namespace
