// One infinite or NaN value in the sample windows and the meter frames must not stick in
// any display: it counts as silence, so once the window that held it has passed, every
// display's state is finite and it paints exactly as one fed silence in its place.
#include "client/hw/displays/HwDisplays.h"
#include "client/hw/HwProcessor.h"

#include "tests/client/hw/displays/DisplayTestAccess.h"
#include "tests/client/hw/displays/HwDisplayTestSupport.h"
#include "tests/client/hw/HwFeedBuilder.h"
#include "tests/client/hw/HwTestPorts.h"
#include "tests/client/hw/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarnel::hw
{
namespace
{
constexpr int window = 8192, fresh = 1600;
constexpr int badTick = 10;
/** The bad sample enters as the newest of its tick and leaves the window this many
    ticks later. */
constexpr int ticksToPass = window / fresh + 1;
constexpr int ticks = badTick + ticksToPass + 2;

FaceSpec faceWithBands()
{
    auto face = test::productLikeFace ("gain");
    face.readoutParams = { "gain", "mode" };
    FaceSpec::EqBand low;
    low.name = "Low";
    low.mark = "L";
    low.colour = juce::Colour (0xff4fc3f7);
    low.fixedHz = 120.0f;
    face.eqBands = { low };
    return face;
}

/** Rolling sample streams and meter frames of a stereo signal, tick by tick, with one bad
    value (or 0 in its place) in every stream and every meter field on one tick. */
struct Source
{
    explicit Source (float bad)
    {
        const int length = window + ticks * fresh;
        inMid.resize ((size_t) length);
        outMid.resize ((size_t) length);
        outSide.resize ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / 48000.0, w = 2.0 * juce::MathConstants<double>::pi;
            const auto m = (float) (0.3 * std::sin (w * 220.0 * t) + 0.1 * std::sin (w * 1000.0 * t) + 0.05 * std::sin (w * 3100.0 * t));
            const auto s = (float) (0.12 * std::sin (w * 310.0 * t + 0.4));
            outMid[(size_t) i] = m;
            outSide[(size_t) i] = s;
            inMid[(size_t) i] = 0.8f * m;
        }

        const auto newest = (size_t) (badTick * fresh + window - 1);
        inMid[newest] = outMid[newest] = outSide[newest] = bad;
        badValue = bad;
    }

    UiFeed feed (int tick)
    {
        frames.clear();

        for (int k = 0; k < 3; ++k)
        {
            auto f = test::frameOf (0.6f, 0.7f, 0.02f + 0.01f * (float) ((tick + k) % 5), 0.03f,
                                    -4.0f - (float) ((tick * 3 + k) % 9), 512);
            f.thresholdDb = -18.0f;

            if (tick == badTick && k == 1)
                f.inPeak = f.outPeak = f.inMeanSquare = f.outMeanSquare = f.grDb = f.thresholdDb = badValue;

            frames.push_back (f);
        }

        const auto start = (size_t) (tick * fresh);
        UiFeed f;
        f.frames = frames.data();
        f.count = (int) frames.size();
        f.sampleRate = 48000.0;
        f.inMid = inMid.data() + start;
        f.outMid = outMid.data() + start;
        f.outSide = outSide.data() + start;
        f.windowLength = window;
        f.newSamples = fresh;
        return f;
    }

    std::vector<float> inMid, outMid, outSide;
    std::vector<MeterFrame> frames;
    float badValue = 0.0f;
};

/** Everything a display keeps from its feeds, as floats. */
std::vector<float> runningState (Display& d)
{
    std::vector<float> v;
    const auto add = [&v] (const auto& values) { v.insert (v.end(), std::begin (values), std::end (values)); };

    if (auto* r = dynamic_cast<ReadoutsDisplay*> (&d))
        add (std::initializer_list<float> { test::ReadoutsAccess::grNow (*r), test::ReadoutsAccess::grPeak (*r), test::ReadoutsAccess::levelDb (*r)[0], test::ReadoutsAccess::levelDb (*r)[1] });
    if (auto* h = dynamic_cast<GrHistoryDisplay*> (&d))
    {
        add (test::GrHistoryAccess::grHistory (*h));
        add (test::GrHistoryAccess::inHistory (*h));
        add (test::GrHistoryAccess::outHistory (*h));
        v.push_back (test::GrHistoryAccess::rangeDb (*h));
    }
    if (auto* t = dynamic_cast<TransferDisplay*> (&d))
        for (const auto& p : test::TransferAccess::livePoints (*t))
            add (std::initializer_list<float> { p.first, p.second });
    if (auto* eq = dynamic_cast<EqCurveDisplay*> (&d))
    {
        add (test::EqAccess::preNow (*eq));
        add (test::EqAccess::postNow (*eq));
        add (test::EqAccess::preHeld (*eq));
        add (test::EqAccess::postHeld (*eq));
    }
    if (auto* e = dynamic_cast<EnvelopeDisplay*> (&d))
    {
        add (test::EnvelopeAccess::inPeakDb (*e));
        add (test::EnvelopeAccess::outPeakDb (*e));
        v.push_back (test::EnvelopeAccess::thresholdDb (*e));
    }
    if (auto* h = dynamic_cast<HarmonicsDisplay*> (&d))
    {
        add (test::HarmonicsAccess::spectrumDb (*h));
        add (test::HarmonicsAccess::harmonicDb (*h));
        v.push_back (test::HarmonicsAccess::fundamentalHz (*h));
    }
    if (auto* n = dynamic_cast<NeedleDisplay*> (&d))
        add (std::initializer_list<float> { test::NeedleAccess::needle (*n).deflection, test::NeedleAccess::needle (*n).velocity });
    if (auto* p = dynamic_cast<ProcessCurveDisplay*> (&d))
        for (int j = 0; j < SpectrumTrace::numBands; ++j)
            v.push_back (p->spectrumTrace().band (j));
    if (auto* s = dynamic_cast<StereoScopeDisplay*> (&d))
    {
        add (test::ScopeAccess::midSamples (*s));
        add (test::ScopeAccess::sideSamples (*s));
        add (std::initializer_list<float> { test::ScopeAccess::correlation (*s), test::ScopeAccess::peak (*s) });
    }
    if (auto* s = dynamic_cast<SineCaptureDisplay*> (&d))
        v.push_back (test::SineCaptureAccess::liveLevel (*s));

    return v;
}

struct NonFiniteFixture : ::testing::Test
{
    Processor processor { test::makeTestSpec ([] { return std::make_unique<test::DelayPort> (0); }) };
    FaceSpec face = faceWithBands();
    test::ViewStore view;
    double clockMs = 0.0;

    std::unique_ptr<Display> make (int kind)
    {
        auto d = makeDisplay ((DisplayKind) kind, test::testLookAndFeel(), face);
        d->viewGet = [this] (const juce::String& k, const juce::var& f) { return view.get (k, f); };
        d->paramLookup = [this] (const juce::String& id) { return processor.parameter (id); };
        d->setBounds (0, 0, 360, 212);

        if (auto* r = dynamic_cast<ReadoutsDisplay*> (d.get()))
            r->nowMs = [this] { return clockMs; };

        if (auto* eq = dynamic_cast<EqCurveDisplay*> (d.get()))
            eq->setBands (face.eqBands, face.curveRangeDb, [this] (const juce::String& id) { return processor.parameter (id); });

        if (auto* p = dynamic_cast<ProcessCurveDisplay*> (d.get()))
        {
            Curve flat;

            for (int i = 0; i <= 240; ++i)
                flat.push_back ({ (float) (20.0 * std::pow (1000.0, i / 240.0)), 3.0f });

            p->setCurve (0, flat);
            p->setCurve (1, flat);
        }

        if (auto* t = dynamic_cast<TransferDisplay*> (d.get()))
            for (float in = -60.0f; in <= 0.001f; in += 3.0f)
                test::TransferAccess::measured (*t).push_back ({ in, in });

        if (auto* s = dynamic_cast<SineCaptureDisplay*> (d.get()))
            test::SineCaptureAccess::capture (*s) = test::shapedCapture();

        return d;
    }
};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

TEST_F (NonFiniteFixture, EveryDisplayRecoversWithinOneWindowAsIfTheBadValueWereSilence)
{
    const float bad[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN() };

    for (int kind = 0; kind < displayKindCount; ++kind)
    {
        for (const float value : bad)
        {
            auto hit = make (kind), silent = make (kind);
            Source hitSource (value), silentSource (0.0f);
            clockMs = 0.0;

            for (int tick = 0; tick < ticks; ++tick, clockMs += 1000.0 / 30.0)
            {
                hit->feed (hitSource.feed (tick));
                silent->feed (silentSource.feed (tick));
            }

            const auto what = hit->getTitle() + " (kind " + juce::String (kind) + ") after " + juce::String (value);
            const auto state = runningState (*hit);
            EXPECT_TRUE (std::all_of (state.begin(), state.end(), [] (float v) { return std::isfinite (v); })) << what;
            EXPECT_EQ (state.size(), runningState (*silent).size()) << what;

            if (auto* scope = dynamic_cast<StereoScopeDisplay*> (hit.get()))
                EXPECT_FALSE (scope->caption().containsIgnoreCase ("nan")) << what;

            const auto hitImage = quarnel::test::renderComponent (*hit);
            const auto silentImage = quarnel::test::renderComponent (*silent);
            EXPECT_TRUE (samePixels (hitImage, silentImage)) << what;

            if (! samePixels (hitImage, silentImage))
                quarnel::test::saveRender (hitImage, "displays/non-finite-kind" + juce::String (kind) + "-" + juce::String (value));
        }
    }
}

} // namespace
} // namespace quarnel::hw
