#include "tests/client/hw/UndoHistoryTestAccess.h"
#include "tests/client/hw/TapsTestAccess.h"
#include "tests/client/hw/face/FaceTestSupport.h"

#include "client/hw/face/HwFaceControl.h"
#include "client/hw/face/HwTheme.h"
#include "client/hw/face/HwVuNeedle.h"

#include "tests/client/hw/RenderHelper.h"

#include <cmath>
#include <random>

using namespace quarnel::hw;
using namespace quarnel::hw::test;

namespace
{
class FaceControlTest : public ::testing::Test
{
protected:
    FaceControlTest() : processor (makeFaceTestSpec()), lookAndFeel (Theme()) {}

    std::unique_ptr<FaceControl> make (const ControlSpec& c, bool overArt = false)
    {
        auto control = std::make_unique<FaceControl> (processor, host, lookAndFeel, c, overArt, FaceControl::ImageLoader());
        control->setBounds (0, 0, 40, 40);
        control->setPixelScale (1.0f);
        return control;
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor.parameter (id); }
    void set (const char* id, float normalised) { param (id).setValueNotifyingHost (normalised); }
    float value (const char* id) { return param (id).getValue(); }
    void bypass (bool on) { set ("bypass", on ? 1.0f : 0.0f); }

    Processor processor;
    RecordingHost host;
    LookAndFeel lookAndFeel;
};

constexpr float degrees = 180.0f / juce::MathConstants<float>::pi;
} // namespace

//==============================================================================
// The state model over every way a control can be bound.

TEST_F (FaceControlTest, ContinuousAndInvertedKnobs)
{
    auto knob = make (controlOf (ControlSpec::knob, "k", "gain"));
    auto inverted = controlOf (ControlSpec::knob, "i", "gain");
    inverted.invert = true;
    auto inv = make (inverted);

    set ("gain", 0.25f);
    EXPECT_FLOAT_EQ (knob->position(), 0.25f);
    EXPECT_FLOAT_EQ (inv->position(), 0.75f);
    EXPECT_EQ (knob->numPositions(), 2);
    EXPECT_FALSE (knob->isLit());
    EXPECT_TRUE (inv->isLit());
    EXPECT_NEAR (knob->angleFor (0.5f) * degrees, 0.0f, 1e-4f);
    EXPECT_NEAR (knob->angleFor (1.0f) * degrees, 135.0f, 1e-4f);

    knob->setPosition (0.8f, true);
    EXPECT_FLOAT_EQ (value ("gain"), 0.8f);
    inv->setPosition (0.8f, true);
    EXPECT_NEAR (value ("gain"), 0.2f, 1e-6f);
    knob->setPosition (7.0f, true);
    EXPECT_FLOAT_EQ (value ("gain"), 1.0f);
    EXPECT_TRUE (knob->isInteractive());
}

TEST_F (FaceControlTest, KnobLegendMapsThePlainValue)
{
    auto c = controlOf (ControlSpec::knob, "k", "level");
    c.legend = { { -10.0f, -135.0f }, { 0.0f, 0.0f }, { 5.0f, 30.0f }, { 10.0f, 135.0f } };
    auto knob = make (c);

    EXPECT_NEAR (knob->angleFor (0.5f) * degrees, 0.0f, 1e-3f);    // plain 0
    EXPECT_NEAR (knob->angleFor (0.625f) * degrees, 15.0f, 1e-3f); // plain 2.5
    EXPECT_NEAR (knob->angleFor (0.0f) * degrees, -135.0f, 1e-3f);
    EXPECT_FLOAT_EQ (knob->legendDegrees (-20.0f), -135.0f);
    EXPECT_FLOAT_EQ (knob->legendDegrees (20.0f), 135.0f);

    // Inverted: the knob's position p shows the parameter at 1 - p.
    c.invert = true;
    auto inv = make (c);
    EXPECT_NEAR (inv->angleFor (0.375f) * degrees, 15.0f, 1e-3f);

    // Unbound with a rest angle, and a plain linear knob without a legend.
    auto rest = controlOf (ControlSpec::knob, "r", "");
    rest.unbound = rest.hasAngleDefault = true;
    rest.angleDefault = 40.0f;
    EXPECT_NEAR (make (rest)->angleFor (0.9f) * degrees, 40.0f, 1e-4f);
    EXPECT_FALSE (make (rest)->isInteractive());
}

