#include "client/hw/displays/HwProcessCurveDisplay.h"

#include "tests/client/hw/displays/HwDisplayTestSupport.h"
#include "tests/client/hw/HwFeedBuilder.h"
#include "tests/client/hw/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace quarnel::hw
{
namespace
{
using test::productLikeFace;

Curve curveOf (std::function<float (float)> fn)
{
    Curve c;

    for (int i = 0; i <= 240; ++i)
    {
        const auto f = (float) (20.0 * std::pow (1000.0, i / 240.0));
        c.push_back ({ f, fn (f) });
    }

    return c;
}

TEST (ProcessCurveDisplay, HoldsOneCurvePerPartPlusOneAndIgnoresIndicesBeyond)
{
    const auto face = productLikeFace();
    ProcessCurveDisplay d (test::testLookAndFeel(), face);
    EXPECT_EQ (d.numCurves(), 2u);
    EXPECT_FALSE (d.hasCurves());
    EXPECT_EQ (d.caption(), glyph::plusMinus() + "12 dB");
    EXPECT_EQ (d.traceKeys(), (Display::TraceKeys { { "SPECTRUM", "traceSpectrum" }, { "CURVES", "traceCurves" } }));

    d.setCurve (0, curveOf ([] (float) { return 1.0f; }));
    EXPECT_FALSE (d.hasCurves());
    EXPECT_TRUE (d.tags().empty());
    d.setCurve (5, curveOf ([] (float) { return 3.0f; }));
    EXPECT_FALSE (d.hasCurves());
    d.setCurve (1, curveOf ([] (float) { return 2.0f; }));
    EXPECT_TRUE (d.hasCurves());
    EXPECT_EQ (d.responseAt (5, 100.0f), 0.0f);

    FaceSpec none;
    none.curveRangeDb = 0.0f;
    ProcessCurveDisplay lone (test::testLookAndFeel(), none);
    EXPECT_EQ (lone.numCurves(), 1u);
    EXPECT_EQ (lone.rangeDb(), 18.0f);
    EXPECT_EQ (lone.caption(), glyph::plusMinus() + "18 dB");
}

TEST (ProcessCurveDisplay, ResponseIsInterpolatedOnALogFrequencyAxisAndHeldAtTheEnds)
{
    const Curve c { { 100.0f, 0.0f }, { 1000.0f, 10.0f }, { 10000.0f, -10.0f } };
    struct Row
    {
        float hz;
        float level;
    };

    for (const auto& r : { Row { 10.0f, 0.0f }, Row { 100.0f, 0.0f }, Row { 316.22777f, 5.0f }, Row { 1000.0f, 10.0f },
                           Row { 3162.2777f, 0.0f }, Row { 20000.0f, -10.0f } })
        EXPECT_NEAR (curveLevelAt (c, r.hz), r.level, 1e-3f) << r.hz;

    EXPECT_EQ (curveLevelAt ({}, 500.0f), 0.0f);
}

TEST (ProcessCurveDisplay, FlatCurvesPutEveryTagAtTheLowEndOfItsBand)
{
    const auto face = productLikeFace();
    ProcessCurveDisplay d (test::testLookAndFeel(), face);
    d.setCurve (0, curveOf ([] (float) { return 0.0f; }));
    d.setCurve (1, curveOf ([] (float) { return 0.0f; }));
    const auto tags = d.tags();
    ASSERT_EQ (tags.size(), 3u);
    EXPECT_EQ (tags[0].frequency, 20.0f);
    EXPECT_EQ (tags[1].frequency, 700.0f);
    EXPECT_EQ (tags[2].frequency, 1000.0f);
    EXPECT_EQ (tags[0].curve, 1u);
    EXPECT_EQ (tags[2].curve, 0u);

    for (const auto& t : tags)
        EXPECT_EQ (t.level, 0.0f);
}

TEST (ProcessCurveDisplay, DeviationsBelowATenthOfADecibelDoNotMoveATag)
{
    const auto face = productLikeFace();
    const auto dip = [] (float centre, float gain) {
        return [=] (float f) { const float o = std::log2 (f / centre); return gain * std::exp (-o * o * 4.0f); };
    };

    struct Row
    {
        const char* what;
        float partGain, processGain; // a dip in the part curve near 19 kHz, a lift of curve 0 at 6 kHz
        float midHiHz, intensityHz;  // where MID-HI and INTENSITY stand (0: the dip's or lift's place)
    };

    const Row rows[] = {
        { "noise only", -0.06f, 0.09f, 700.0f, 1000.0f },
        { "just below", -0.0999f, 0.0999f, 700.0f, 1000.0f },
        { "just above", -0.11f, 0.11f, 0.0f, 0.0f },
        { "clearly there", -0.5f, 2.0f, 0.0f, 0.0f },
    };

    // The output level lifts or lowers both curves whole: a deviation counts from the
    // curve's own level, so the tags stand where they stand at 0 dB.
    for (const float offset : { 0.0f, 3.0f, -3.0f, -16.0f })
        for (const auto& r : rows)
        {
            ProcessCurveDisplay d (test::testLookAndFeel(), face);
            // BASS sees the output coupling's -0.06 dB at 20 Hz in every row.
            const auto part = [&] (float f) { return offset - 0.06f * std::exp (-std::log2 (f / 20.0f)) + dip (19000.0f, r.partGain) (f); };
            d.setCurve (1, curveOf (part));
            d.setCurve (0, curveOf ([&] (float f) { return part (f) + dip (6000.0f, r.processGain) (f); }));
            const auto tags = d.tags();
            ASSERT_EQ (tags.size(), 3u) << r.what;

            EXPECT_EQ (tags[0].frequency, 20.0f) << r.what;
            EXPECT_EQ (tags[0].level, 0.0f) << r.what;

            // A tag on a flat stretch stands at its band's low end at level 0; otherwise on
            // the dip it is meant for.
            const auto expectTag = [&r, offset] (const ProcessCurveDisplay::Tag& tag, float flatHz, float dipHz, float gain) {
                if (flatHz > 0.0f)
                {
                    EXPECT_EQ (tag.frequency, flatHz) << r.what;
                    EXPECT_EQ (tag.level, 0.0f) << r.what;
                }
                else
                {
                    EXPECT_NEAR (std::log2 (tag.frequency / dipHz), 0.0f, 0.04f) << r.what;
                    // Counted from the curve's own level, which the coupling's tail puts a few
                    // ten-thousandths of a dB below the offset.
                    EXPECT_NEAR (tag.level, gain, 0.015f * std::abs (gain)) << r.what << " at " << offset << " dB";
                }
            };
            expectTag (tags[1], r.midHiHz, 19000.0f, r.partGain);
            expectTag (tags[2], r.intensityHz, 6000.0f, r.processGain);
        }
}

TEST (ProcessCurveDisplay, TagsMarkTheLargestLevelOrTheLargestDifference)
{
    const auto face = productLikeFace();
    ProcessCurveDisplay d (test::testLookAndFeel(), face);
    const auto bump = [] (float centre, float gain) {
        return [=] (float f) { const float o = std::log2 (f / centre); return gain * std::exp (-o * o * 4.0f); };
    };
    // Part curve: +6 dB at 100 Hz, -8 dB at 3 kHz; curve 0 adds +5 dB at 6 kHz on top.
    const auto part = [&] (float f) { return bump (100.0f, 6.0f) (f) + bump (3000.0f, -8.0f) (f); };
    d.setCurve (1, curveOf (part));
    d.setCurve (0, curveOf ([&] (float f) { return part (f) + bump (6000.0f, 5.0f) (f); }));

    const auto tags = d.tags();
    ASSERT_EQ (tags.size(), 3u);
    EXPECT_NEAR (std::log2 (tags[0].frequency / 100.0f), 0.0f, 0.04f);
    EXPECT_NEAR (tags[0].level, 6.0f, 0.05f);
    EXPECT_NEAR (std::log2 (tags[1].frequency / 3000.0f), 0.0f, 0.04f);
    EXPECT_NEAR (tags[1].level, -8.0f, 0.05f); // the largest magnitude, negative
    EXPECT_NEAR (std::log2 (tags[2].frequency / 6000.0f), 0.0f, 0.04f);
    EXPECT_NEAR (tags[2].level, 5.0f, 0.05f);

    // A band wholly outside 20 Hz .. 20 kHz keeps its own low frequency and level 0.
    auto outside = face;
    outside.responseParts[0].tags = { { "ULTRA", 30000.0f, 40000.0f, false } };
    ProcessCurveDisplay o (test::testLookAndFeel(), outside);
    o.setCurve (0, curveOf (part));
    o.setCurve (1, curveOf (part));
    ASSERT_EQ (o.tags().size(), 1u);
    EXPECT_EQ (o.tags()[0].frequency, 30000.0f);
    EXPECT_EQ (o.tags()[0].level, 0.0f);
}

TEST (ProcessCurveDisplay, FeedsTheSpectrumAndCountsOnlyTicksWithNewSamples)
{
    const auto face = productLikeFace();
    ProcessCurveDisplay d (test::testLookAndFeel(), face);
    test::FeedBuilder stale;
    stale.sine (8192, 0.5f, 1000.0, 0);
    d.feed (stale.feed());
    EXPECT_EQ (d.feedCount(), 0);
    EXPECT_FALSE (d.spectrumTrace().isPrimed());

    test::FeedBuilder fresh;
    fresh.sine (8192, 0.5f, 1000.0);
    d.feed (fresh.feed());
    EXPECT_EQ (d.feedCount(), 1);
    EXPECT_TRUE (d.spectrumTrace().isPrimed());
}

TEST (ProcessCurveDisplay, ACurveBeyondTheRangeRunsAlongTheEdgeOfThePlotInsideIt)
{
    // Flat curves at and beyond the +-12 dB range: each is drawn across the whole width,
    // at its level or, beyond the range, along the plot's edge just inside it; nothing of
    // it (line, glow, fill) reaches the labels around the plot.
    const auto face = productLikeFace();
    const auto& traceA = test::testLookAndFeel().theme.traceA;
    quarnel::test::renderFolder().getChildFile ("displays").createDirectory();
    test::ViewStore view;
    view.values["traceCurves"] = false; // the main curve alone: no dashed part curve, no tags

    const auto render = [&] (std::optional<float> level, const juce::String& name) {
        auto d = std::make_unique<ProcessCurveDisplay> (test::testLookAndFeel(), face);
        d->viewGet = [&view] (const juce::String& key, const juce::var& fallback) { return view.get (key, fallback); };
        d->setSize (600, 200);

        if (level)
        {
            d->setCurve (0, curveOf ([l = *level] (float) { return l; }));
            d->setCurve (1, curveOf ([] (float) { return 0.0f; }));
        }

        return std::make_pair (quarnel::test::renderToFile (*d, name), d->glass());
    };

    const auto [bare, G] = render (std::nullopt, "displays/process-curve-bare");
    const juce::Rectangle<float> P (G.getX() + 24.0f, G.getY() + 6.0f, G.getWidth() - 28.0f, G.getHeight() - 20.0f);
    const auto plot = juce::Rectangle<int> (juce::roundToInt (P.getX()), juce::roundToInt (P.getY()),
                                            juce::roundToInt (P.getWidth()), juce::roundToInt (P.getHeight()));

    for (const float level : { 12.0f, -12.0f, 12.5f, -12.5f, 20.0f, -20.0f })
    {
        const auto image = render (level, "displays/process-curve-flat-" + juce::String (level, 1)).first;
        const float y0 = P.getCentreY() - juce::jlimit (-1.0f, 1.0f, level / 12.0f) * P.getHeight() / 2.0f;
        const int y = juce::roundToInt (juce::jlimit (P.getY() + 1.0f, P.getBottom() - 1.0f, y0) - 0.5f);
        int lit = 0, columns = 0;

        for (int x = plot.getX() + 4; x < plot.getRight() - 4; ++x, ++columns)
        {
            bool on = false;

            for (int dy = -1; dy <= 1 && ! on; ++dy)
            {
                const auto c = image.getPixelAt (x, y + dy);
                on = c.getAlpha() > 230 && std::abs (c.getRed() - traceA.getRed()) < 24
                     && std::abs (c.getGreen() - traceA.getGreen()) < 24 && std::abs (c.getBlue() - traceA.getBlue()) < 24;
            }

            lit += on ? 1 : 0;
        }

        EXPECT_GE (lit, columns * 95 / 100) << level << " dB: " << lit << " of " << columns << " columns at y " << y;

        int outside = 0;

        for (int py = 0; py < image.getHeight(); ++py)
            for (int px = 0; px < image.getWidth(); ++px)
                if (! plot.contains (px, py) && image.getPixelAt (px, py) != bare.getPixelAt (px, py))
                    ++outside;

        EXPECT_EQ (outside, 0) << level << " dB: pixels changed outside the plot";
    }
}

TEST (ProcessCurveDisplay, TheSpectrumIsAFilledLineUnderTheLiveLevels)
{
    // A line of three points has two segments (JUCE's isEmpty can not tell after one).
    TraceLine three;
    three.add (0.0f, 0.0f);
    EXPECT_TRUE (three.getPath().isEmpty());
    three.add (3.0f, 4.0f);
    three.add (3.0f, 10.0f);
    EXPECT_FLOAT_EQ (three.getPath().getLength(), 11.0f);

    const auto face = productLikeFace();
    ProcessCurveDisplay d (test::testLookAndFeel(), face);
    test::ViewStore view;
    d.viewGet = [&view] (const juce::String& key, const juce::var& fallback) { return view.get (key, fallback); };
    d.setSize (600, 200);
    test::FeedBuilder tone;
    tone.sine (8192, 0.5f, 1000.0);
    d.feed (tone.feed());

    const auto on = quarnel::test::renderComponent (d);
    view.values["traceSpectrum"] = false;
    const auto off = quarnel::test::renderComponent (d);

    const auto G = d.glass();
    const juce::Rectangle<float> P (G.getX() + 24.0f, G.getY() + 6.0f, G.getWidth() - 28.0f, G.getHeight() - 20.0f);
    const auto xFor = [&P] (float f) { return juce::roundToInt (P.getX() + std::log10 (f / 20.0f) * P.getWidth() / 3.0f); };
    const auto lineY = [&] (float f) { return P.getY() + juce::jlimit (0.0f, 1.0f, (-6.0f - d.spectrumTrace().at (f)) / 90.0f) * P.getHeight(); };

    // Under the tone's peak the fill tints the glass; where the output is silent the line
    // lies on the bottom and the plot above it stays as it was.
    ASSERT_LT (lineY (1000.0f), P.getCentreY());
    // (Beside the 1k and 10k grid lines; the display alone paints on transparency.)
    const int underPeak = juce::roundToInt (lineY (1000.0f)) + 6, x = xFor (1000.0f) + 2;
    EXPECT_GT (on.getPixelAt (x, underPeak).getAlpha(), off.getPixelAt (x, underPeak).getAlpha() + 20);
    const int mid = juce::roundToInt (P.getCentreY()) + 3;
    EXPECT_EQ (on.getPixelAt (xFor (10000.0f) + 2, mid), off.getPixelAt (xFor (10000.0f) + 2, mid));
}

TEST (ProcessCurveDisplay, TheKeptCurveLayerFollowsEveryChangeOfCurveSizeScaleAndSwitch)
{
    // The curves, their fill and the tags are drawn once and kept: after each change the
    // display paints exactly what a display that never painted before paints in the same
    // state, and each change does change the picture.
    const auto face = productLikeFace();
    test::ViewStore view;
    std::vector<Curve> curves { curveOf ([] (float f) { return 6.0f * std::sin (std::log (f)); }), curveOf ([] (float) { return 3.0f; }) };
    int width = 600, height = 200;
    float scale = 1.0f;

    const auto setUp = [&] (ProcessCurveDisplay& d) {
        d.viewGet = [&view] (const juce::String& key, const juce::var& fallback) { return view.get (key, fallback); };
        d.setSize (width, height);

        for (size_t i = 0; i < curves.size(); ++i)
            d.setCurve (i, curves[i]);
    };

    ProcessCurveDisplay kept (test::testLookAndFeel(), face);
    setUp (kept);
    auto before = quarnel::test::renderComponent (kept, scale);

    struct KeptStep
    {
        const char* name;
        std::function<void()> change;
    };

    const KeptStep steps[] = {
        { "a new main curve", [&] { kept.setCurve (0, curves[0] = curveOf ([] (float f) { return -8.0f + 0.002f * f; })); } },
        { "a new part curve", [&] { kept.setCurve (1, curves[1] = curveOf ([] (float f) { return f > 1000.0f ? 9.0f : -2.0f; })); } },
        { "a new size", [&] { kept.setSize (width = 640, height = 240); } },
        { "scale 2", [&] { scale = 2.0f; } },
        { "the part curves and tags off", [&] { view.values["traceCurves"] = false; } },
    };

    for (const auto& step : steps)
    {
        step.change();
        const auto shown = quarnel::test::renderComponent (kept, scale);
        ProcessCurveDisplay fresh (test::testLookAndFeel(), face);
        setUp (fresh);
        EXPECT_EQ (quarnel::test::differingPixels (shown, quarnel::test::renderComponent (fresh, scale)), 0) << step.name;
        EXPECT_GT (quarnel::test::differingPixels (shown, before), 200) << step.name << " should change the picture";
        before = shown;
    }
}

TEST (ProcessCurveDisplay, DevicePhaseIsWhereAComponentsOriginFallsBetweenDevicePixels)
{
    // The kept curve image is drawn to meet the device's pixels: a display inside content
    // scaled by 0.75 (the editor at 75 %) starts between pixels, at 100 % and 150 % it does not.
    struct Row
    {
        float contentScale, pixelScale;
        juce::Point<int> position;
        juce::Point<float> phase;
    };

    const Row rows[] = {
        { 1.0f, 1.0f, { 3, 5 }, { 0.0f, 0.0f } },
        { 0.75f, 0.75f, { 3, 5 }, { 0.25f, 0.75f } },
        { 0.75f, 1.5f, { 3, 5 }, { 0.5f, 0.5f } }, // the same, snapshotted at twice the size
        { 1.5f, 1.5f, { 4, 7 }, { 0.0f, 0.5f } },
        { 2.0f, 2.0f, { 3, 5 }, { 0.0f, 0.0f } },
    };

    for (const auto& r : rows)
    {
        juce::Component top, content, child;
        top.setSize (400, 400);
        top.addAndMakeVisible (content);
        content.setBounds (0, 0, 300, 300);
        content.setTransform (juce::AffineTransform::scale (r.contentScale));
        content.addAndMakeVisible (child);
        child.setBounds (r.position.x, r.position.y, 50, 50);
        const auto phase = devicePhase (child, r.pixelScale);
        EXPECT_NEAR (phase.x, r.phase.x, 1e-4f) << r.contentScale << " " << r.pixelScale;
        EXPECT_NEAR (phase.y, r.phase.y, 1e-4f) << r.contentScale << " " << r.pixelScale;
    }
}

} // namespace
} // namespace quarnel::hw
