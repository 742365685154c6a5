// The display pane's composition and layout over small fixture units.
#include "tests/client/hw/ProcessorTestAccess.h"
#include "client/hw/displays/HwDisplayUnit.h"
#include "client/hw/HwProcessor.h"

#include "tests/client/hw/displays/DisplayTestAccess.h"
#include "tests/client/hw/displays/HwDisplayTestSupport.h"
#include "tests/client/hw/HwFeedBuilder.h"
#include "tests/client/hw/HwTestPorts.h"
#include "tests/client/hw/RenderHelper.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

namespace quarnel::hw
{
namespace
{
using Kinds = std::vector<DisplayKind>;

/** The test unit ("gain", "mode", "on") with its faceplate binding the given ids. */
struct Pane
{
    Pane (Kinds kinds, juce::StringArray onPanel, std::function<void (UnitSpec&)> adjust = {})
        : processor (makeSpec (adjust)), layout (layoutOf (onPanel))
    {
        pane = std::make_unique<DisplayUnit> (processor, host, test::testLookAndFeel(), layout, kinds);
        pane->setBounds (0, 0, 1432, juce::roundToInt (juce::jmax (100.0f, pane->preferredHeight())));
    }

    static UnitSpec makeSpec (const std::function<void (UnitSpec&)>& adjust)
    {
        auto spec = test::makeTestSpec ([] { return std::make_unique<test::DelayPort> (0); });

        if (adjust)
            adjust (spec);

        return spec;
    }

    static FaceLayout layoutOf (const juce::StringArray& ids)
    {
        FaceLayout layout;

        for (const auto& id : ids)
        {
            ControlSpec c;
            c.id = id;
            c.param = id;
            layout.controls.push_back (c);
        }

        ControlSpec view;
        view.id = "meter_mode";
        view.param = "view:meterMode";
        layout.controls.push_back (view);
        return layout;
    }

    juce::StringArray chips() const
    {
        juce::StringArray labels;

        for (const auto& t : pane->getTraceKeys())
            labels.add (t.label);

        return labels;
    }