TEST_F (FaceControlTest, SteppedBitMaskAndOnValueControls)
{
    auto lever = make (controlOf (ControlSpec::lever, "l", "five"));
    EXPECT_EQ (lever->numPositions(), 5);
    set ("five", 0.75f);
    EXPECT_FLOAT_EQ (lever->position(), 0.75f);
    lever->setPosition (0.5f, true);
    EXPECT_FLOAT_EQ (value ("five"), 0.5f);
    EXPECT_NEAR (lever->angleFor (1.0f) * degrees, 35.0f, 1e-4f); // -35 .. +35 without angles

    auto bitSpec = controlOf (ControlSpec::toggle, "b", "bits");
    bitSpec.bitMask = 2;
    auto bit = make (bitSpec);
    EXPECT_EQ (bit->numPositions(), 2);
    set ("bits", 5.0f / 7.0f); // 101
    EXPECT_EQ (bit->position(), 0.0f);
    bit->setPosition (1.0f, true);
    EXPECT_NEAR (value ("bits"), 7.0f / 7.0f, 1e-6f); // 111
    EXPECT_EQ (bit->position(), 1.0f);
    bit->setPosition (0.2f, true);
    EXPECT_NEAR (value ("bits"), 5.0f / 7.0f, 1e-6f);

    auto onSpec = controlOf (ControlSpec::lever, "o", "five");
    onSpec.onValue = 0.5f;
    auto on = make (onSpec);
    set ("five", 0.5f);
    EXPECT_TRUE (on->isLit());
    EXPECT_EQ (on->position(), 1.0f);
    set ("five", 0.25f);
    EXPECT_FALSE (on->isLit());

    // Within 0.001 of the on-value counts as on.
    auto gainOn = controlOf (ControlSpec::toggle, "g", "gain");
    gainOn.onValue = 0.5f;
    auto g = make (gainOn);
    set ("gain", 0.5004f);
    EXPECT_TRUE (g->isLit());
    set ("gain", 0.502f);
    EXPECT_FALSE (g->isLit());

    // The alternative parameter lights the button too.
    onSpec.altParam = "alt";
    auto withAlt = make (onSpec);
    EXPECT_FALSE (withAlt->isLit());
    set ("alt", 1.0f);
    EXPECT_TRUE (withAlt->isLit());
}

TEST_F (FaceControlTest, ViewPropertyControls)
{
    auto c = controlOf (ControlSpec::selector, "v", "view:panelMode");
    c.positions = 3;
    c.defaultIndex = 1;
    auto view = make (c);

    EXPECT_EQ (view->numPositions(), 3);
    EXPECT_FLOAT_EQ (view->position(), 0.5f); // unset: the default index
    EXPECT_TRUE (view->isInteractive());

    processor.setViewProperty ("panelMode", 7);
    EXPECT_FLOAT_EQ (view->position(), 1.0f);
    processor.setViewProperty ("panelMode", -2);
    EXPECT_FLOAT_EQ (view->position(), 0.0f);

    view->setPosition (1.0f, true);
    EXPECT_EQ ((int) processor.getViewProperty ("panelMode", -1), 2);

    c.onValue = 2.0f;
    auto button = make (c);
    EXPECT_TRUE (button->isLit());
    processor.setViewProperty ("panelMode", 0);
    EXPECT_FALSE (button->isLit());
    button->click (false);
    EXPECT_EQ ((int) processor.getViewProperty ("panelMode", -1), 2);
}

//==============================================================================
// Mouse handling.

TEST_F (FaceControlTest, PopupAndLearnModeComeFirst)
{
    auto knob = make (controlOf (ControlSpec::knob, "k", "gain"));
    auto lampSpec = controlOf (ControlSpec::lamp, "clip", "");
    lampSpec.source = "out:-0.1";
    auto clip = make (lampSpec);
    EXPECT_FALSE (clip->isInteractive());

    host.learnMode = true;
    knob->pressAt ({ 20, 20 }, true, false);
    EXPECT_EQ (host.menus, juce::StringArray { "k" });
    EXPECT_FALSE (knob->isDragging());

    knob->pressAt ({ 20, 20 }, false, false);
    EXPECT_EQ (host.learnClicks, juce::StringArray { "k" });
    EXPECT_FALSE (knob->isDragging());

    knob->wheel (0.0f, 0.5f, false, false);
    knob->doubleClick (false);
    EXPECT_FLOAT_EQ (value ("gain"), 0.5f);

    clip->pressAt ({ 20, 20 }, true, false);
    EXPECT_EQ (host.menus.size(), 1);
}

TEST_F (FaceControlTest, DragWheelAndDoubleClick)
{
    auto knob = make (controlOf (ControlSpec::knob, "k", "gain"));
    set ("gain", 0.0f);

    // pixelScale 0.5: 250 pixels up span the range, 1000 to the right too.
    knob->setPixelScale (0.5f);
    knob->pressAt ({ 10, 300 }, false, false);
    knob->dragTo ({ 10, 175 }, false);
    EXPECT_NEAR (value ("gain"), 0.5f, 1e-5f);
    knob->dragTo ({ 10, 50 }, false);
    EXPECT_NEAR (value ("gain"), 1.0f, 1e-5f);
    knob->release();

    set ("gain", 0.0f);
    knob->pressAt ({ 0, 0 }, false, false);
    knob->dragTo ({ 1000, 0 }, false);
    EXPECT_NEAR (value ("gain"), 1.0f, 1e-5f);
    knob->release();

    // Shift: a tenth, accumulated across events, never outside 0..1.
    set ("gain", 0.0f);
    knob->pressAt ({ 0, 0 }, false, true);
    for (int i = 1; i <= 10; ++i)
        knob->dragTo ({ 0, -25.0f * (float) i }, true);
    EXPECT_NEAR (value ("gain"), 0.1f, 1e-4f);
    knob->dragTo ({ 0, 100000 }, true);
    EXPECT_EQ (value ("gain"), 0.0f);
    knob->release();

    // At pixelScale 0.1 the divisor stays at 62.5 pixels.
    knob->setPixelScale (0.1f);
    knob->pressAt ({ 0, 0 }, false, false);
    knob->dragTo ({ 0, -31.25f }, false);
    EXPECT_NEAR (value ("gain"), 0.5f, 1e-5f);
    knob->release();

    set ("gain", 0.2f);
    knob->wheel (0.0f, 0.1f, false, false);
    EXPECT_NEAR (value ("gain"), 0.212f, 1e-5f);
    knob->wheel (0.0f, 0.1f, false, true);
    EXPECT_NEAR (value ("gain"), 0.214f, 1e-5f);
    knob->wheel (0.1f, 0.0f, true, false); // horizontal counts negated, reversed negates again
    EXPECT_NEAR (value ("gain"), 0.226f, 1e-5f);
    knob->timerCallback();

    auto inverted = controlOf (ControlSpec::knob, "i", "gain");
    inverted.invert = true;
    auto inv = make (inverted);
    inv->doubleClick (false);
    EXPECT_FLOAT_EQ (value ("gain"), 0.5f);
    set ("gain", 0.9f);
    knob->doubleClick (false);
    EXPECT_FLOAT_EQ (value ("gain"), 0.5f);
}

