// The product's display pane over the real processor: composition, curve latency and a
// render fed with real audio through the product's port.
#include "client/hw/displays/HwDisplayUnit.h"
#include "client/hw/editor/HwEditorDrain.h"
#include "client/hw/face/HwUiFeed.h"

#include "tests/client/hw/displays/HwDirtyAreas.h"
#include "tests/client/hw/displays/HwDisplayTestSupport.h"
#include "../client/hw/RenderHelper.h"
#include "LustrelTestSupport.h"
#include "tests/support/HangGuard.h"
#include "tests/support/ProcessCpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace lustrel
{
namespace
{
using namespace quarnel::hw;

Theme productTheme (const UnitSpec& spec)
{
    auto theme = Theme::fromJson (spec.face.themeJson);
    loadBrandTypefaces (theme);
    return theme;
}

/** The product's processor, its pane and an editor-like tick that runs audio through the
    processor and drains its taps into the feed. */
struct ProductPane
{
    ProductPane()
    {
        processor->setRateAndBufferSizeDetails (48000.0, 512); // what a host sets before it prepares
        processor->prepareToPlay (48000.0, 512);
        processor->getTaps().setStreamsWanted (true);
        pane = std::make_unique<DisplayUnit> (*processor, host, lookAndFeel, layout, processor->getSpec().face.displays);
        pane->setBounds (0, 0, 1432, juce::roundToInt (pane->preferredHeight()));
    }

    ~ProductPane()
    {
        pane.reset();
        processor->releaseResources();
    }

    /** One tick after 1600 samples of music. */
    UiFeed tick()
    {
        music.play (*processor, 1600);
        drain.drain (processor->getTaps());
        UiFeed feed;
        feed.frames = drain.frames();
        feed.count = drain.frameCount();
        feed.sampleRate = processor->getSampleRate();
        feed.inMid = drain.inMid();
        feed.outMid = drain.outMid();
        feed.outSide = drain.outSide();
        feed.windowLength = EditorDrain::windowLength;
        feed.newSamples = drain.newSamples();
        return feed;
    }

    std::unique_ptr<Processor> processor = test::makeProcessor();
    LookAndFeel lookAndFeel { productTheme (processor->getSpec()) };
    FaceLayout layout = FaceLayout::forUnit (processor->getSpec());
    quarnel::hw::test::RecordingFaceHost host;
    EditorDrain drain;
    std::unique_ptr<DisplayUnit> pane;
    test::MusicSource music;
};

TEST (LustrelDisplayPane, ShowsReadoutsTheProcessCurveAndTheStereoScopeWithTheOutputKnob)
{
    ProductPane p;
    auto& pane = *p.pane;
    EXPECT_EQ (pane.getTitle(), "PROCESS CURVE " + glyph::middleDot() + " STEREO");
    ASSERT_EQ (pane.getTraceKeys().size(), 3u);
    EXPECT_EQ (pane.getTraceKeys()[0].label, "SPECTRUM");
    EXPECT_EQ (pane.getTraceKeys()[1].label, "CURVES");
    EXPECT_EQ (pane.getTraceKeys()[2].label, "STEREO");
    EXPECT_EQ (pane.forTestsRequests().processWorkers().size(), 2u);
    EXPECT_EQ (pane.forTestsRequests().sineWorker(), nullptr);
    EXPECT_EQ (pane.forTestsRequests().curveWorker(), nullptr);
    ASSERT_EQ (pane.getAdvancedControls().size(), 1u);
    EXPECT_EQ (pane.getAdvancedControls()[0]->getSpec().label, "OUTPUT");
    EXPECT_EQ (pane.getAdvancedControls()[0]->getSpec().param, "outputGain");
    EXPECT_EQ (pane.preferredHeight(), 306.0f);
    EXPECT_TRUE (pane.wantsSamples());
    ASSERT_EQ (pane.getDisplays().size(), 3u);
    EXPECT_EQ (pane.getDisplays()[0]->getWidth(), 150);
    EXPECT_EQ (pane.getDisplays()[2]->getWidth(), 210);
    EXPECT_EQ (pane.getProcessDisplay()->caption(), glyph::plusMinus() + "12 dB");
}

TEST (LustrelDisplayPane, BothNewCurvesArriveSoonAfterAParameterChange)
{
    ProductPane p;
    auto& pane = *p.pane;
    // With Process off the curve is flat whatever the bass sound: switch it on first.
    p.processor->parameter (ids::processAmount)->setValueNotifyingHost (0.5f);
    ASSERT_TRUE (pane.waitForCurve (quarnel::test::hangGuardMs));
    ASSERT_TRUE (pane.getProcessDisplay()->hasCurves());
    EXPECT_EQ (pane.getProcessDisplay()->curve (0).size(), 241u);
    const auto before0 = pane.getProcessDisplay()->curve (0);
    const auto before1 = pane.getProcessDisplay()->curve (1);

    p.processor->parameter (ids::bassSound)->setValueNotifyingHost (0.9f);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count(); };
    int ticks = 0;

    // Ticks as fast as the loop runs, up to the hang guard; how soon is the benchmark's figure.
    while ((pane.getProcessDisplay()->curve (0) == before0 || pane.getProcessDisplay()->curve (1) == before1)
           && elapsed() < quarnel::test::hangGuardMs)
    {
        const auto feed = p.tick();
        pane.feed (feed);
        ++ticks;
        std::this_thread::yield();
    }

    const double took = elapsed();
    EXPECT_NE (pane.getProcessDisplay()->curve (0), before0);
    EXPECT_NE (pane.getProcessDisplay()->curve (1), before1);
    RecordProperty ("ms_until_both_curves", std::to_string (took));
    EXPECT_GE (ticks, 2); // the request goes out on one tick, the result is taken on a later one
}

/** How many threads this process has. The probe threads cannot be told apart by name (the
    kernel keeps 15 characters of it) nor always by their nice value (a process started nicer
    than theirs keeps its own), so the test counts what the close takes away. */
int threadsRunning()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

TEST (LustrelDisplayPane, ClosingWhileBothCurvesAreMeasuredStopsTheWorkersAndLeavesNoThread)
{
#if defined(_WIN32)
    // Windows counts a process's CPU time in clock ticks of about 16 ms, as long as one
    // measurement takes here, and under Wine the process has threads of Wine's own that
    // come and go: neither figure this test compares can be read there.
    GTEST_SKIP() << "the process's CPU time and thread count are too coarse on Windows";
#endif
    ProductPane p;
    ASSERT_TRUE (p.pane->waitForCurve (quarnel::test::hangGuardMs));

    // What one of the two measurements costs when it runs to its end.
    const auto values = CurveRequests::currentValues (*p.processor);
    const BasicProbeWorker<ProbeCurve>::Cancel never = [] { return false; };
    using quarnel::test::processCpuMs;
    const auto cpuStart = processCpuMs();
    ResponseProbe::measure (p.processor->getSpec(), values, 48000.0, never, CurveRequests::settleSecondsFor (p.processor->getSpec().face));
    const double oneMeasurementMs = processCpuMs() - cpuStart;

    // A change on one tick sends both requests; close while both measure it.
    auto* tune = p.processor->parameter (ids::midHiTune);
    const auto& workers = p.pane->forTestsRequests().processWorkers();
    const auto bothBusy = [&workers] { return std::all_of (workers.begin(), workers.end(), [] (const auto& w) { return w->isBusy(); }); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (quarnel::test::hangGuardMs);

    while (! bothBusy() && std::chrono::steady_clock::now() < deadline)
    {
        // One that finished before the other started is asked again.
        if (std::any_of (workers.begin(), workers.end(), [] (const auto& w) { return w->isIdle(); }))
        {
            tune->setValueNotifyingHost (tune->getValue() > 0.5f ? 0.2f : 0.8f);
            p.pane->feed (p.tick());
        }

        std::this_thread::yield();
    }

    ASSERT_TRUE (bothBusy());
    const int threadsWithPane = threadsRunning();
    const auto cpuBefore = processCpuMs();
    p.pane.reset();
    const double closeMs = processCpuMs() - cpuBefore;

    // Neither measurement ran on to its end: the close cost less than one of them.
    EXPECT_LT (closeMs, oneMeasurementMs) << oneMeasurementMs << " ms for one measurement";

    // Both probe threads are gone (each ends its last steps on its own once stopped).
    const auto gone = std::chrono::steady_clock::now() + std::chrono::milliseconds (quarnel::test::hangGuardMs);
    while (threadsRunning() > threadsWithPane - 2 && std::chrono::steady_clock::now() < gone)
        std::this_thread::yield();
    EXPECT_EQ (threadsRunning(), threadsWithPane - 2);

    // The processor the pane measured plays on.
    const auto feed = p.tick();
    EXPECT_GT (feed.newSamples, 0);
}

TEST (LustrelDisplayPane, TagsStandWhereTheCurveActsWhateverTheOutputLevel)
{
    // The output level lifts or lowers the whole curve: it moves no tag. With Process off
    // the curve is flat within a few hundredths of a dB (the output coupling at 20 Hz,
    // rounding near 20 kHz) at whatever level, which is no place worth pointing at: each
    // tag stands at its band's low end. With Process up BASS stands on the dip and MID-HI
    // on the lift, counted from the curve's own level; with Intensity up too, INTENSITY
    // stands where it acts most.
    struct Place
    {
        float frequency, level;
    };

    struct Setting
    {
        const char* what;
        float process, intensity;
        Place places[3];
    };

    const Setting settings[] = {
        { "process off", 0.0f, 0.0f, { { 20.0f, 0.0f }, { 700.0f, 0.0f }, { 1000.0f, 0.0f } } },
        { "process up", 1.0f, 0.0f, { { 59.4345474f, -23.476f }, { 17657.3184f, 9.044f }, { 1000.0f, 0.0f } } },
        { "intensity up", 1.0f, 0.7f, { { 59.4345474f, -23.476f }, { 17657.3184f, 9.044f }, { 3768.86719f, 2.186f } } },
    };

    for (const float outputDb : { 0.0f, 3.0f, -3.0f, -16.0f })
    {
        ProductPane p;
        auto& pane = *p.pane;
        auto* output = p.processor->parameter (ids::outputGain);
        output->setValueNotifyingHost (output->convertTo0to1 (outputDb));

        for (const auto& s : settings)
        {
            p.processor->parameter (ids::processAmount)->setValueNotifyingHost (s.process);
            p.processor->parameter (ids::intensity)->setValueNotifyingHost (s.intensity);
            ASSERT_TRUE (pane.waitForCurve (quarnel::test::hangGuardMs));
            const auto tags = pane.getProcessDisplay()->tags();
            ASSERT_EQ (tags.size(), 3u);

            for (size_t i = 0; i < 3; ++i)
            {
                const auto where = juce::String (outputDb, 0) + " dB " + s.what + " " + tags[i].label;
                EXPECT_NEAR (tags[i].frequency, s.places[i].frequency, 0.01f) << where;
                EXPECT_NEAR (tags[i].level, s.places[i].level, 0.02f) << where;
            }
        }
    }
}

TEST (LustrelDisplayPane, TheMainCurveStaysInSightWhereItLeavesTheRange)
{
    // Every faceplate knob up lifts the treble far beyond +12 dB; the output at -16 dB
    // lowers the whole curve below -12 dB. Either way the curve runs along the plot's edge,
    // inside it: under the plot, where the frequency labels stand, the render is the one
    // of the pane at the defaults, whose curve lies well inside the range.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> plain; // parameter, plain value
    };

    const Case cases[] = {
        { "every-knob-up", { { ids::drive, 5.609f }, { ids::bassSound, 10.0f }, { ids::bassComp, 20.0f }, { ids::midHiTune, 22.0f }, { ids::processAmount, 20.0f }, { ids::lcEq, 20.0f }, { ids::intensity, 20.0f }, { ids::stereoExpander, 20.0f } } },
        { "output-down", { { ids::outputGain, -16.0f } } },
    };

    juce::Image atDefaults;

    for (const auto& c : cases)
    {
        ProductPane p;
        auto& pane = *p.pane;

        for (const auto& [id, value] : c.plain)
        {
            auto* param = p.processor->parameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        ASSERT_TRUE (pane.waitForCurve (quarnel::test::hangGuardMs)) << c.name;

        for (int i = 0; i < 10; ++i)
            pane.feed (p.tick());

        const auto image = quarnel::test::renderToFile (pane, juce::String ("displays/product-pane-") + c.name);
        auto& d = *pane.getProcessDisplay();
        const auto G = d.glass() + d.getPosition().toFloat();
        const juce::Rectangle<float> P (G.getX() + 24.0f, G.getY() + 6.0f, G.getWidth() - 28.0f, G.getHeight() - 20.0f);
        const auto traceA = p.lookAndFeel.theme.traceA;
        int beyond = 0, lit = 0, columns = 0;

        for (int x = juce::roundToInt (P.getX()) + 3; x < juce::roundToInt (P.getRight()) - 3; ++x, ++columns)
        {
            const auto f = (float) (20.0 * std::pow (1000.0, (double) (((float) x - P.getX()) / P.getWidth())));
            const float v = d.responseAt (0, f) / d.rangeDb();
            beyond += std::abs (v) > 1.0f ? 1 : 0;
            const float y0 = P.getCentreY() - juce::jlimit (-1.0f, 1.0f, v) * P.getHeight() / 2.0f;
            const int y = juce::roundToInt (juce::jlimit (P.getY() + 1.0f, P.getBottom() - 1.0f, y0) - 0.5f);
            bool on = false;

            for (int dy = -2; dy <= 2 && ! on; ++dy)
            {
                const auto px = image.getPixelAt (x, y + dy);
                on = std::abs (px.getRed() - traceA.getRed()) < 30 && std::abs (px.getGreen() - traceA.getGreen()) < 30
                     && std::abs (px.getBlue() - traceA.getBlue()) < 30;
            }

            lit += on ? 1 : 0;
        }

        EXPECT_GT (beyond, columns / 5) << c.name << ": the case should leave the range";
        EXPECT_GE (lit, columns * 95 / 100) << c.name << ": " << lit << " of " << columns << " columns show the curve";

        if (atDefaults.isNull())
        {
            ProductPane defaults;
            ASSERT_TRUE (defaults.pane->waitForCurve (quarnel::test::hangGuardMs));

            for (int i = 0; i < 10; ++i)
                defaults.pane->feed (defaults.tick());

            atDefaults = quarnel::test::renderToFile (*defaults.pane, "displays/product-pane-defaults");
        }

        // The band of frequency labels: from under the plot to the bottom of the glass.
        const int top = juce::roundToInt (P.getBottom()), bottom = juce::roundToInt (G.getBottom());
        int changed = 0;

        for (int y = top; y < bottom; ++y)
            for (int x = juce::roundToInt (G.getX()); x < juce::roundToInt (G.getRight()); ++x)
                changed += image.getPixelAt (x, y) != atDefaults.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (changed, 0) << c.name << ": the curve reaches the labels under the plot";
    }
}

TEST (LustrelDisplayPane, ATickRepaintsOnlyWhatMovedAndShowsWhatAWholePaintShows)
{
    ProductPane p;
    auto& pane = *p.pane;
    p.processor->parameter (ids::intensity)->setValueNotifyingHost (0.7f);
    p.processor->parameter (ids::processAmount)->setValueNotifyingHost (0.6f);
    ASSERT_TRUE (pane.waitForCurve (quarnel::test::hangGuardMs));
    pane.setVisible (true);
    auto* dirty = new quarnel::test::DirtyAreas (pane);
    pane.setCachedComponentImage (dirty); // the pane owns it

    for (const float scale : { 1.0f, 2.0f })
    {
        // What a window shows: one whole paint, then on every tick only what was asked for.
        auto shown = quarnel::test::renderComponent (pane, scale);
        dirty->areas.clear();
        double repainted = 0.0;
        constexpr int ticks = 24;

        for (int t = 0; t < ticks; ++t)
        {
            if (t == ticks / 2) // the output knob's badge changes once
                p.processor->parameter (ids::outputGain)->setValueNotifyingHost (0.4f);

            pane.feed (p.tick());
            repainted += dirty->repaintInto (shown, scale);
            const auto whole = quarnel::test::renderComponent (pane, scale);

            // Where a repainted area's right edge cuts through a shape, JUCE's rasteriser
            // clamps the shape's edge just inside the area and that column loses 1/256 of
            // its coverage: a level or two in a few pixels. Anything left stale differs more.
            int stale = 0, touched = 0;

            for (int y = 0; y < whole.getHeight(); ++y)
            {
                for (int x = 0; x < whole.getWidth(); ++x)
                {
                    const int d = quarnel::test::pixelDifference (whole.getPixelAt (x, y), shown.getPixelAt (x, y));
                    stale += d > 3 ? 1 : 0;
                    touched += d > 0 ? 1 : 0;
                }
            }

            ASSERT_EQ (stale, 0) << "scale " << scale << ", tick " << t;
            ASSERT_LE (touched, whole.getWidth() * whole.getHeight() / 1000) << "scale " << scale << ", tick " << t;
        }

        // The plate, the grids, the labels, the readouts and the curves stay as drawn: a
        // tick repaints where the spectrum and the stereo dots moved.
        EXPECT_LT (repainted / ticks, 0.4) << "scale " << scale;
        std::printf ("scale %.0f: %.1f %% of the pane repainted per tick\n", scale, 100.0 * repainted / ticks);
        quarnel::test::saveRender (shown, "displays/product-pane-ticked-s" + juce::String ((int) scale));
    }
}

TEST (LustrelDisplayPane, RenderedWithRealAudio)
{
    ProductPane p;
    auto& pane = *p.pane;
    ASSERT_TRUE (pane.waitForCurve (quarnel::test::hangGuardMs));
    p.processor->parameter (ids::intensity)->setValueNotifyingHost (0.7f);
    p.processor->parameter (ids::processAmount)->setValueNotifyingHost (0.6f);
    ASSERT_TRUE (pane.waitForCurve (quarnel::test::hangGuardMs));

    for (int i = 0; i < 45; ++i)
    {
        const auto feed = p.tick();
        pane.feed (feed);
    }

    pane.setFinish (juce::Colour (0xff2b2d31));
    quarnel::test::renderFolder().getChildFile ("displays").createDirectory();
    const auto image = quarnel::test::renderToFile (pane, "displays/product-pane-s1");
    quarnel::test::renderToFile (pane, "displays/product-pane-s2", 2.0f);
    EXPECT_EQ (image.getWidth(), 1432);
    EXPECT_EQ (image.getHeight(), 306);
    EXPECT_TRUE (pane.getProcessDisplay()->spectrumTrace().isPrimed());
    EXPECT_GT (pane.getDisplays()[2]->feedCount(), 40);

    pane.setStacked (true);
    pane.setBounds (0, 0, 900, 420);
    pane.setFinish (juce::Colour (0xffc9c4b8));
    quarnel::test::renderToFile (pane, "displays/product-pane-stacked-light");
}

} // namespace
} // namespace lustrel