    Processor processor;
    FaceLayout layout;
    test::RecordingFaceHost host;
    std::unique_ptr<DisplayUnit> pane;
};

const juce::StringArray allOnPanel { "gain", "mode", "on" };

TEST (DisplayUnit, CompositionFollowsTheDisplayKinds)
{
    struct Row
    {
        const char* what;
        Kinds kinds;
        juce::String title;
        juce::StringArray chips;
        bool sine;
        const char* curveWorker; // thread name, or "" for none
        size_t processWorkers;
        float height;
    };

    const auto dot = " " + glyph::middleDot() + " ";
    const Row rows[] = {
        { "no displays", {}, "", {}, false, "", 0, 0.0f },
        { "readouts only", { DisplayKind::readouts, DisplayKind::paramReadouts }, "", {}, false, "", 0, 242.0f },
        { "transfer and EQ", { DisplayKind::transfer, DisplayKind::eqCurve }, "TRANSFER" + dot + "RESPONSE", { "PRE", "POST", "CURVE" }, false, "hw transfer probe", 0, 242.0f },
        { "EQ alone", { DisplayKind::envelope, DisplayKind::eqCurve }, "RESPONSE" + dot + "SPECTRUM", { "PRE", "POST", "CURVE" }, false, "hw response probe", 0, 242.0f },
        { "sine kinds", { DisplayKind::waveform, DisplayKind::waveshaper, DisplayKind::harmonicBars }, "WAVEFORM" + dot + "TRANSFER" + dot + "HARMONICS", { "INPUT", "OUTPUT", "HARMONICS" }, true, "", 0, 242.0f },
        { "history", { DisplayKind::grHistory, DisplayKind::needle }, "GAIN REDUCTION HISTORY" + dot + "METER", { "INPUT", "OUTPUT", "GR" }, false, "", 0, 242.0f },
        { "history before sine kinds", { DisplayKind::harmonicBars, DisplayKind::grHistory }, "HARMONICS" + dot + "GAIN REDUCTION HISTORY", { "INPUT", "OUTPUT", "GR" }, true, "", 0, 242.0f },
        { "EQ before sine kinds", { DisplayKind::eqCurve, DisplayKind::waveform }, "RESPONSE" + dot + "SPECTRUM", { "PRE", "POST", "CURVE" }, true, "hw response probe", 0, 242.0f },
        { "process curve", { DisplayKind::paramReadouts, DisplayKind::processCurve, DisplayKind::stereoScope, DisplayKind::stereoScope }, "PROCESS CURVE" + dot + "STEREO" + dot + "STEREO", { "SPECTRUM", "CURVES", "STEREO" }, false, "", 1, 242.0f },
        { "unknown kind", { (DisplayKind) 40 }, "", {}, false, "", 0, 0.0f },
    };

    for (const auto& r : rows)
    {
        Pane p (r.kinds, allOnPanel);
        auto& pane = *p.pane;
        EXPECT_EQ (pane.getTitle(), r.title) << r.what;
        EXPECT_EQ (p.chips(), r.chips) << r.what;
        EXPECT_EQ (pane.forTestsRequests().sineWorker() != nullptr, r.sine) << r.what;
        const auto* curve = pane.forTestsRequests().curveWorker();
        EXPECT_EQ (curve != nullptr ? curve->getThreadName() : juce::String(), r.curveWorker) << r.what;
        EXPECT_EQ (pane.forTestsRequests().processWorkers().size(), r.processWorkers) << r.what;
        EXPECT_EQ (pane.preferredHeight(), r.height) << r.what;
        EXPECT_TRUE (pane.getAdvancedControls().empty()) << r.what;
    }
}

// The probes' results reach the displays that asked for them: a transfer curve the
// transfer display, not the EQ curve beside it; a capture every sine display.
TEST (DisplayUnit, ProbeResultsReachTheDisplaysThatAskedForThem)
{
    Pane p ({ DisplayKind::eqCurve, DisplayKind::transfer, DisplayKind::waveform, DisplayKind::waveshaper }, allOnPanel);
    auto& pane = *p.pane;
    const auto& d = pane.getDisplays();
    ASSERT_EQ (d.size(), 4u);
    auto* eq = dynamic_cast<EqCurveDisplay*> (d[0].get());
    auto* transfer = dynamic_cast<TransferDisplay*> (d[1].get());
    auto* waveform = dynamic_cast<SineCaptureDisplay*> (d[2].get());
    auto* shaper = dynamic_cast<SineCaptureDisplay*> (d[3].get());
    ASSERT_TRUE (eq != nullptr && transfer != nullptr && waveform != nullptr && shaper != nullptr);
    EXPECT_FALSE (pane.hasCurve());

    ASSERT_TRUE (pane.waitForCurve (quarnel::test::hangGuardMs));
    EXPECT_TRUE (pane.hasCurve());
    EXPECT_FALSE (test::TransferAccess::measured (*transfer).empty());
    EXPECT_TRUE (test::EqAccess::measured (*eq).empty());
    EXPECT_FALSE (test::SineCaptureAccess::capture (*waveform).input.empty());
    EXPECT_EQ (test::SineCaptureAccess::capture (*shaper).input, test::SineCaptureAccess::capture (*waveform).input);

    pane.takeCurve ({ { -60.0f, -60.0f }, { 0.0f, 0.0f } });
    EXPECT_EQ (test::TransferAccess::measured (*transfer).size(), 2u);
    EXPECT_TRUE (test::EqAccess::measured (*eq).empty());
}

TEST (DisplayUnit, AThdTemplateMakesASineWorkerAndShowsADashBeforeTheFirstCapture)
{
    Pane p ({ DisplayKind::readouts }, allOnPanel, [] (UnitSpec& s) {
        s.face.readoutLines = { { "thd", "{@thd}" }, { "Mode", "{mode|LOW|MID|HIGH} x" } };
    });
    ASSERT_NE (p.pane->forTestsRequests().sineWorker(), nullptr);
    auto* readouts = dynamic_cast<ReadoutsDisplay*> (p.pane->getDisplays()[0].get());
    ASSERT_NE (readouts, nullptr);
    ASSERT_EQ (test::ReadoutsAccess::lines (*readouts).size(), 2u);
    EXPECT_EQ (test::ReadoutsAccess::lines (*readouts)[0].text(), glyph::enDash());
    EXPECT_EQ (test::ReadoutsAccess::lines (*readouts)[1].text(), "LOW x");
    EXPECT_EQ (test::ReadoutsAccess::lines (*readouts)[1].label, "Mode");
}

TEST (DisplayUnit, ExpandModeLineTable)
{
    Pane p ({}, allOnPanel);
    auto& processor = p.processor;
    struct Row
    {
        float mode;
        const char* text;
        const char* expected;
    };

    const Row rows[] = {
        { 0.5f, "{mode|LOW|MID|HIGH}", "MID" },
        { 0.25f, "{ mode |LOW|MID|HIGH}", "LOW" },    // 0.5 rounds to the even index 0
        { 0.75f, "a{mode|LOW|MID|HIGH}b", "aHIGHb" }, // 1.5 rounds to 2
        { 1.0f, "{mode|A|B}", "B" },
        { 0.0f, "X {nothing} Y", "X  Y" },
        { 0.0f, "open { mode", "open { mode" },
        { 0.0f, "{gain}", "0.50" },
        { 0.0f, "{gain} and {", "0.50 and {" },
        { 0.0f, "", "" },
        { 0.0f, "{}", "" },
    };

    for (const auto& r : rows)
    {
        processor.parameter ("mode")->setValueNotifyingHost (r.mode);
        EXPECT_EQ (expandModeLine (processor, r.text), r.expected) << r.text;
    }
}

TEST (DisplayUnit, TheStripHoldsTheParametersOffThePanelAndSpacesRoles)
{
    Pane p ({ DisplayKind::processCurve }, { "on" }, [] (UnitSpec& s) {
        s.params[0].group = "Output";
        s.params[0].role = "level";
        s.params[1].role = "tone";
        s.params[2].onLabel = "LINK";
    });
    auto& pane = *p.pane;
    EXPECT_EQ (DisplayUnit::paramsOffPanel (p.processor, p.layout), (juce::StringArray { "gain", "mode" }));
    ASSERT_EQ (pane.getAdvancedControls().size(), 2u);
    const auto& knob = *pane.getAdvancedControls()[0];
    const auto& key = *pane.getAdvancedControls()[1];
    EXPECT_EQ (knob.getSpec().id, "advanced.gain");
    EXPECT_EQ (knob.getSpec().label, "OUTPUT");
    EXPECT_EQ (knob.getSpec().type, (int) ControlSpec::knob);
    EXPECT_EQ (knob.getSpec().r, 15.0f);
    EXPECT_EQ (knob.getKeyMode(), FaceControl::KeyMode::none);
    EXPECT_EQ (key.getSpec().label, "MODE");
    EXPECT_EQ (key.getSpec().type, (int) ControlSpec::lever);
    EXPECT_EQ (key.getKeyMode(), FaceControl::KeyMode::segments);
    EXPECT_EQ (key.getSpec().labels, (juce::StringArray { "Soft", "Medium", "Hard" }));
    EXPECT_TRUE (knob.isStripStyle());
    EXPECT_EQ (knob.getPixelScale(), 1.0f);
    EXPECT_EQ (pane.preferredHeight(), 212.0f + 30.0f + 64.0f);

    // Slot min (112, (w - 120) / n); the role change adds 18 to the second centre.
    const auto strip = pane.stripArea();
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (juce::roundToInt (strip.getX() + 8 + 56 - 15), juce::roundToInt (strip.getY() + 15), 30, 30));
    EXPECT_NEAR (key.getBounds().toFloat().getCentreX() - knob.getBounds().toFloat().getCentreX(), 112.0f + 18.0f, 1.0f);
    EXPECT_EQ (key.getWidth(), 72); // three labels of 24, within the slot
    EXPECT_EQ (key.getY(), (int) std::floor (strip.getY() + 27.0f));