TEST_F (FaceControlTest, SwitchesStepAndToggle)
{
    auto lever = make (controlOf (ControlSpec::lever, "l", "on"));
    ASSERT_EQ (lever->numPositions(), 2);
    lever->pressAt ({ 1, 1 }, false, false);
    EXPECT_EQ (value ("on"), 0.0f);
    lever->pressAt ({ 39, 39 }, false, false);
    EXPECT_EQ (value ("on"), 1.0f);

    auto sel = make (controlOf (ControlSpec::selector, "s", "five"));
    set ("five", 0.0f);
    sel->pressAt ({ 5, 20 }, false, false); // left half at the lower end: stays
    EXPECT_EQ (value ("five"), 0.0f);
    sel->pressAt ({ 30, 20 }, false, false);
    sel->pressAt ({ 30, 20 }, false, false);
    EXPECT_FLOAT_EQ (value ("five"), 0.5f);
    sel->pressAt ({ 5, 20 }, false, false);
    EXPECT_FLOAT_EQ (value ("five"), 0.25f);

    auto toggle = make (controlOf (ControlSpec::toggle, "t", "alt"));
    toggle->pressAt ({ 1, 1 }, false, false);
    EXPECT_EQ (value ("alt"), 1.0f);

    // Segmented key over three labels.
    auto segSpec = controlOf (ControlSpec::lever, "m", "mode");
    segSpec.labels = { "Soft", "Medium", "Hard" };
    auto seg = make (segSpec);
    seg->setKeyMode (FaceControl::KeyMode::segments);
    seg->setBounds (0, 0, 90, 18);
    EXPECT_EQ (seg->segmentAt (-5.0f), 0);
    EXPECT_EQ (seg->segmentAt (89.0f), 2);
    seg->pressAt ({ 70, 5 }, false, false);
    EXPECT_FLOAT_EQ (value ("mode"), 1.0f);

    // Power lamp bound to the inverted bypass: a click bypasses.
    auto powerSpec = controlOf (ControlSpec::lamp, "power", "bypass");
    powerSpec.invert = true;
    powerSpec.source = "power";
    auto power = make (powerSpec);
    EXPECT_TRUE (power->isInteractive());
    EXPECT_TRUE (power->lampLit());
    power->pressAt ({ 20, 20 }, false, false);
    EXPECT_EQ (value ("bypass"), 1.0f);
    EXPECT_FALSE (power->lampLit());
}

TEST_F (FaceControlTest, OnValueClickWithAlternativeIsOneUndoStep)
{
    auto c = controlOf (ControlSpec::lever, "o", "five");
    c.onValue = 0.5f;
    c.altParam = "alt";
    auto button = make (c);
    GestureRecorder gestures (processor);
    const auto steps = UndoHistory::TestAccess::stacks (processor.getUndoHistory()).undoStack.size();

    set ("alt", 1.0f);
    button->click (false);
    EXPECT_FLOAT_EQ (value ("five"), 0.5f);
    EXPECT_EQ (value ("alt"), 0.0f);
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (UndoHistory::TestAccess::stacks (processor.getUndoHistory()).undoStack.size(), steps + 1);
    EXPECT_EQ (UndoHistory::TestAccess::suppressCount (processor.getUndoHistory()), 0);

    button->click (true);
    EXPECT_EQ (value ("alt"), 1.0f);
    EXPECT_EQ (gestures.begins, 3);
    EXPECT_EQ (UndoHistory::TestAccess::stacks (processor.getUndoHistory()).undoStack.size(), steps + 2);
    EXPECT_TRUE (gestures.faults.isEmpty()) << gestures.faults.joinIntoString ("; ");
}

