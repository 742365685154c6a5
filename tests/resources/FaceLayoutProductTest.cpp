// The product's controls description as the editor reads it, and its agreement
// with the art generator's own reader of the same file.
#include "client/hw/face/HwFace.h"
#include "tools/artgen/ArtLayout.h"
#include "unit/LustrelUnit.h"

#include <gtest/gtest.h>

#include <algorithm>

using quarnel::hw::ControlSpec;
using quarnel::hw::FaceLayout;

namespace
{
FaceLayout productLayout()
{
    return FaceLayout::forUnit (lustrel::makeUnit());
}

struct Expected
{
    const char* id;
    int type;
    const char* param;
    const char* source;
    bool invert;
    float cx, cy, r;
};
} // namespace

TEST (ProductFaceLayout, ReadsWithoutProblemsIntoTheTwelveBoundControls)
{
    const auto layout = productLayout();
    EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    EXPECT_EQ (layout.version, 1);
    EXPECT_EQ (layout.format, "qn.hw.controls/1");
    EXPECT_EQ (layout.artFile, "art_bg.png");
    EXPECT_EQ (layout.artWidth, 3200.0f);
    EXPECT_EQ (layout.artHeight, 295.0f);
    EXPECT_EQ (layout.artScale, 2.0f);
    EXPECT_FLOAT_EQ (layout.panelMm.x, 482.6f);
    EXPECT_FLOAT_EQ (layout.panelMm.y, 44.45f);
    ASSERT_EQ (layout.zones.size(), 3u);
    EXPECT_EQ (layout.zones[2].id, "model");
    ASSERT_EQ (layout.badges.size(), 2u);
    EXPECT_EQ (layout.badges[0].tagline, "true");
    EXPECT_FLOAT_EQ (layout.badges[0].nameFrac, 0.3f);
    EXPECT_EQ (layout.badges[0].taglineText, "Stereo Enhancer");
    EXPECT_EQ (layout.badges[1].kind, "emblem");
    EXPECT_EQ (layout.badges[1].ink.getARGB(), 0xff222326u);

    const Expected expected[] = {
        { "drive", ControlSpec::knob, "drive", "", false, 358.7f, 160.5f, 56.4f },
        { "bass_sound", ControlSpec::knob, "bassSound", "", false, 633.2f, 160.5f, 56.4f },
        { "bass_comp", ControlSpec::knob, "bassComp", "", false, 898.5f, 160.5f, 56.4f },
        { "mid_hi_tune", ControlSpec::knob, "midHiTune", "", false, 1164.4f, 160.5f, 56.4f },
        { "process", ControlSpec::knob, "processAmount", "", false, 1430.3f, 160.5f, 56.4f },
        { "lc_eq", ControlSpec::knob, "lcEq", "", false, 1696.1f, 160.5f, 56.4f },
        { "intensity", ControlSpec::knob, "intensity", "", false, 1963.4f, 160.5f, 56.4f },
        { "stereo_expander", ControlSpec::knob, "stereoExpander", "", false, 2230.6f, 160.5f, 56.4f },
        { "led_clip", ControlSpec::lamp, "", "out:-0.1", false, 467.7f, 111.9f, 8.6f },
        { "led_gr", ControlSpec::lamp, "", "param:bassComp", false, 997.7f, 116.1f, 8.6f },
        { "active", ControlSpec::lever, "active", "", false, 2797.5f, 212.2f, 33.15f },
        { "power", ControlSpec::lamp, "bypass", "power", true, 2930.8f, 149.5f, 39.8f },
    };
    ASSERT_EQ (layout.controls.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& e = expected[i];
        const auto& c = layout.controls[i];
        SCOPED_TRACE (e.id);
        EXPECT_EQ (c.id, e.id);
        EXPECT_EQ (c.type, e.type);
        EXPECT_EQ (c.param, e.param);
        EXPECT_EQ (c.source, e.source);
        EXPECT_EQ (c.invert, e.invert);
        EXPECT_FLOAT_EQ (c.cx, e.cx);
        EXPECT_FLOAT_EQ (c.cy, e.cy);
        EXPECT_FLOAT_EQ (c.r, e.r);
        EXPECT_FALSE (c.unbound);
        EXPECT_TRUE (c.strip.usable());
        EXPECT_LT (c.onValue, 0.0f);
        EXPECT_TRUE (c.altParam.isEmpty());
        EXPECT_EQ (c.bitMask, 0);
        if (c.type == ControlSpec::knob)
        {
            EXPECT_EQ (c.strip.image, "strips/knob.png");
            EXPECT_EQ (c.strip.count, 64);
            EXPECT_TRUE (c.hasAngleDefault);
            EXPECT_EQ (c.angleDefault, 0.0f);
            EXPECT_EQ (c.minAngle, -135.0f);
            EXPECT_EQ (c.maxAngle, 135.0f);
            EXPECT_EQ (c.labels.size(), 2);
            ASSERT_GE (c.legend.size(), 3u);
            EXPECT_TRUE (std::is_sorted (c.legend.begin(), c.legend.end()));
            EXPECT_FLOAT_EQ (c.legend.front().second, juce::String (e.id) == "mid_hi_tune" ? 135.0f : -135.0f);
            EXPECT_TRUE (c.bounds.isEmpty());
        }
    }

    const auto* tune = layout.find ("mid_hi_tune");
    ASSERT_NE (tune, nullptr);
    EXPECT_EQ (tune->labels, juce::StringArray ({ "22", "1.1" }));
    EXPECT_FLOAT_EQ (tune->legend.front().first, 1.1f);
    EXPECT_FLOAT_EQ (tune->legend.back().first, 22.0f);
    EXPECT_FLOAT_EQ (tune->legend.back().second, -135.0f);
    EXPECT_EQ (layout.find ("drive")->legend.size(), 21u);
    EXPECT_EQ (layout.find ("bass_sound")->labels, juce::StringArray ({ "SOFT", "TIGHT" }));
    EXPECT_EQ (layout.find ("bass_comp")->legend.size(), 19u);

    const auto* active = layout.find ("active");
    EXPECT_EQ (active->positions, 2);
    EXPECT_EQ (active->angles, (std::vector<float> { 0.0f, 180.0f }));
    EXPECT_EQ (active->defaultIndex, 1);
    EXPECT_EQ (active->labels, juce::StringArray ({ "off", "on" }));
    EXPECT_EQ (active->artArea(), juce::Rectangle<float> (2765, 179, 66, 67));

    const auto* power = layout.find ("power");
    EXPECT_EQ (power->colour.getARGB(), 0xfffe5f41u);
    EXPECT_EQ (power->artArea(), juce::Rectangle<float> (2876, 76, 110, 147));
    EXPECT_EQ (layout.find ("led_clip")->colour.getARGB(), 0xffe8322au);
}