    Pane toggles ({}, { "gain", "mode" }, [] (UnitSpec& s) { s.params[2].onLabel = "LINK"; });
    ASSERT_EQ (toggles.pane->getAdvancedControls().size(), 1u);
    EXPECT_EQ (toggles.pane->getAdvancedControls()[0]->getKeyMode(), FaceControl::KeyMode::onOff);
    EXPECT_EQ (toggles.pane->getAdvancedControls()[0]->getKeyCaption(), "LINK");
    EXPECT_EQ (toggles.pane->preferredHeight(), 30.0f + 64.0f);
    Pane plain ({}, { "gain", "mode" });
    EXPECT_EQ (plain.pane->getAdvancedControls()[0]->getKeyCaption(), "ON");
}

TEST (DisplayUnit, DisplaysShareTheScreenWidthWithGapsAndDividers)
{
    Pane p ({ DisplayKind::paramReadouts, DisplayKind::processCurve, DisplayKind::stereoScope }, allOnPanel);
    auto& pane = *p.pane;
    const auto& th = test::testLookAndFeel().theme;
    const float innerX = th.earWidth + 28.0f;
    const float innerW = 1432.0f - 2.0f * (th.earWidth + 14.0f) - 28.0f;
    const float flex = innerW - 150.0f - 210.0f - 44.0f;

    EXPECT_EQ (pane.getDisplays()[0]->getBounds(), juce::Rectangle<int> ((int) innerX, 38, 150, 196));
    EXPECT_EQ (pane.getDisplays()[1]->getX(), juce::roundToInt (innerX + 172.0f));
    EXPECT_EQ (pane.getDisplays()[1]->getWidth(), juce::roundToInt (flex));
    EXPECT_EQ (pane.getDisplays()[2]->getRight(), juce::roundToInt (innerX + innerW));
    ASSERT_EQ (pane.getDividers().size(), 2u);
    EXPECT_FLOAT_EQ (pane.getDividers()[0], innerX + 150.0f + 11.0f);

    // Chips right to left, the last one ending 18 pixels inside the right ear.
    ASSERT_EQ (pane.getTraceKeys().size(), 3u);
    EXPECT_FLOAT_EQ (pane.getTraceKeys().back().area.getRight(), 1432.0f - th.earWidth - 18.0f);
    EXPECT_FLOAT_EQ (pane.getTraceKeys()[1].area.getRight() + 10.0f, pane.getTraceKeys()[2].area.getX());
    EXPECT_FLOAT_EQ (pane.getTraceKeys()[0].area.getY(), 6.0f);

    pane.setStacked (true);
    pane.setBounds (0, 0, 600, 500);
    EXPECT_EQ (pane.screenArea(), juce::Rectangle<float> (30, 40, 540, 430));
    EXPECT_FLOAT_EQ (pane.getTraceKeys().back().area.getRight(), 570.0f);
    EXPECT_FLOAT_EQ (pane.getTraceKeys()[0].area.getY(), 16.0f);

    // A screen too narrow for the fixed widths gives the flexible display nothing.
    pane.setStacked (false);
    pane.setBounds (0, 0, 300, 306);
    EXPECT_EQ (pane.getDisplays()[1]->getWidth(), 0);
}

TEST (DisplayUnit, ChipsStartOnAndAClickStoresFalseInTheViewProperties)
{
    Pane p ({ DisplayKind::stereoScope }, allOnPanel);
    auto& pane = *p.pane;
    const auto area = pane.getTraceKeys()[0].area;
    EXPECT_TRUE ((bool) p.processor.getViewProperty ("traceStereo", true));
    EXPECT_TRUE (pane.getDisplays()[0]->traceOn ("traceStereo"));

    pane.mouseDown (test::mouseAt (pane, area.getCentre()));
    EXPECT_FALSE ((bool) p.processor.getViewProperty ("traceStereo", true));
    EXPECT_TRUE (Processor::TestAccess::viewTree (p.processor).hasProperty ("traceStereo"));
    EXPECT_FALSE (pane.getDisplays()[0]->traceOn ("traceStereo"));

    pane.mouseDown (test::mouseAt (pane, area.getBottomRight())); // right and bottom edges are outside
    EXPECT_FALSE ((bool) p.processor.getViewProperty ("traceStereo", true));
    pane.mouseDown (test::mouseAt (pane, area.getTopLeft()));
    EXPECT_TRUE ((bool) p.processor.getViewProperty ("traceStereo", true));
}

TEST (DisplayUnit, FinishInkFollowsThePanelBrightness)
{
    Pane p ({ DisplayKind::stereoScope }, { "on", "mode" });
    auto& pane = *p.pane;
    ASSERT_EQ (pane.getAdvancedControls().size(), 1u);
    EXPECT_EQ (pane.getAdvancedControls()[0]->getStripInk(), juce::Colours::black); // the default panel is light

    pane.setFinish (juce::Colour (0xff101216));
    EXPECT_EQ (pane.getAdvancedControls()[0]->getStripInk(), juce::Colours::white);
    EXPECT_LT (pane.getFinish().getPerceivedBrightness(), 0.45f);

    pane.setFinish (juce::Colour (0xffd04020));
    const float L = 0.2126f * (208 / 255.0f) + 0.7152f * (64 / 255.0f) + 0.0722f * (32 / 255.0f);
    EXPECT_NEAR (pane.getFinish().getFloatRed(), L + 0.35f * (208 / 255.0f - L), 1.0f / 255.0f);
    EXPECT_NEAR (pane.getFinish().getFloatBlue(), L + 0.35f * (32 / 255.0f - L), 1.0f / 255.0f);
    EXPECT_EQ (pane.getFinish().getAlpha(), 255);
}

TEST (DisplayUnit, FeedReachesEveryDisplayAndWantsSamplesFollowsThem)
{
    Pane readouts ({ DisplayKind::readouts, DisplayKind::needle }, allOnPanel);
    EXPECT_FALSE (readouts.pane->wantsSamples());
    Pane scope ({ DisplayKind::readouts, DisplayKind::stereoScope }, allOnPanel);
    EXPECT_TRUE (scope.pane->wantsSamples());

    test::FeedBuilder b;
    b.frame (0.1f, 0.1f).windows (8192, [] (int i) { return std::pair<float, float> { 0.01f * (float) (i % 7), 0.0f }; });
    scope.pane->feed (b.feed());

    for (auto& d : scope.pane->getDisplays())
        EXPECT_EQ (d->feedCount(), 1) << d->getTitle();
}

/** A parent that paints a gradient from top to bottom, holding the pane at (24, 20). */
struct Backdrop : juce::Component
{
    explicit Backdrop (juce::Component& pane)
    {
        setSize (1480, 400);
        addAndMakeVisible (pane);
        pane.setTopLeftPosition (24, 20);
    }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffe02010), 0.0f, juce::Colour (0xff1040f0), (float) getHeight()));
        g.fillAll();
    }
};