TEST_F (FaceControlTest, HitTest)
{
    auto knob = make (controlOf (ControlSpec::knob, "k", "gain")); // art area (30, 30, 40, 40)
    EXPECT_TRUE (knob->hitTest (20, 20));
    EXPECT_TRUE (knob->hitTest (20, 40)); // distance 20 of 21
    EXPECT_FALSE (knob->hitTest (1, 1));

    auto boxed = controlOf (ControlSpec::lever, "l", "on");
    boxed.bounds = { 30, 30, 40, 40 };
    EXPECT_TRUE (make (boxed)->hitTest (1, 1));

    auto dark = controlOf (ControlSpec::lamp, "d", "");
    EXPECT_FALSE (make (dark)->hitTest (20, 20));
}

//==============================================================================
// Lamps, each rule running and bypassed, fed through real meter frames.

TEST_F (FaceControlTest, LampRules)
{
    struct Case
    {
        const char* source;
        float grDb;
        std::vector<MeterFrame> frames;
        bool litRunning, litBypassed;
    };

    const auto peak = [] (float out, float in = 0.0f) { return std::vector<MeterFrame> { frameOf (in, 0.1f, 0, 0, 0, 64), frameOf (in, out, 0, 0, 0, 64) }; };
    set ("gain", 0.0f);

    const Case cases[] = {
        { "power", 0.0f, {}, true, false },
        { "gr", -0.6f, {}, true, true },
        { "gr", -0.4f, {}, false, false },
        { "above", -0.2f, {}, true, false },
        { "above", -0.05f, {}, false, false },
        { "below", -0.05f, {}, true, false },
        { "out:-0.1", 0.0f, peak (0.9886f), true, false },
        { "out:-0.1", 0.0f, peak (0.98f), false, false },
        { "in:-6", 0.0f, peak (0.0f, 0.6f), true, false },
        { "in:-6", 0.0f, {}, false, false },
        { "gr:3", -3.5f, {}, true, false },
        { "gr:3", -2.5f, {}, false, false },
        { "param:gain", 0.0f, {}, false, false },
        { "param:alt", 0.0f, {}, false, false },
        { "param:nothing", 0.0f, {}, false, false },
        { "what:1", -20.0f, peak (1.0f), false, false },
        { "view:lamp", 0.0f, {}, false, false },
    };

    for (const auto& c : cases)
    {
        auto spec = controlOf (ControlSpec::lamp, "lamp", "");
        spec.source = c.source;
        auto lamp = make (spec);
        Taps::TestAccess::setLastGrDb (processor.getTaps(), c.grDb);
        lamp->feed (feedOf (c.frames));

        bypass (false);
        EXPECT_EQ (lamp->lampLit(), c.litRunning) << c.source << " running, gr " << c.grDb;
        bypass (true);
        EXPECT_EQ (lamp->lampLit(), c.litBypassed) << c.source << " bypassed, gr " << c.grDb;
        bypass (false);
    }

    Taps::TestAccess::setLastGrDb (processor.getTaps(), 0.0f);

    // A continuous "param:" lamp lights just above its minimum, a toggle from 0.5.
    auto gainLamp = controlOf (ControlSpec::lamp, "g", "");
    gainLamp.source = "param:gain";
    auto g = make (gainLamp);
    set ("gain", 0.001f);
    EXPECT_TRUE (g->lampLit());

    // A tick without frames keeps the last level.
    auto clipSpec = controlOf (ControlSpec::lamp, "clip", "");
    clipSpec.source = "out:-0.1";
    auto clip = make (clipSpec);
    clip->feed (feedOf (peak (1.0f)));
    clip->feed (feedOf ({}));
    EXPECT_TRUE (clip->lampLit());
    EXPECT_NEAR (clip->getLevelDb(), 0.0f, 1e-5f);
    clip->feed (feedOf (peak (0.5f)));
    EXPECT_FALSE (clip->lampLit());
}

//==============================================================================
// VU meters.

TEST_F (FaceControlTest, VuTargetsByMode)
{
    auto spec = controlOf (ControlSpec::vu, "vu", "");
    spec.source = "out";
    auto vu = make (spec);
    EXPECT_NEAR (vu->getDeflection(), vuDeflection (-40.0f), 1e-6f);

    // -18 dBFS RMS reads 0 VU; -38 dBFS reads -20 VU.
    const float ms18 = std::pow (10.0f, -18.0f / 10.0f);
    EXPECT_NEAR (vu->vuDeflectionTarget (feedOf ({ frameOf (0, 0, 0, ms18, 0, 512) })), 0.685714f, 1e-4f);
    const float ms38 = std::pow (10.0f, -38.0f / 10.0f);
    EXPECT_NEAR (vu->vuDeflectionTarget (feedOf ({ frameOf (0, 0, 0, ms38, 0, 512) })), 0.0f, 1e-4f);

    // Frames weigh by their sample counts; no frames or no samples rest at -40.
    const std::vector<MeterFrame> weighted { frameOf (0, 0, 0, 0.01f, 0, 100), frameOf (0, 0, 0, 0.0f, 0, 300) };
    EXPECT_NEAR (vu->vuDeflectionTarget (feedOf (weighted)), vu->positionForDb (-26.0206f + 18.0f), 1e-4f);
    EXPECT_EQ (vu->vuDeflectionTarget (feedOf ({})), vu->positionForDb (-40.0f));
    EXPECT_EQ (vu->vuDeflectionTarget (feedOf ({ frameOf (0, 0, 0, 1, 0, 0) })), vu->positionForDb (-40.0f));

    // A steady -18 dBFS settles on 0 VU.
    for (int i = 0; i < 120; ++i)
        vu->feed (feedOf ({ frameOf (0, 0, 0, ms18, 0, 1470) }));
    EXPECT_NEAR (vu->getDeflection(), 0.685714f, 1e-4f);

    // "out+8" reads 4 dB lower; "in" reads the input.
    spec.source = "out+8";
    EXPECT_NEAR (make (spec)->vuDeflectionTarget (feedOf ({ frameOf (0, 0, 0, ms18, 0, 512) })), vu->positionForDb (-4.0f), 1e-5f);
    spec.source = "in";
    EXPECT_NEAR (make (spec)->vuDeflectionTarget (feedOf ({ frameOf (0, 0, ms18, 0, 0, 512) })), 0.685714f, 1e-4f);
    spec.source = "off";
    EXPECT_EQ (make (spec)->vuDeflectionTarget (feedOf ({ frameOf (0, 0, ms18, ms18, 0, 512) })), vu->positionForDb (-40.0f));
}

