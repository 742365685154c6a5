#include "client/hw/displays/HwEqCurveDisplay.h"
#include "client/hw/HwProcessor.h"

#include "tests/client/hw/displays/DisplayTestAccess.h"
#include "tests/client/hw/displays/HwDisplayTestSupport.h"
#include "tests/client/hw/HwFeedBuilder.h"
#include "tests/client/hw/HwTestPorts.h"

#include <gtest/gtest.h>

namespace quarnel::hw
{
namespace
{
ParamSpec continuousParam (const char* id, float lo, float hi, float def, const char* unit)
{
    ParamSpec p;
    p.id = id;
    p.name = id;
    p.minimum = lo;
    p.maximum = hi;
    p.defaultValue = def;
    p.unit = unit;
    return p;
}

/** A unit with one bell band (Hz, dB, Q, shape, enable), a kHz band and a stepped band. */
UnitSpec eqSpec()
{
    UnitSpec spec = test::makeTestSpec ([] { return std::make_unique<test::DelayPort> (0); });
    ParamSpec on;
    on.id = "on1";
    on.name = "On";
    on.kind = ParamSpec::toggle;
    on.defaultValue = 1.0f;
    ParamSpec shape = on;
    shape.id = "shape1";
    ParamSpec steps;
    steps.id = "step3";
    steps.name = "Step";
    steps.kind = ParamSpec::choice;
    steps.choices = { "Off", "100", "1k" };
    spec.params = { continuousParam ("freq1", 20.0f, 20000.0f, 1000.0f, "Hz"), continuousParam ("gain1", -18.0f, 18.0f, 0.0f, "dB"),
                    continuousParam ("q1", 0.1f, 10.0f, 1.0f, ""), on, shape,
                    continuousParam ("freq2", 0.5f, 16.0f, 1.5f, "kHz"), steps };
    return spec;
}

std::vector<FaceSpec::EqBand> eqBands()
{
    FaceSpec::EqBand a;
    a.name = "Low";
    a.mark = "1";
    a.colour = juce::Colours::orange;
    a.freqParam = "freq1";
    a.gainParam = "gain1";
    a.qParam = "q1";
    a.shapeParam = "shape1";
    a.enableParam = "on1";
    FaceSpec::EqBand b;
    b.name = "Air";
    b.mark = "2";
    b.freqParam = "freq2";
    FaceSpec::EqBand c;
    c.name = "Step";
    c.mark = "3";
    c.freqParam = "step3";
    c.freqTable = { 0.0f, 100.0f, 1000.0f };
    return { a, b, c };
}

struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    int begun = 0, ended = 0;
};

struct EqFixture : ::testing::Test
{
    EqFixture()
    {
        processor.addListener (&gestures);
        display = std::make_unique<EqCurveDisplay> (test::testLookAndFeel());
        display->setBands (eqBands(), 12.0f, [this] (const juce::String& id) { return processor.parameter (id); });
        display->setBounds (0, 0, 600, 212);
        test::EqAccess::measured (*display) = { { 20.0f, 0.0f }, { 20000.0f, 0.0f } };
    }

    ~EqFixture() override
    {
        display.reset();
        processor.removeListener (&gestures);
    }

