/*
 * Checks a display of process curves over a spectrum: how many curves it holds, how it reads a
 * level between points, where its tags land and when a feed counts. curveOf turns a function of
 * frequency into a Curve, setCurve stores it, and the checks read hasCurves and tags. The last
 * test takes another path, through feed into the spectrum trace.
 */
#include "client/hw/HwProcessCurveDisplay.h"

#include "HwDisplayTestSupport.h"
#include "HwFeedBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel::hw
{
namespace
{
using test::productLikeFace;

// Samples fn at 241 points evenly spaced in log frequency, from 20 Hz (i = 0) through about 632 Hz
// (i = 120) to 20 kHz (i = 240). Neighbours are about 0.0415 octave apart, so a peak inside the
// range lies within about 0.021 octave of a point, which fits the 0.04 tolerance used for tags.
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
    // Curve 0 alone does not count as having curves, and a curve at index 5 is dropped without
    // filling the gap; index 1 completes the pair.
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

    // 316.23 Hz is 10 to the power 2.5, half way from 100 to 1000 on a log axis, hence 5;
    // interpolating on plain hertz would give about 2.4.
    for (const auto& r : { Row { 10.0f, 0.0f }, Row { 100.0f, 0.0f }, Row { 316.22777f, 5.0f }, Row { 1000.0f, 10.0f },
                           Row { 3162.2777f, 0.0f }, Row { 20000.0f, -10.0f } })
        EXPECT_NEAR (curveLevelAt (c, r.hz), r.level, 1e-3f) << r.hz;

    EXPECT_EQ (curveLevelAt ({}, 500.0f), 0.0f);
}

// With equal levels throughout a band no frequency stands out, so the lowest one must win the tie.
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
    // At 6 kHz the part still contributes about -0.15, so curve 0 itself reads about 4.85 there.
    // The level of 5 expected below is the difference between curves 0 and 1, and the 0.05
    // tolerance tells the two apart.
    d.setCurve (0, curveOf ([&] (float f) { return part (f) + bump (6000.0f, 5.0f) (f); }));

    const auto tags = d.tags();
    ASSERT_EQ (tags.size(), 3u);
    EXPECT_NEAR (std::log2 (tags[0].frequency / 100.0f), 0.0f, 0.04f);
    EXPECT_NEAR (tags[0].level, 6.0f, 0.05f);
    EXPECT_NEAR (std::log2 (tags[1].frequency / 3000.0f), 0.0f, 0.04f);
    EXPECT_NEAR (tags[1].level, -8.0f, 0.05f);   // the largest magnitude, negative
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
    // The two feeds differ only in the last argument, 0 here; this one must neither raise
    // feedCount nor prime the trace.
    test::FeedBuilder stale;
    stale.sine (8192, 0.5f, 1000.0, 0);
    d.feed (stale.feed());
    EXPECT_EQ (d.feedCount, 0);
    EXPECT_FALSE (d.spectrumTrace().isPrimed());

    test::FeedBuilder fresh;
    fresh.sine (8192, 0.5f, 1000.0);
    d.feed (fresh.feed());
    EXPECT_EQ (d.feedCount, 1);
    EXPECT_TRUE (d.spectrumTrace().isPrimed());
}

} // namespace
} // namespace quarnel::hw