// A meter repaints on a tick while its needle moves and stops once it rests: a
// steady level asks for no repaint at all after the needle has settled.
TEST_F (FaceControlTest, VuRepaintsOnlyWhileItsNeedleMoves)
{
    auto spec = controlOf (ControlSpec::vu, "vu", "");
    spec.source = "out";
    spec.needle = 73.0f;
    spec.minAngle = -48.0f;
    spec.maxAngle = 48.0f;
    auto vu = make (spec);
    vu->setVisible (true);
    quarnel::test::renderComponent (*vu);
    auto* recorder = new quarnel::test::RepaintRecorder (*vu);
    vu->setCachedComponentImage (recorder);

    const float ms18 = std::pow (10.0f, -18.0f / 10.0f);
    const auto tick = [&] { recorder->areas.clear(); vu->feed (feedOf ({ frameOf (0, 0, 0, ms18, 0, 1470) })); return recorder->areas.size(); };

    // From rest at -40 to 0 VU: the first ticks move the needle and repaint.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tick(), 1u) << "tick " << i;

    // Settled after a few seconds, then still.
    for (int i = 0; i < 300; ++i)
        tick();

    size_t repaints = 0;
    for (int i = 0; i < 30; ++i)
        repaints += tick();

    EXPECT_NEAR (vu->getDeflection(), 0.685714f, 1e-4f);
    EXPECT_EQ (repaints, 0u);
    vu->setCachedComponentImage (nullptr);
}

TEST_F (FaceControlTest, VuGainReductionAndModesFromViewProperty)
{
    auto spec = controlOf (ControlSpec::vu, "vu", "");
    spec.source = "gr";
    auto plain = make (spec);

    // Without marks the reduction reads through the law at -6 dB.
    EXPECT_NEAR (plain->vuDeflectionTarget (feedOf ({ frameOf (0, 0, 0, 0, -6.0f, 64), frameOf (0, 0, 0, 0, -2.0f, 64) })),
                 plain->positionForDb (-6.0f), 1e-6f);

    // Marks printed as reduction from 0: 6 dB of reduction sits on the mark 6.
    spec.marks = { { 0.0f, -40.0f }, { 6.0f, 0.0f }, { 20.0f, 40.0f } };
    spec.minAngle = -40.0f;
    spec.maxAngle = 40.0f;
    auto marked = make (spec);
    EXPECT_NEAR (marked->vuDeflectionTarget (feedOf ({ frameOf (0, 0, 0, 0, -6.0f, 64) })), 0.5f, 1e-6f);
    EXPECT_NEAR (marked->positionForDb (30.0f), 1.0f + 10.0f / 14.0f * 40.0f / 80.0f, 1e-5f); // end segment extended

    // Every frame bypassed: back to rest, which is the angle default when there is one.
    spec.hasAngleDefault = true;
    spec.angleDefault = -20.0f;
    auto rest = make (spec);
    EXPECT_NEAR (rest->getDeflection(), 0.25f, 1e-6f);
    EXPECT_NEAR (rest->vuDeflectionTarget (feedOf ({ frameOf (0, 0, 0, 0, -6.0f, 64, true) })), 0.25f, 1e-6f);

    auto viewSpec = controlOf (ControlSpec::vu, "vu", "");
    viewSpec.source = "view:meterMode";
    viewSpec.modes = { "in", "out", "gr" };
    viewSpec.defaultIndex = 1;
    auto view = make (viewSpec);
    EXPECT_EQ (view->vuMode(), "out");
    processor.setViewProperty ("meterMode", 0);
    EXPECT_EQ (view->vuMode(), "in");
    processor.setViewProperty ("meterMode", 3);
    EXPECT_EQ (view->vuMode(), "gr");
    processor.setViewProperty ("meterMode", -1);
    EXPECT_EQ (view->vuMode(), "gr");
}