TEST (ProductFaceLayout, AgreesWithTheArtGeneratorOnEveryControl)
{
    const auto spec = lustrel::makeUnit();
    const auto face = FaceLayout::forUnit (spec);
    const auto art = quarnel::artgen::ArtLayout::parse (spec.face.controlsJson);
    ASSERT_TRUE (art.problems.isEmpty()) << art.problems.joinIntoString ("\n");
    ASSERT_TRUE (face.problems.isEmpty()) << face.problems.joinIntoString ("\n");

    EXPECT_EQ ((float) art.width, face.artWidth);
    EXPECT_EQ ((float) art.height, face.artHeight);
    EXPECT_EQ (art.backgroundFile, face.artFile);
    ASSERT_EQ (art.zones.size(), face.zones.size());
    for (size_t i = 0; i < art.zones.size(); ++i)
    {
        EXPECT_EQ (art.zones[i].id, face.zones[i].id);
        EXPECT_EQ (art.zones[i].rect, face.zones[i].rect);
    }

    const auto fileOf = [] (const juce::String& path) { return path.fromLastOccurrenceOf ("/", false, false); };
    const auto expectSameFrames = [&] (const quarnel::artgen::ArtLayout::Frames& f, const quarnel::hw::StripSpec& s) {
        EXPECT_EQ (f.file, fileOf (s.image));
        EXPECT_EQ (f.count, s.count);
        EXPECT_EQ ((float) f.frameSize.x, s.frameSize.x);
        EXPECT_EQ ((float) f.frameSize.y, s.frameSize.y);
        EXPECT_EQ (f.drawn, juce::Rectangle<float> (s.position.x, s.position.y, s.drawWidth, s.drawHeight));
    };

    size_t knobs = 0, lamps = 0, switches = 0;
    for (const auto& c : face.controls)
    {
        SCOPED_TRACE (c.id);
        const juce::Point<float> centre (c.cx, c.cy);
        if (c.type == ControlSpec::knob)
        {
            ASSERT_LT (knobs, art.knobs.size());
            const auto& k = art.knobs[knobs++];
            EXPECT_EQ (k.id, c.id);
            EXPECT_EQ (k.label, c.label);
            EXPECT_EQ (k.centre, centre);
            EXPECT_EQ (k.radius, c.r);
            const auto& ks = art.knobStrip;
            EXPECT_EQ (ks.file, fileOf (c.strip.image));
            EXPECT_EQ (ks.count, c.strip.count);
            EXPECT_EQ ((float) ks.frameSize.x, c.strip.frameSize.x);
            EXPECT_EQ ((float) ks.frameSize.y, c.strip.frameSize.y);
            EXPECT_EQ (ks.drawWidth, c.strip.drawWidth);
            EXPECT_EQ (ks.centreInFrame, c.strip.centreInFrame);
            EXPECT_EQ (ks.angleFirst, c.strip.angleFirst);
            EXPECT_EQ (ks.angleLast, c.strip.angleLast);
            // The printed scale and the pointer's legend name the same angles.
            ASSERT_EQ (k.scale.size(), c.legend.size());
            for (const auto& m : k.scale)
                EXPECT_NE (std::find (c.legend.begin(), c.legend.end(), std::make_pair (m.value, m.angle)), c.legend.end())
                    << m.label;
        }
        else if (c.type == ControlSpec::lamp)
        {
            ASSERT_LT (lamps, art.lamps.size());
            const auto& l = art.lamps[lamps++];
            EXPECT_EQ (l.id, c.id);
            EXPECT_EQ (l.centre, centre);
            EXPECT_EQ (l.radius, c.r);
            EXPECT_EQ (l.colour, c.colour);
            expectSameFrames (l.frames, c.strip);
        }
        else
        {
            ASSERT_LT (switches, art.switches.size());
            const auto& s = art.switches[switches++];
            EXPECT_EQ (s.id, c.id);
            EXPECT_EQ (s.centre, centre);
            EXPECT_EQ (s.bounds, c.bounds);
            expectSameFrames (s.frames, c.strip);
        }
    }
    EXPECT_EQ (knobs, art.knobs.size());
    EXPECT_EQ (lamps, art.lamps.size());
    EXPECT_EQ (switches, art.switches.size());
}