/** One change in a sequence of them, named for the failure message. */
struct Step
{
    const char* name;
    std::function<void()> change;
};

TEST (DisplayUnit, IsOpaqueWithWhatItsParentPaintsBehindItsCornersAfterEveryChange)
{
    // A window paints nothing behind an opaque pane: its plate carries what the parent
    // paints under the rounded corners, and follows the parent's size and its own place.
    Pane p ({ DisplayKind::readouts }, allOnPanel);
    auto& pane = *p.pane;
    EXPECT_TRUE (pane.isOpaque());
    Backdrop parent (pane);
    float scale = 1.0f;

    const Step steps[] = {
        { "first paint", [] {} },
        { "a taller parent", [&] { parent.setSize (1480, 900); } },
        { "the pane moved down", [&] { pane.setTopLeftPosition (24, 600); } },
        { "scale 2", [&] { scale = 2.0f; } },
    };

    for (const auto& step : steps)
    {
        step.change();
        const auto shown = quarnel::test::renderComponent (parent, scale);
        pane.setVisible (false);
        const auto behind = quarnel::test::renderComponent (parent, scale);
        pane.setVisible (true);
        const auto b = (pane.getBounds().toFloat() * scale).getSmallestIntegerContainer();

        for (const auto& corner : { b.getTopLeft(), b.getTopRight() - juce::Point<int> (1, 0), b.getBottomLeft() - juce::Point<int> (0, 1),
                                    b.getBottomRight() - juce::Point<int> (1, 1) })
        {
            const auto a = shown.getPixelAt (corner.x, corner.y), e = behind.getPixelAt (corner.x, corner.y);
            EXPECT_LE (quarnel::test::pixelDifference (a, e), 12) << step.name << " at " << corner.toString() << ": " << a.toDisplayString (true) << " over " << e.toDisplayString (true);
        }
    }
}