//==============================================================================
// Gesture pairing, as a property over random mouse, wheel, timer, learn-mode
// and destruction events on knobs, switches and the power lamp.

TEST_F (FaceControlTest, PropertyGesturesPairUp)
{
    std::vector<ControlSpec> specs;
    specs.push_back (controlOf (ControlSpec::knob, "gain", "gain"));
    auto inv = controlOf (ControlSpec::knob, "inv", "level");
    inv.invert = true;
    specs.push_back (inv);
    specs.push_back (controlOf (ControlSpec::lever, "lever", "five"));
    specs.push_back (controlOf (ControlSpec::toggle, "toggle", "on"));
    auto onButton = controlOf (ControlSpec::lever, "button", "mode");
    onButton.onValue = 0.5f;
    onButton.altParam = "alt";
    specs.push_back (onButton);
    auto power = controlOf (ControlSpec::lamp, "power", "bypass");
    power.invert = true;
    power.source = "power";
    specs.push_back (power);
    specs.push_back (controlOf (ControlSpec::knob, "law", "law"));

    std::mt19937 rng (1215);

    for (int trial = 0; trial < 60; ++trial)
    {
        GestureRecorder gestures (processor);
        std::vector<std::unique_ptr<FaceControl>> controls;
        for (const auto& s : specs)
            controls.push_back (make (s));

        const auto undoBefore = UndoHistory::TestAccess::stacks (processor.getUndoHistory()).undoStack.size();
        int actions = 0; // drags, clicks, double clicks and runs of wheel turns
        host.learnMode = false;

        for (int step = 0; step < 60; ++step)
        {
            auto& control = controls[(size_t) std::uniform_int_distribution<int> (0, (int) controls.size() - 1) (rng)];
            const juce::Point<float> at ((float) (rng() % 40), (float) (rng() % 40));
            const bool shift = rng() % 3 == 0;

            switch (rng() % 9)
            {
                case 0:
                case 1:
                    ++actions;
                    control->pressAt (at, rng() % 8 == 0, shift);
                    break;
                case 2: control->dragTo (at * 4.0f - juce::Point<float> (80, 80), shift); break;
                case 3: control->release(); break;
                case 4:
                    ++actions;
                    control->doubleClick (false);
                    break;
                case 5:
                case 6:
                    actions += control->hasOpenGesture() ? 0 : 1;
                    control->wheel (0.0f, (float) (rng() % 5) * 0.1f - 0.2f, rng() % 2 == 0, shift);
                    break;
                case 7: control->timerCallback(); break;
                default:
                    if (rng() % 2 == 0)
                        host.learnMode = ! host.learnMode;
                    else
                        control = make (specs[(size_t) (&control - controls.data())]); // destroyed mid-gesture
                    break;
            }

            ASSERT_TRUE (gestures.faults.isEmpty()) << "trial " << trial << " step " << step << ": "
                                                    << gestures.faults.joinIntoString ("; ");
        }

        controls.clear();
        EXPECT_EQ (gestures.openCount(), 0) << "trial " << trial;
        EXPECT_EQ (gestures.begins, gestures.ends) << "trial " << trial;
        EXPECT_LE (UndoHistory::TestAccess::stacks (processor.getUndoHistory()).undoStack.size() - undoBefore, (size_t) actions) << "trial " << trial;
        processor.getUndoHistory().clear();
    }
}

TEST_F (FaceControlTest, WheelRunIsOneGestureAndGivesWayToADrag)
{
    auto knob = make (controlOf (ControlSpec::knob, "k", "gain"));
    GestureRecorder gestures (processor);

    for (int i = 0; i < 3; ++i)
        knob->wheel (0.0f, 0.1f, false, false);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_TRUE (knob->isTimerRunning());
    knob->timerCallback();
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_FALSE (knob->isTimerRunning());

    // A drag begun while the wheel gesture is open ends it first; turns during
    // the drag belong to the drag, and the drag carries on from them.
    knob->wheel (0.0f, 0.1f, false, false);
    knob->pressAt ({ 0, 0 }, false, false);
    EXPECT_EQ (gestures.begins, 3);
    EXPECT_EQ (gestures.ends, 2);
    const float before = value ("gain");
    knob->wheel (0.0f, 0.5f, false, false);
    EXPECT_NEAR (value ("gain"), before + 0.06f, 1e-5f);
    EXPECT_FALSE (knob->isTimerRunning());
    knob->dragTo ({ 0, -5 }, false);
    EXPECT_NEAR (value ("gain"), before + 0.06f + 5.0f / 500.0f, 1e-5f);
    EXPECT_EQ (gestures.begins, 3);
    knob->release();
    EXPECT_EQ (gestures.ends, 3);

    // The editor's call ends an open wheel run; destruction ends an open drag.
    std::vector<std::unique_ptr<FaceControl>> strip;
    strip.push_back (std::move (knob));
    strip.push_back (make (controlOf (ControlSpec::knob, "l", "level")));
    for (auto& c : strip)
        c->wheel (0.0f, 0.1f, false, false);
    endWheelGestures (strip);
    EXPECT_EQ (gestures.ends, 5);
    strip[0]->pressAt ({ 0, 0 }, false, false);
    strip.clear();
    EXPECT_EQ (gestures.begins, gestures.ends);
    EXPECT_TRUE (gestures.faults.isEmpty()) << gestures.faults.joinIntoString ("; ");
}