    float plain (const char* id)
    {
        auto* p = processor.parameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    Processor processor { eqSpec() };
    GestureCounter gestures;
    std::unique_ptr<EqCurveDisplay> display;
};

TEST_F (EqFixture, BandFrequenciesValuesAndDetails)
{
    auto& d = *display;
    const auto& bands = test::EqAccess::bands (d);
    EXPECT_NEAR (d.bandHz (bands[0]), 1000.0f, 0.5f);
    EXPECT_NEAR (d.bandHz (bands[1]), 1500.0f, 0.5f); // kHz label
    EXPECT_EQ (d.bandHz (bands[2]), 0.0f);            // step 0 holds 0 Hz
    EXPECT_FALSE (d.bandIn (bands[2]));
    EXPECT_EQ (d.bandValue (bands[2]), "OFF");
    EXPECT_EQ (d.bandValue (bands[1]), "1.5k Hz");
    EXPECT_EQ (d.bandsShown(), 2);
    EXPECT_EQ (d.bandDetail (bands[1]), "IN");
    EXPECT_EQ (d.bandDetail (bands[0]), "0.0 dB " + glyph::middleDot() + " Q 1.0 " + glyph::middleDot() + " BELL");

    processor.parameter ("on1")->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (d.bandIn (bands[0]));
    EXPECT_TRUE (d.nodeArea (0).isEmpty());

    struct Row
    {
        float hz;
        const char* text;
    };

    for (const auto& r : { Row { 440.0f, "440 Hz" }, Row { 999.6f, "1000 Hz" }, Row { 2000.0f, "2k Hz" }, Row { 12345.0f, "12.3k Hz" },
                           Row { 1050.0f, "1.05k Hz" }, Row { -1.0f, "OFF" } })
        EXPECT_EQ (EqCurveDisplay::frequencyText (r.hz), r.text) << r.hz;
}

TEST_F (EqFixture, AreasAndScaleFollowTheHeightAndTheRange)
{
    auto& d = *display;
    EXPECT_TRUE (d.stripArea().isEmpty());
    d.setBounds (0, 0, 600, 312);
    EXPECT_EQ (d.stripArea(), juce::Rectangle<float> (2, 234, 596, 74)); // the bottom 74 of a 300-high glass
    d.setBounds (0, 0, 600, 311);
    EXPECT_TRUE (d.stripArea().isEmpty());

    d.setBands (eqBands(), 0.0f, test::EqAccess::bandLookup (d));
    EXPECT_EQ (test::EqAccess::rangeDb (d), 18.0f);
    EXPECT_EQ (d.caption(), glyph::plusMinus() + "18 dB");
    EXPECT_EQ (d.traceKeys().size(), 3u);
}

TEST_F (EqFixture, DraggingANodeWritesFrequencyAndGainInOneGesturePair)
{
    auto& d = *display;
    const auto node = d.nodeArea (0);
    ASSERT_FALSE (node.isEmpty());
    const auto P = d.plotArea();

    d.mouseDown (test::mouseAt (d, node.getCentre()));
    EXPECT_EQ (test::EqAccess::activeBand (d), 0);
    EXPECT_EQ (gestures.begun, 2);

    d.mouseDrag (test::mouseAt (d, { P.getX() + P.getWidth() / 3.0f, P.getY() + P.getHeight() / 4.0f }));
    EXPECT_NEAR (plain ("freq1"), 200.0f, 1.0f);
    EXPECT_NEAR (plain ("gain1"), 6.0f, 0.01f);

    d.mouseUp (test::mouseAt (d, {}));
    EXPECT_EQ (gestures.ended, 2);
    EXPECT_EQ (test::EqAccess::activeBand (d), -1);

    // A press off every node drags nothing and opens no gesture.
    d.mouseDown (test::mouseAt (d, { P.getRight() - 1.0f, P.getBottom() - 1.0f }));
    EXPECT_EQ (test::EqAccess::activeBand (d), -1);
    EXPECT_EQ (gestures.begun, 2);

    // Without a measured curve there are no nodes.
    test::EqAccess::measured (d).clear();
    EXPECT_TRUE (d.nodeArea (0).isEmpty());
}

TEST_F (EqFixture, ASteppedBandTakesTheNearestStepOnALogScale)
{
    auto& d = *display;
    const auto P = d.plotArea();
    const auto xOf = [&] (float hz) { return P.getX() + std::log10 (hz / 20.0f) * P.getWidth() / 3.0f; };

    d.moveBand (2, { xOf (250.0f), P.getCentreY() });
    EXPECT_EQ (processor.parameter ("step3")->getValue(), 0.5f); // 100 Hz is nearer than 1 kHz in log
    d.moveBand (2, { xOf (400.0f), P.getCentreY() });
    EXPECT_EQ (processor.parameter ("step3")->getValue(), 1.0f);
    d.moveBand (1, { xOf (3000.0f), P.getCentreY() });
    EXPECT_NEAR (plain ("freq2"), 3.0f, 0.01f); // written in kHz
}

TEST_F (EqFixture, DestroyingTheDisplayMidDragEndsTheOpenGestures)
{
    auto& d = *display;
    d.mouseDown (test::mouseAt (d, d.nodeArea (0).getCentre()));
    ASSERT_EQ (gestures.begun, 2);
    display.reset();
    EXPECT_EQ (gestures.ended, 2);
}

TEST_F (EqFixture, APlotWithoutWidthOrHeightMovesNothing)
{
    for (const auto& size : { juce::Point<int> (60, 212), juce::Point<int> (600, 50) })
    {
        display->setBounds (0, 0, size.x, size.y);
        const auto P = display->plotArea();
        ASSERT_TRUE (P.getWidth() == 0.0f || P.getHeight() == 0.0f);
        const float before = processor.parameter ("freq1")->getValue();
        const float gainBefore = processor.parameter ("gain1")->getValue();
        display->moveBand (0, P.getPosition());
        EXPECT_EQ (processor.parameter ("freq1")->getValue(), before);
        EXPECT_EQ (processor.parameter ("gain1")->getValue(), gainBefore);
        EXPECT_FALSE (std::isnan (processor.parameter ("gain1")->getValue()));
    }
}

TEST_F (EqFixture, SpectraDecayByOneAndAHalfDecibelsPerTickAndKeepTheDcBinAtTheFloor)
{
    auto& d = *display;
    test::FeedBuilder b;
    b.sampleRate = 96000.0;
    b.windows (8192, [] (int) { return std::pair<float, float> { 0.5f, 0.5f }; });
    d.feed (b.feed());
    EXPECT_EQ (test::EqAccess::sampleRate (d), 96000.0);
    EXPECT_TRUE (test::EqAccess::hasSpectrum (d));
    EXPECT_EQ (test::EqAccess::preHeld (d)[0], -140.0f);
    const float held = test::EqAccess::postHeld (d)[1];
    EXPECT_GT (held, -20.0f);

    test::FeedBuilder quiet;
    quiet.sampleRate = 0.0;
    quiet.windows (8192, [] (int) { return std::pair<float, float> { 0.0f, 0.0f }; });
    d.feed (quiet.feed());
    EXPECT_EQ (test::EqAccess::sampleRate (d), 44100.0);
    EXPECT_FLOAT_EQ (test::EqAccess::postHeld (d)[1], held - 1.5f);

    test::FeedBuilder shortWindow;
    shortWindow.windows (4095, [] (int) { return std::pair<float, float> { 0.0f, 0.0f }; });
    d.feed (shortWindow.feed());
    EXPECT_FLOAT_EQ (test::EqAccess::postHeld (d)[1], held - 1.5f);
    EXPECT_EQ (d.feedCount(), 2);
}

} // namespace
} // namespace quarnel::hw
