// The feed rules of the meter-frame and sample-window displays, without painting.
#include "client/hw/displays/HwDisplays.h"

#include "tests/client/hw/displays/DisplayTestAccess.h"
#include "tests/client/hw/displays/HwDisplayTestSupport.h"
#include "tests/client/hw/HwFeedBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel::hw
{
namespace
{
using test::FeedBuilder;
using test::testLookAndFeel;

float msOfDb (float db) { return std::pow (10.0f, db / 10.0f); }

TEST (DisplayFactory, MakesEveryKindWithItsTitleRowAndWidthAndNothingOutsideTheRange)
{
    FaceSpec face;
    struct Row
    {
        int kind;
        const char* title;
        bool titled;
        float width;
        bool samples;
    };

    const Row rows[] = {
        { 0, "Gain reduction", false, 132, false },
        { 1, "Gain reduction history", true, 0, false },
        { 2, "Transfer", true, 0, false },
        { 3, "Response", false, 0, true },
        { 4, "Envelope", true, 0, false },
        { 5, "Harmonics", true, 0, true },
        { 6, "Meter", true, 220, false },
        { 7, "Process curve", true, 0, true },
        { 8, "Stereo", true, 210, true },
        { 9, "Readouts", false, 150, false },
        { 10, "Waveform", true, 0, false },
        { 11, "Transfer", true, 220, false },
        { 12, "Harmonics", true, 320, false },
    };
    static_assert (sizeof (rows) / sizeof (rows[0]) == (size_t) displayKindCount, "a row for every kind");

    for (const auto& r : rows)
    {
        const auto d = makeDisplay ((DisplayKind) r.kind, testLookAndFeel(), face);
        ASSERT_NE (d, nullptr) << r.kind;
        EXPECT_EQ (d->getTitle(), r.title) << r.kind;
        EXPECT_EQ (d->isTitled(), r.titled) << r.kind;
        EXPECT_EQ (d->preferredWidth(), r.width) << r.kind;
        EXPECT_EQ (d->wantsSamples(), r.samples) << r.kind;
    }

    EXPECT_NE (dynamic_cast<SineCaptureDisplay*> (makeDisplay (DisplayKind::waveshaper, testLookAndFeel(), face).get()), nullptr);
    EXPECT_EQ (makeDisplay ((DisplayKind) displayKindCount, testLookAndFeel(), face), nullptr);
    EXPECT_EQ (makeDisplay ((DisplayKind) -1, testLookAndFeel(), face), nullptr);
}

TEST (Display, GlassFollowsTheTitleRowAndTracesAreOnUntilWrittenOff)
{
    StereoScopeDisplay titled (testLookAndFeel());
    ParamReadoutsDisplay untitled (testLookAndFeel(), FaceSpec {});
    titled.setBounds (0, 0, 200, 100);
    untitled.setBounds (0, 0, 200, 100);
    EXPECT_EQ (titled.glass(), juce::Rectangle<float> (2, 24, 196, 72));
    EXPECT_EQ (untitled.glass(), juce::Rectangle<float> (2, 8, 196, 88));
    titled.setBounds (0, 0, 3, 10);
    EXPECT_EQ (titled.glass(), juce::Rectangle<float> (2, 24, 0, 0));

    EXPECT_TRUE (titled.traceOn ("traceStereo"));
    test::ViewStore view;
    titled.viewGet = [&] (const juce::String& k, const juce::var& f) { return view.get (k, f); };
    EXPECT_TRUE (titled.traceOn ("traceStereo"));
    view.values["traceStereo"] = false;
    EXPECT_FALSE (titled.traceOn ("traceStereo"));
}

TEST (ReadoutsDisplay, IgnoresTicksWithoutFramesAndLeavesBypassedFramesOutOfTheReduction)
{
    ReadoutsDisplay d (testLookAndFeel());
    d.feed (FeedBuilder {}.feed());
    EXPECT_EQ (d.feedCount(), 0);
    EXPECT_EQ (test::ReadoutsAccess::levelDb (d)[0], -120.0f);

    FeedBuilder b;
    b.frame (msOfDb (-20), msOfDb (-30), -12.0f, 512, true).frame (msOfDb (-20), msOfDb (-30), 0.0f, 512, true);
    d.feed (b.feed());
    EXPECT_EQ (d.feedCount(), 1);
    EXPECT_EQ (test::ReadoutsAccess::grNow (d), 0.0f);
    EXPECT_NEAR (test::ReadoutsAccess::levelDb (d)[0], -20.0f, 1e-3f);
    EXPECT_NEAR (test::ReadoutsAccess::levelDb (d)[1], -30.0f, 1e-3f);

    FeedBuilder mixed;
    mixed.frame (0, 0, -12.0f, 512, true).frame (0, 0, -3.0f).frame (0, 0, -5.0f);
    d.feed (mixed.feed());
    EXPECT_EQ (test::ReadoutsAccess::grNow (d), -5.0f);
}

TEST (ReadoutsDisplay, LevelsRiseAtOnceAndFallWithAThreeTenthsSecondConstant)
{
    ReadoutsDisplay d (testLookAndFeel());
    FeedBuilder loud;
    loud.frame (msOfDb (-6), msOfDb (-6), 0, 100).frame (0.0f, 0.0f, 0, 300);
    d.feed (loud.feed());
    // 100 samples at -6 dB and 300 of silence: a quarter of the power, 6.02 dB less.
    EXPECT_NEAR (test::ReadoutsAccess::levelDb (d)[0], -12.02f, 0.01f);

    FeedBuilder quiet;
    quiet.dt = 0.3f;
    quiet.frame (msOfDb (-40), msOfDb (-40));
    d.feed (quiet.feed());
    const float expected = -12.02f + (1.0f - std::exp (-1.0f)) * (-40.0f + 12.02f);
    EXPECT_NEAR (test::ReadoutsAccess::levelDb (d)[0], expected, 0.01f);

    FeedBuilder empty;
    empty.frame (0, 0, 0, 0);
    d.feed (empty.feed());
    EXPECT_LT (test::ReadoutsAccess::levelDb (d)[0], expected);
}

TEST (ReadoutsDisplay, HoldsTheDeepestReductionForThreeSeconds)
{
    ReadoutsDisplay d (testLookAndFeel());
    double now = 10000.0;
    d.nowMs = [&] { return now; };

    const auto tick = [&] (float gr, double ms) {
        now = ms;
        FeedBuilder b;
        b.frame (0, 0, gr);
        d.feed (b.feed());
        return test::ReadoutsAccess::grPeak (d);
    };

    EXPECT_EQ (tick (-6.0f, 10000), -6.0f);
    EXPECT_EQ (tick (-2.0f, 11000), -6.0f);
    EXPECT_EQ (tick (-8.0f, 12000), -8.0f); // deeper: follows at once and restarts the hold
    EXPECT_EQ (tick (-1.0f, 15000), -8.0f); // exactly 3000 ms: still held
    EXPECT_EQ (tick (-1.0f, 15001), -1.0f);
}

TEST (ReadoutsDisplay, LineTextsSplitAtTheLastSpaceAndStopTheMeters)
{
    struct Row
    {
        const char* text;
        const char* value;
        const char* unit;
    };

    for (const auto& r : { Row { "12.0 dB", "12.0", "dB" }, Row { "1.5 k Hz", "1.5 k", "Hz" }, Row { "OFF", "OFF", "" }, Row { "", "", "" } })
    {
        const auto [value, unit] = ReadoutsDisplay::splitLine (r.text);
        EXPECT_EQ (value, r.value) << r.text;
        EXPECT_EQ (unit, r.unit) << r.text;
    }

    EXPECT_EQ (ReadoutsDisplay::levelText (-119.0f), glyph::enDash());
    EXPECT_EQ (ReadoutsDisplay::levelText (-120.0f), glyph::enDash());
    EXPECT_EQ (ReadoutsDisplay::levelText (-118.9f), "-118.9");
    EXPECT_EQ (ReadoutsDisplay::levelText (0.04f), "0.0");

    ReadoutsDisplay d (testLookAndFeel());
    test::ReadoutsAccess::lines (d).push_back ({ "thd", [] { return juce::String ("0.12 %"); } });
    FeedBuilder b;
    b.frame (1.0f, 1.0f, -9.0f);
    d.feed (b.feed());
    EXPECT_EQ (d.feedCount(), 1);
    EXPECT_EQ (test::ReadoutsAccess::grNow (d), 0.0f);
    EXPECT_EQ (test::ReadoutsAccess::levelDb (d)[0], -120.0f);
}

TEST (GrHistoryDisplay, SwitchesItsAutomaticRangeAndKeepsAFixedOne)
{
    GrHistoryDisplay d (testLookAndFeel());
    EXPECT_EQ (d.caption(), "6 S");
    d.feed (FeedBuilder {}.feed());
    EXPECT_EQ (d.feedCount(), 0);
    EXPECT_EQ (test::GrHistoryAccess::writeIndex (d), 0);

    const auto tick = [&] (float gr, bool bypassed = false) {
        FeedBuilder b;
        b.frame (0, 0, gr, 512, bypassed, 0.5f, 0.25f);
        d.feed (b.feed());
    };

    tick (-19.0f);
    EXPECT_EQ (test::GrHistoryAccess::rangeDb (d), 20.0f);
    tick (-19.5f);
    EXPECT_EQ (test::GrHistoryAccess::rangeDb (d), 40.0f);
    EXPECT_NEAR (test::GrHistoryAccess::inHistory (d)[1], -6.02f, 0.01f);
    EXPECT_NEAR (test::GrHistoryAccess::outHistory (d)[1], -12.04f, 0.01f);

    for (int i = 0; i < GrHistoryDisplay::length; ++i)
        tick (3.0f); // positive values are capped at 0

    EXPECT_EQ (test::GrHistoryAccess::rangeDb (d), 20.0f); // the deep value left the 180 slots
    EXPECT_EQ (test::GrHistoryAccess::grHistory (d)[(size_t) ((test::GrHistoryAccess::writeIndex (d) + GrHistoryDisplay::length - 1) % GrHistoryDisplay::length)], 0.0f);

    tick (-30.0f, true);
    EXPECT_EQ (test::GrHistoryAccess::rangeDb (d), 20.0f); // bypassed frames reduce nothing

    test::GrHistoryAccess::fixedRangeDb (d) = 12.0f;
    tick (-30.0f);
    EXPECT_EQ (test::GrHistoryAccess::rangeDb (d), 12.0f);
    EXPECT_EQ (GrHistoryDisplay::gridFor (12.0f), (std::vector<float> { 0, -3, -6, -10 }));
    EXPECT_EQ (GrHistoryDisplay::gridFor (20.0f).size(), 6u);
    EXPECT_EQ (GrHistoryDisplay::gridFor (40.0f).back(), -40.0f);
}

TEST (EnvelopeDisplay, ShowsAThresholdOnlyOnTicksThatReportOne)
{
    EnvelopeDisplay d (testLookAndFeel());
    FeedBuilder with;
    with.frame (0, 0, 0, 512, false, 1.0f, 0.5f, -20.0f).frame (0, 0, 0, 512, false, 0.1f, 0.1f, -24.0f).frame (0, 0);
    d.feed (with.feed());
    EXPECT_TRUE (test::EnvelopeAccess::hasThreshold (d));
    EXPECT_EQ (test::EnvelopeAccess::thresholdDb (d), -24.0f);
    EXPECT_NEAR (test::EnvelopeAccess::inPeakDb (d)[0], 0.0f, 1e-4f);
    EXPECT_NEAR (test::EnvelopeAccess::outPeakDb (d)[0], -6.02f, 0.01f);

    FeedBuilder without;
    without.frame (0, 0);
    d.feed (without.feed());
    EXPECT_FALSE (test::EnvelopeAccess::hasThreshold (d));
    EXPECT_EQ (test::EnvelopeAccess::outPeakDb (d)[1], -120.0f);
    EXPECT_EQ (test::EnvelopeAccess::writeIndex (d), 2);

    d.feed (FeedBuilder {}.feed());
    EXPECT_EQ (test::EnvelopeAccess::writeIndex (d), 2);
    EXPECT_EQ (d.feedCount(), 2);
}

TEST (TransferDisplay, KneeAndRatioFromTheMeasuredCurve)
{
    const auto compressor = [] (float threshold, float ratio) {
        std::vector<TransferDisplay::Point> c;

        for (float in = -60.0f; in <= 0.001f; in += 3.0f)
            c.push_back ({ in, in <= threshold ? in : threshold + (in - threshold) / ratio });

        return c;
    };

    struct Row
    {
        const char* what;
        std::vector<TransferDisplay::Point> curve;
        std::optional<float> knee;
        juce::String ratio;
    };

    const Row rows[] = {
        { "2:1 above -30", compressor (-30.0f, 2.0f), -30.0f, "2.0:1" },
        { "limiter", compressor (-12.0f, 1.0e9f), -12.0f, glyph::infinity() + ":1" },
        { "1.05", compressor (-30.0f, 1.05f), -9.0f, "" },
        { "9.96", compressor (-30.0f, 9.96f), -30.0f, "10.0:1" },
        { "12.4", compressor (-30.0f, 12.4f), -30.0f, "12:1" },
        { "two points", { { -60.0f, -60.0f }, { 0.0f, -30.0f } }, std::nullopt, "" },
        { "unity", compressor (0.0f, 1.0f), std::nullopt, "" },
    };

    for (const auto& r : rows)
    {
        TransferDisplay d (testLookAndFeel());
        test::TransferAccess::measured (d) = r.curve;
        EXPECT_EQ (d.measuredThreshold().has_value(), r.knee.has_value()) << r.what;

        if (r.knee)
            EXPECT_NEAR (*d.measuredThreshold(), *r.knee, 1e-3f) << r.what;

        EXPECT_EQ (d.caption(), r.ratio) << r.what;
    }
}

TEST (TransferDisplay, LiveTrailSkipsQuietTicks)
{
    TransferDisplay d (testLookAndFeel());
    d.feed (FeedBuilder {}.feed());
    FeedBuilder zero;
    zero.frame (1.0f, 1.0f, 0, 0);
    d.feed (zero.feed());
    EXPECT_EQ (d.feedCount(), 0);

    FeedBuilder quiet;
    quiet.frame (msOfDb (-95), msOfDb (-95));
    d.feed (quiet.feed());
    EXPECT_EQ (d.feedCount(), 1);
    EXPECT_EQ (test::TransferAccess::liveCount (d), 0);

    FeedBuilder loud;
    loud.frame (msOfDb (-20), msOfDb (-26));

    for (int i = 0; i < 95; ++i)
        d.feed (loud.feed());

    EXPECT_EQ (test::TransferAccess::liveCount (d), 90);
    EXPECT_EQ (test::TransferAccess::liveIndex (d), 5);
    EXPECT_NEAR (test::TransferAccess::livePoints (d)[4].first, -20.0f, 1e-3f);
    EXPECT_NEAR (test::TransferAccess::livePoints (d)[4].second, -26.0f, 1e-3f);
}

TEST (StereoScopeDisplay, CorrelationSettlesAtPlusOneForMonoAndMinusOneForOppositeChannels)
{
    struct Row
    {
        const char* what;
        float rightSign;
        juce::String caption;
        int feeds;
    };

    const Row rows[] = {
        { "mono one tick", 1.0f, "+0.12", 1 },
        { "mono 39 ticks", 1.0f, "+0.99", 39 },
        { "mono 40 ticks", 1.0f, "+1.00", 40 },
        { "opposite", -1.0f, glyph::minus() + "1.00", 60 },
    };

    for (const auto& r : rows)
    {
        StereoScopeDisplay d (testLookAndFeel());
        EXPECT_EQ (d.caption(), "");
        FeedBuilder b;
        b.windows (8192, [&] (int i) { const auto v = 0.3f * std::sin (0.05f * (float) i); return std::pair<float, float> { v, r.rightSign * v }; });

        for (int i = 0; i < r.feeds; ++i)
            d.feed (b.feed());

        EXPECT_EQ (d.caption(), r.caption) << r.what;
        EXPECT_EQ (d.feedCount(), r.feeds);
        EXPECT_NEAR (test::ScopeAccess::midSamples (d)[1023], b.outMid[8191], 0.0f);
    }
}

TEST (StereoScopeDisplay, WindowsThatDoNotQualifyChangeNothing)
{
    StereoScopeDisplay d (testLookAndFeel());
    FeedBuilder shortWindow;
    shortWindow.windows (1023, [] (int) { return std::pair<float, float> { 1.0f, 1.0f }; });
    FeedBuilder stale;
    stale.windows (
        8192, [] (int) { return std::pair<float, float> { 1.0f, 1.0f }; }, {}, 0);

    d.feed (shortWindow.feed());
    d.feed (stale.feed());
    EXPECT_FALSE (test::ScopeAccess::hasData (d));
    EXPECT_EQ (d.feedCount(), 0);
    EXPECT_EQ (test::ScopeAccess::peak (d), 1.0f);

    // A loud window sets the peak at once; silence then lets it fall by 1.5 s.
    FeedBuilder loud;
    loud.windows (8192, [] (int) { return std::pair<float, float> { 1.5f, -0.5f }; });
    d.feed (loud.feed());
    EXPECT_FLOAT_EQ (test::ScopeAccess::peak (d), 1.5f); // |m| + |s| of L = 1.5, R = -0.5
    FeedBuilder silent;
    silent.dt = 1.5f;
    silent.windows (8192, [] (int) { return std::pair<float, float> { 0.0f, 0.0f }; });
    const float before = test::ScopeAccess::peak (d), corr = test::ScopeAccess::correlation (d);
    d.feed (silent.feed());
    EXPECT_NEAR (test::ScopeAccess::peak (d), before + (1.0f - std::exp (-1.0f)) * (1e-6f - before), 1e-5f);
    EXPECT_NEAR (test::ScopeAccess::correlation (d), corr * std::exp (-6.0f), 1e-5f);

    test::ScopeAccess::correlation (d) = 0.004f;
    EXPECT_EQ (d.caption(), "0.00");
    test::ScopeAccess::correlation (d) = -0.004f;
    EXPECT_EQ (d.caption(), "0.00");
}

TEST (StereoScopeDisplay, TheCaptionFollowsEveryChangeOfItsHundredths)
{
    // The caption is formatted only when its sign or hundredths change: in this order each
    // row keeps or changes the text of the row before, ties rounding half to even as the
    // text does, and none may show a stale text.
    StereoScopeDisplay d (testLookAndFeel());
    FeedBuilder b;
    b.windows (8192, [] (int i) { const auto v = 0.3f * std::sin (0.05f * (float) i); return std::pair<float, float> { v, v }; });
    d.feed (b.feed());
    ASSERT_TRUE (test::ScopeAccess::hasData (d));

    struct Row
    {
        float correlation;
        juce::String caption;
    };

    const Row rows[] = {
        { 0.12f, "+0.12" },
        { 0.124f, "+0.12" },
        { 0.125f, "+0.12" }, // exactly half way: to even
        { 0.126f, "+0.13" },
        { 0.375f, "+0.38" }, // exactly half way: to even
        { -0.375f, glyph::minus() + "0.38" },
        { -0.625f, glyph::minus() + "0.62" },
        { 0.004f, "0.00" },
        { -0.004f, "0.00" },
        { 0.005f, "+0.00" }, // the float just below 0.005 is not snapped to 0
        { 0.0051f, "+0.01" },
        { 0.995f, "+1.00" }, // the float just above 0.995
        { 1.0f, "+1.00" },
        { -1.0f, glyph::minus() + "1.00" },
    };

    for (const auto& r : rows)
    {
        test::ScopeAccess::correlation (d) = r.correlation;
        EXPECT_EQ (d.caption(), r.caption) << r.correlation;
    }

    test::ScopeAccess::hasData (d) = false;
    EXPECT_EQ (d.caption(), "");
    test::ScopeAccess::hasData (d) = true;
    EXPECT_EQ (d.caption(), glyph::minus() + "1.00");
}

TEST (ParamReadoutsDisplay, ShowsAUnitOnlyWhenTheValueTextCarriesIt)
{
    struct Row
    {
        const char* text;
        const char* label;
        const char* value;
        const char* unit;
    };

    for (const auto& r : { Row { "12.0 dB", "dB", "12.0", "dB" }, Row { "12.0dB", "dB", "12.0dB", "" },
                           Row { "OFF", "dB", "OFF", "" }, Row { "2.80 kHz", "kHz", "2.80", "kHz" }, Row { "0.5", "", "0.5", "" } })
    {
        const auto [value, unit] = ParamReadoutsDisplay::splitUnit (r.text, r.label);
        EXPECT_EQ (value, r.value) << r.text;
        EXPECT_EQ (unit, r.unit) << r.text;
    }

    ParamReadoutsDisplay d (testLookAndFeel(), FaceSpec {});
    d.feed (FeedBuilder {}.feed());
    EXPECT_EQ (d.feedCount(), 0);
    FeedBuilder b;
    b.frame (0, 0);
    d.feed (b.feed());
    EXPECT_EQ (d.feedCount(), 1);
}

TEST (NeedleDisplay, TheMeterSourceAndTheViewPropertyChooseTheMode)
{
    struct Row
    {
        const char* source;
        int mode;
        float start;
    };

    for (const auto& r : { Row { "in", 0, 0.0f }, Row { "out", 2, 0.0f }, Row { "gr", 1, 0.6857143f }, Row { "IN", 1, 0.6857143f },
                           Row { "Out", 1, 0.6857143f }, Row { "", 1, 0.6857143f } })
    {
        NeedleDisplay d (testLookAndFeel(), r.source);
        EXPECT_EQ (d.mode(), r.mode) << r.source;
        EXPECT_NEAR (d.position(), r.start, 1e-6f) << r.source;
    }

    NeedleDisplay d (testLookAndFeel(), "gr");
    test::ViewStore view;
    d.viewGet = [&] (const juce::String& k, const juce::var& f) { return view.get (k, f); };
    EXPECT_EQ (d.mode(), 1);

    for (const auto& [stored, mode] : { std::pair<juce::var, int> { -3, 0 }, { 7, 2 }, { "x", 0 }, { 2, 2 } })
    {
        view.values["paneMeter"] = stored;
        EXPECT_EQ (d.mode(), mode) << stored.toString();
    }
}

TEST (NeedleDisplay, TargetsFollowTheSourceAndWeighFramesBySampleCount)
{
    FeedBuilder none;
    EXPECT_NEAR (NeedleDisplay::targetFor (none.feed(), 1), 0.6857143f, 1e-6f);
    EXPECT_EQ (NeedleDisplay::targetFor (none.feed(), 0), 0.0f);

    FeedBuilder bypassed;
    bypassed.frame (0, 0, -10.0f, 512, true).frame (0, 0, 4.0f);
    EXPECT_NEAR (NeedleDisplay::targetFor (bypassed.feed(), 1), 0.6857143f, 1e-6f);

    FeedBuilder weighted;
    weighted.frame (0.01f, 0, 0, 100).frame (0.0f, 0, 0, 300);
    EXPECT_NEAR (NeedleDisplay::targetFor (weighted.feed(), 0), vuDeflection (-26.0206f + 18.0f), 1e-5f);

    FeedBuilder empty;
    empty.frame (1.0f, 1.0f, 0, 0);
    EXPECT_EQ (NeedleDisplay::targetFor (empty.feed(), 2), 0.0f);

    FeedBuilder silence;
    silence.frame (0, 0);
    EXPECT_NEAR (NeedleDisplay::targetFor (silence.feed(), 2), vuDeflection (-102.0f), 1e-7f);
}

TEST (NeedleDisplay, SettlesOnZeroVuAndRestsOnTheStopInSilence)
{
    NeedleDisplay d (testLookAndFeel(), "in");
    FeedBuilder steady;
    steady.frame (msOfDb (-18), 0);

    for (int i = 0; i < 90; ++i)
        d.feed (steady.feed());

    EXPECT_NEAR (d.position(), 0.6857143f, 1e-4f);
    EXPECT_EQ (d.feedCount(), 90);

    FeedBuilder quiet;
    quiet.frame (0, 0);

    for (int i = 0; i < 90; ++i)
        d.feed (quiet.feed());

    EXPECT_EQ (d.position(), -0.03f);
    EXPECT_EQ (test::NeedleAccess::needle (d).velocity, 0.0f);

    FeedBuilder frozen;
    frozen.dt = 0.0f;
    frozen.frame (1.0f, 1.0f);
    d.feed (frozen.feed());
    EXPECT_EQ (d.position(), -0.03f);
}

TEST (NeedleDisplay, ClicksOnTheChipsWriteTheSource)
{
    NeedleDisplay d (testLookAndFeel(), "gr");
    d.setBounds (0, 0, 220, 196);
    test::ViewStore view;
    d.viewSet = [&] (const juce::String& k, const juce::var& v) { view.values[k] = v; };

    const auto click = [&] (juce::Point<float> p) {
        view.values.clear();
        d.mouseDown (test::mouseAt (d, p));
        return view.values.count ("paneMeter") ? (int) view.values["paneMeter"] : -1;
    };

    EXPECT_EQ (click (d.chipArea (2).getCentre()), 2);
    EXPECT_EQ (click ({ d.chipArea (0).getX() - 3.0f, d.chipArea (0).getCentreY() }), 0);
    EXPECT_EQ (click ({ d.chipArea (2).getRight() + 3.0f, d.chipArea (2).getCentreY() }), -1);
    EXPECT_EQ (click ({ 10.0f, 10.0f }), -1);
}

TEST (SineCaptureDisplay, LiveLevelRisesAtOnceAndTheDotStopsAtTheTestAmplitude)
{
    WaveshaperDisplay d (testLookAndFeel());
    EXPECT_FALSE (d.liveDot().has_value());
    d.feed (FeedBuilder {}.feed());
    EXPECT_EQ (d.feedCount(), 0);

    FeedBuilder b;
    b.frame (0, 0, 0, 512, false, 0.8f).frame (0, 0, 0, 512, false, 0.3f);
    d.feed (b.feed());
    EXPECT_EQ (test::SineCaptureAccess::liveLevel (d), 0.8f);

    FeedBuilder quiet;
    quiet.dt = 0.3f;
    quiet.frame (0, 0);
    d.feed (quiet.feed());
    EXPECT_NEAR (test::SineCaptureAccess::liveLevel (d), 0.8f * std::exp (-1.0f), 1e-6f);

    test::SineCaptureAccess::capture (d).amplitude = 0.5f;
    test::SineCaptureAccess::capture (d).input = { 0.0f, 0.25f, 0.5f, 0.25f, 0.0f, -0.25f, -0.5f, -0.25f };
    test::SineCaptureAccess::capture (d).output = { 0.0f, 0.2f, 0.6f, 0.2f, 0.0f, -0.2f, -0.4f, -0.2f };
    EXPECT_NEAR (d.plotScale(), 1.12f * 0.6f, 1e-6f);
    EXPECT_EQ (d.liveDot()->first, 0.25f); // 0.294 is nearest to 0.25 (first on a tie)
    test::SineCaptureAccess::liveLevel (d) = 3.0f;
    EXPECT_EQ (d.liveDot()->second, 0.6f); // limited to the test amplitude

    WaveformDisplay w (testLookAndFeel());
    EXPECT_EQ (w.plotScale(), 0.001f);
    EXPECT_EQ (w.caption(), "IN " + glyph::middleDot() + " OUT");
}

TEST (HarmonicsDisplay, FindsAOneKilohertzFundamentalAndItsHarmonics)
{
    HarmonicsDisplay d (testLookAndFeel());
    FeedBuilder b;
    b.windows (8192, [] (int i) {
        const double t = 2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0;
        const auto v = (float) (0.5 * std::sin (t) + 0.05 * std::sin (3.0 * t));
        return std::pair<float, float> { v, v };
    });
    d.feed (b.feed());

    EXPECT_EQ (d.feedCount(), 1);
    EXPECT_NEAR (test::HarmonicsAccess::fundamentalHz (d), 1000.0f, 1.0f);
    EXPECT_NEAR (test::HarmonicsAccess::harmonicDb (d)[0], 0.0f, 1.5f);
    EXPECT_NEAR (test::HarmonicsAccess::harmonicDb (d)[2], -20.0f, 1.5f);
    EXPECT_LT (test::HarmonicsAccess::harmonicDb (d)[1], -80.0f);

    // Too quiet: no fundamental, and the harmonic levels keep their values.
    const auto kept = test::HarmonicsAccess::harmonicDb (d);
    FeedBuilder quiet;
    quiet.sine (8192, 1.0e-4f, 1000.0);
    d.feed (quiet.feed());
    EXPECT_EQ (test::HarmonicsAccess::fundamentalHz (d), 0.0f);
    EXPECT_EQ (test::HarmonicsAccess::harmonicDb (d), kept);
    EXPECT_EQ (d.feedCount(), 2);

    FeedBuilder stale;
    stale.sine (8192, 0.5f, 500.0, 0);
    d.feed (stale.feed());
    EXPECT_EQ (d.feedCount(), 2);
    EXPECT_EQ (test::HarmonicsAccess::fundamentalHz (d), 0.0f);
}

TEST (HarmonicsDisplay, RefinesOnlyAPeakAndByAtMostHalfABin)
{
    constexpr double rate = 48000.0;
    const double b = rate / Spectrum::size;
    const int lo = (int) (40.0 / b); // 3
    std::array<float, Spectrum::bins> s;
    s.fill (-140.0f);

    // The loudest bin inside the range sits at its lower edge, next to a louder bin
    // outside it: a slope, not a peak, which the parabola would throw 99.5 bins away.
    s[(size_t) lo - 1] = -10.0f;
    s[(size_t) lo] = -29.9f;
    s[(size_t) lo + 1] = -49.7f;
    EXPECT_NEAR (HarmonicsDisplay::findFundamental (s, rate), lo * b, 1e-3);

    // A true peak is refined, within half a bin.
    s.fill (-140.0f);
    s[100] = -6.0f;
    s[101] = -7.0f;
    s[99] = -20.0f;
    const float f = HarmonicsDisplay::findFundamental (s, rate);
    EXPECT_GT (f, 100.0 * b);
    EXPECT_LE (f, 100.5 * b);

    s[100] = -71.0f;
    s[101] = -72.0f;
    s[99] = -80.0f;
    EXPECT_EQ (HarmonicsDisplay::findFundamental (s, rate), 0.0f);
}

} // namespace
} // namespace quarnel::hw