//==============================================================================
// Painting without images: the advanced strip's looks and the vector fallbacks.

TEST_F (FaceControlTest, StripKnobArcStaysInsideItsSquare)
{
    // The display pane's knob: r = 15 in a 30 x 30 square at pixelScale 1.
    auto c = controlOf (ControlSpec::knob, "advanced.gain", "gain");
    c.cx = c.cy = c.r = 15.0f;
    auto knob = make (c);
    knob->setBounds (0, 0, 30, 30);
    knob->setStripStyle (true);
    set ("gain", 0.8f);

    // Painted with a margin of 10 around it: nothing may land in the margin.
    const auto image = quarnel::test::renderDrawing (50, 50, 1.0f, [&] (juce::Graphics& g) {
        g.setOrigin (10, 10);
        knob->paint (g);
    });
    quarnel::test::saveRender (image, "strip-knob");

    int outside = 0, accent = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
        {
            const auto px = image.getPixelAt (x, y);
            const bool inside = x >= 10 && x < 40 && y >= 10 && y < 40;
            outside += ! inside && px.getAlpha() > 0 ? 1 : 0;
            accent += inside && px.getRed() > 200 && px.getGreen() > 140 && px.getBlue() < 120 ? 1 : 0;
        }

    EXPECT_EQ (outside, 0);
    EXPECT_GT (accent, 20); // the value arc is there
}

TEST_F (FaceControlTest, VectorLooksRender)
{
    std::vector<std::unique_ptr<FaceControl>> controls;
    auto add = [&] (ControlSpec spec, juce::Rectangle<int> bounds, FaceControl::KeyMode keyMode = FaceControl::KeyMode::none) {
        auto control = make (spec);
        control->setBounds (bounds);
        control->setKeyMode (keyMode);
        control->setKeyCaption (keyMode == FaceControl::KeyMode::onOff ? "ON" : "");
        control->setStripStyle (keyMode != FaceControl::KeyMode::none);
        controls.push_back (std::move (control));
    };

    add (controlOf (ControlSpec::knob, "k", "gain"), { 10, 10, 40, 40 });
    auto sel = controlOf (ControlSpec::selector, "s", "five");
    sel.minAngle = -90.0f;
    sel.maxAngle = 90.0f;
    add (sel, { 60, 10, 40, 40 });
    add (controlOf (ControlSpec::lever, "l", "on"), { 110, 10, 40, 40 });
    add (controlOf (ControlSpec::toggle, "t", "alt"), { 160, 10, 40, 40 });
    auto lamp = controlOf (ControlSpec::lamp, "p", "bypass");
    lamp.invert = true;
    add (lamp, { 210, 20, 20, 20 });
    auto vu = controlOf (ControlSpec::vu, "vu", "");
    vu.source = "out";
    vu.x = 30.0f;
    vu.y = 30.0f;
    vu.w = 120.0f;
    vu.h = 80.0f;
    vu.pivotX = 90.0f;
    vu.pivotY = 106.0f;
    vu.needle = 73.0f;
    vu.minAngle = -48.0f;
    vu.maxAngle = 48.0f;
    add (vu, { 240, 5, 120, 80 });
    add (controlOf (ControlSpec::lever, "key", "on"), { 10, 90, 52, 18 }, FaceControl::KeyMode::onOff);
    auto seg = controlOf (ControlSpec::lever, "seg", "mode");
    seg.labels = { "SOFT", "MED", "HARD" };
    add (seg, { 70, 90, 72, 18 }, FaceControl::KeyMode::segments);

    set ("gain", 0.7f);
    set ("five", 0.75f);
    const float ms = std::pow (10.0f, -18.0f / 10.0f);
    const std::vector<MeterFrame> frames { frameOf (0, 0, 0, ms, 0, 1470) };
    for (int i = 0; i < 60; ++i)
        controls[5]->feed (feedOf (frames));
    EXPECT_NEAR (controls[5]->getDeflection(), 0.685714f, 1e-3f);

    const auto image = quarnel::test::renderDrawing (370, 120, 2.0f, [&] (juce::Graphics& g) {
        g.fillAll (lookAndFeel.theme.panel);
        for (auto& c : controls)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (c->getPosition());
            c->paint (g);
        }
    });
    quarnel::test::saveRender (image, "vector-controls");

    // The lamp is lit (not bypassed); the two-state key shows its accent dot.
    const auto lampCentre = image.getPixelAt (2 * 220, 2 * 30);
    EXPECT_GT (lampCentre.getRed(), 200);
    const auto dot = image.getPixelAt (2 * (10 + 10), 2 * 99);
    EXPECT_GT (dot.getRed(), 180);
}