TEST (DisplayUnit, TheKeptSpectrumFillFollowsTheFinishSizeScaleAndPlace)
{
    // Over the opaque pane the process curve's spectrum fill is copied from a kept image of
    // the plate, the grid and the gradient over them. After every change it must show what
    // blending the gradient straight onto the glass shows (the display does that when its
    // parent is not opaque), within the rounding of the two ways, and the change must show.
    // A see-through glass, so that the plate's finish shows under the plot.
    Theme seeThrough;
    seeThrough.displayGlass = seeThrough.displayGlass.withAlpha (0.5f);
    seeThrough.displayBezel = seeThrough.displayBezel.withAlpha (0.5f);
    const LookAndFeel lookAndFeel (seeThrough);
    Pane p ({}, allOnPanel);
    p.pane = std::make_unique<DisplayUnit> (p.processor, p.host, lookAndFeel, p.layout, Kinds { DisplayKind::processCurve });
    auto& pane = *p.pane;
    pane.setBounds (0, 0, 1432, juce::roundToInt (juce::jmax (100.0f, pane.preferredHeight())));
    ASSERT_NE (pane.getProcessDisplay(), nullptr);
    const auto& display = *pane.getProcessDisplay();
    Backdrop parent (pane);
    test::FeedBuilder tone;
    tone.sine (8192, 0.5f, 1000.0);
    pane.feed (tone.feed());
    ASSERT_TRUE (display.spectrumTrace().isPrimed());
    float scale = 1.0f;

    const Step steps[] = {
        { "first paint", [] {} },
        { "a red finish", [&] { pane.setFinish (juce::Colour (0xffc03020)); } },
        { "a pale finish", [&] { pane.setFinish (juce::Colour (0xffd8dce0)); } },
        { "a narrower pane", [&] { pane.setSize (1100, pane.getHeight()); } },
        { "scale 2", [&] { scale = 2.0f; } },
        { "scale 1.5 at an odd place, between device pixels", [&] { scale = 1.5f; pane.setTopLeftPosition (31, 47); } },
        { "a louder tone", [&] { tone.sine (8192, 0.9f, 3000.0); pane.feed (tone.feed()); } },
    };

    juce::Image before;

    for (const auto& step : steps)
    {
        step.change();
        const auto kept = quarnel::test::renderComponent (parent, scale);
        EXPECT_TRUE (display.keptFillImage().isValid()) << step.name;

        pane.setOpaque (false);
        const auto blended = quarnel::test::renderComponent (parent, scale);
        pane.setOpaque (true);

        EXPECT_LE (quarnel::test::largestPixelDifference (kept, blended), 3) << step.name;

        if (before.isValid() && before.getBounds() == kept.getBounds())
            EXPECT_GT (quarnel::test::differingPixels (kept, before), 200) << step.name << " should change the picture";

        before = kept;
    }
}

} // namespace
} // namespace quarnel::hw