TEST_F (FaceControlTest, StripFramePicksClampAndFollowTheAngle)
{
    // Four 10 x 10 frames stacked: red, green, blue, white.
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::white };
    juce::Image strip (juce::Image::ARGB, 10, 40, true, juce::SoftwareImageType());
    for (int i = 0; i < 4; ++i)
        strip.clear ({ 0, 10 * i, 10, 10 }, colours[i]);

    juce::StringArray asked;
    const FaceControl::ImageLoader loader = [&] (const juce::String& name) { asked.add (name); return strip; };

    auto spec = controlOf (ControlSpec::knob, "k", "gain");
    spec.strip.image = "strips/test.png";
    spec.strip.count = 4;
    spec.strip.frameSize = { 10.0f, 10.0f };
    spec.strip.drawWidth = spec.strip.drawHeight = 20.0f;
    spec.strip.centreInFrame = { 5.0f, 5.0f };
    spec.strip.angleFirst = -90.0f;
    spec.strip.angleLast = 90.0f;

    const auto shown = [&] (FaceControl& c) {
        c.setBounds (0, 0, 20, 20);
        return quarnel::test::renderComponent (c).getPixelAt (10, 10);
    };

    FaceControl knob (processor, host, lookAndFeel, spec, true, loader);
    EXPECT_EQ (asked, juce::StringArray { "test.png" });

    struct Case
    {
        float gain;
        int frame;
    };
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.1f, 0 }, Case { 0.5f, 2 }, Case { 0.6f, 2 }, Case { 0.9f, 3 }, Case { 1.0f, 3 } })
    {
        set ("gain", c.gain);
        const int frame = knob.stripFrame();
        EXPECT_EQ (juce::jlimit (0, 3, frame), c.frame) << c.gain;
        EXPECT_EQ (shown (knob), colours[c.frame]) << c.gain;
    }

    set ("gain", 0.0f);
    EXPECT_LT (knob.stripFrame(), 0); // below the first frame's angle: drawn as the first

    // First and last angles equal: frames by position alone.
    spec.strip.angleLast = spec.strip.angleFirst;
    FaceControl byPosition (processor, host, lookAndFeel, spec, true, loader);
    set ("gain", 0.7f);
    EXPECT_EQ (byPosition.stripFrame(), 2);
    EXPECT_EQ (shown (byPosition), colours[2]);

    // A lamp shows frame 1 lit and 0 dark; a lever frame by position.
    auto lampSpec = spec;
    lampSpec.type = ControlSpec::lamp;
    lampSpec.param = {};
    lampSpec.source = "power";
    lampSpec.strip.position = { 40.0f, 40.0f };
    FaceControl lamp (processor, host, lookAndFeel, lampSpec, true, loader);
    bypass (false);
    EXPECT_EQ (shown (lamp), colours[1]);
    bypass (true);
    EXPECT_EQ (shown (lamp), colours[0]);
    bypass (false);
}

TEST_F (FaceControlTest, OlderDialectFilmstripAndCapKnobs)
{
    // A filmstrip of four 10 x 10 frames side by side, its count taken from the image.
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::white };
    juce::Image film (juce::Image::ARGB, 40, 10, true, juce::SoftwareImageType());
    for (int i = 0; i < 4; ++i)
        film.clear ({ 10 * i, 0, 10, 10 }, colours[i]);

    // A cap: a white square with a red mark at its top edge.
    juce::Image cap (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    cap.clear (cap.getBounds(), juce::Colours::white);
    cap.clear ({ 8, 0, 4, 4 }, juce::Colours::red);

    const FaceControl::ImageLoader loader = [&] (const juce::String& name) { return name == "film.png" ? film : name == "cap.png" ? cap
                                                                                                                                  : juce::Image(); };

    auto filmSpec = controlOf (ControlSpec::knob, "f", "gain");
    filmSpec.filmstrip = "film.png";
    FaceControl filmKnob (processor, host, lookAndFeel, filmSpec, false, loader);
    filmKnob.setBounds (0, 0, 20, 20);

    for (const auto& [gain, frame] : { std::pair { 0.0f, 0 }, std::pair { 0.4f, 1 }, std::pair { 0.7f, 2 }, std::pair { 1.0f, 3 } })
    {
        set ("gain", gain);
        EXPECT_EQ (quarnel::test::renderComponent (filmKnob).getPixelAt (10, 10), colours[frame]) << gain;
    }

    // The cap turns with the pointer angle about the control's centre.
    auto capSpec = controlOf (ControlSpec::knob, "c", "gain");
    capSpec.cap = "cap.png";
    capSpec.cx = capSpec.cy = capSpec.r = 20.0f;
    FaceControl capKnob (processor, host, lookAndFeel, capSpec, false, loader);
    capKnob.setBounds (0, 0, 40, 40);
    capKnob.setPixelScale (1.0f);

    set ("gain", 0.5f); // 0 degrees: the mark at the top
    auto image = quarnel::test::renderComponent (capKnob);
    EXPECT_GT (image.getPixelAt (20, 3).getRed(), 200);
    EXPECT_LT (image.getPixelAt (20, 3).getGreen(), 120);

    set ("gain", 5.0f / 6.0f); // +90 degrees: the mark on the right
    image = quarnel::test::renderComponent (capKnob);
    EXPECT_LT (image.getPixelAt (36, 20).getGreen(), 120);
    EXPECT_GT (image.getPixelAt (20, 3).getGreen(), 200);
}
