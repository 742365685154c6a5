#include "tests/resources/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::Rectangle<float> rectOf (const juce::var& a)
{
    return { (float) a[0], (float) a[1], (float) a[2], (float) a[3] };
}

juce::Point<float> pointOf (const juce::var& a)
{
    return { (float) a[0], (float) a[1] };
}

struct KnobCase
{
    const char* id;
    const char* param;
    const char* label;
    float cx;
    int scaleSize;
    const char* firstLabel;
    float firstValue;
    const char* lastLabel;
    float lastValue;
};

// The one-to-nineteen scale of the amount knobs: value v at -135 + 15 (v - 1) degrees.
void expectAmountScale (const juce::var& scale)
{
    ASSERT_EQ (scale.size(), 19);
    for (int i = 0; i < 19; ++i)
    {
        EXPECT_EQ ((int) scale[i]["value"], i + 1);
        EXPECT_EQ (scale[i]["label"].toString(), juce::String (i + 1));
        EXPECT_FLOAT_EQ ((float) scale[i]["angle"], -135.0f + 15.0f * (float) i);
    }
}

void expectEvenSteps (const juce::var& scale, const std::vector<float>& values)
{
    ASSERT_EQ (scale.size(), (int) values.size());
    for (int i = 0; i < scale.size(); ++i)
    {
        EXPECT_FLOAT_EQ ((float) scale[i]["value"], values[(size_t) i]) << i;
        EXPECT_FLOAT_EQ ((float) scale[i]["angle"], -135.0f + 13.5f * (float) i) << i;
    }
}
} // namespace

TEST (ControlsDescription, DescribesThePanelArtZonesBadgesAndKnobStrip)
{
    const auto json = quarnel::test::controlsJson();
    ASSERT_TRUE (json.isObject());
    EXPECT_EQ (json["format"].toString(), "qn.hw.controls/1");
    EXPECT_EQ ((int) json["image"]["width"], 3200);
    EXPECT_EQ ((int) json["image"]["height"], 295);
    EXPECT_EQ (json["image"]["scale"].toString(), "2x");
    EXPECT_EQ (json["image"]["files"]["background"].toString(), "art_bg.png");
    EXPECT_FLOAT_EQ ((float) json["panel_mm"][0], 482.6f);
    EXPECT_FLOAT_EQ ((float) json["panel_mm"][1], 44.45f);

    const auto& zones = json["brand_zones"];
    ASSERT_EQ (zones.size(), 3);
    EXPECT_EQ (zones[0]["id"].toString(), "nameblock");
    EXPECT_EQ (rectOf (zones[0]["rect"]), juce::Rectangle<float> (9.9f, 86.2f, 235.4f, 126.0f));
    EXPECT_EQ (zones[1]["id"].toString(), "logo");
    EXPECT_EQ (rectOf (zones[1]["rect"]), juce::Rectangle<float> (3023.6f, 94.2f, 153.8f, 102.1f));
    EXPECT_EQ (zones[2]["id"].toString(), "model");
    EXPECT_EQ (rectOf (zones[2]["rect"]), juce::Rectangle<float> (2877.7f, 238.7f, 106.1f, 43.1f));
    EXPECT_TRUE (zones[2]["was"].toString().containsIgnoreCase ("model number"));

    const auto& badges = json["badges"];
    ASSERT_EQ (badges.size(), 2);
    EXPECT_EQ (badges[0]["id"].toString(), "nameblock");
    EXPECT_EQ (badges[0]["kind"].toString(), "name");
    EXPECT_EQ (badges[0]["align"].toString(), "left");
    EXPECT_EQ (badges[0]["tagline"].toString(), "true");
    EXPECT_FLOAT_EQ ((float) badges[0]["name_frac"], 0.3f);
    EXPECT_EQ (badges[0]["tagline_text"].toString(), "Stereo Enhancer");
    EXPECT_EQ (badges[0]["ink"].toString(), "#222326");
    EXPECT_EQ (badges[0]["font"].toString(), "Roboto Condensed");
    EXPECT_EQ (rectOf (badges[0]["rect"]), rectOf (zones[0]["rect"]));
    EXPECT_EQ (badges[1]["id"].toString(), "logo");
    EXPECT_EQ (badges[1]["kind"].toString(), "emblem");
    EXPECT_EQ (badges[1]["align"].toString(), "center");
    EXPECT_EQ (badges[1]["ink"].toString(), "#222326");
    EXPECT_EQ (badges[1]["font"].toString(), "Roboto Condensed");
    EXPECT_EQ (rectOf (badges[1]["rect"]), rectOf (zones[1]["rect"]));

    const auto& strip = json["strips"]["knob"];
    EXPECT_EQ (strip["image"].toString(), "strips/knob.png");
    EXPECT_EQ ((int) strip["count"], 64);
    EXPECT_EQ (pointOf (strip["frame_size"]), juce::Point<float> (119.0f, 119.0f));
    EXPECT_FLOAT_EQ (rectOf (strip["rect"]).getWidth(), 159.0f);
    EXPECT_FLOAT_EQ (rectOf (strip["rect"]).getHeight(), 159.0f);
    EXPECT_EQ (pointOf (strip["centre_in_frame"]), juce::Point<float> (48.54f, 48.34f));
    EXPECT_EQ ((int) strip["angle_first"], -135);
    EXPECT_EQ ((int) strip["angle_last"], 135);
}

TEST (ControlsDescription, HoldsTheTwelveControlsInOrder)
{
    const auto json = quarnel::test::controlsJson();
    const auto& controls = json["controls"];
    ASSERT_TRUE (controls.isArray());
    ASSERT_EQ (controls.size(), 12);

    const char* ids[] = { "drive", "bass_sound", "bass_comp", "mid_hi_tune", "process", "lc_eq",
                          "intensity", "stereo_expander", "led_clip", "led_gr", "active", "power" };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (controls[i]["id"].toString(), ids[i]);

    const KnobCase knobs[] = {
        { "drive", "drive", "DRIVE (dB)", 358.7f, 21, "-20", -20.0f, "5.5", 5.5f },
        { "bass_sound", "bassSound", "BASS SOUND", 633.2f, 3, "SOFT", -10.0f, "TIGHT", 10.0f },
        { "bass_comp", "bassComp", "BASS COMPRESSION", 898.5f, 19, "1", 1.0f, "19", 19.0f },
        { "mid_hi_tune", "midHiTune", "MID-HI TUNE (kHz)", 1164.4f, 21, "22", 22.0f, "1.1", 1.1f },
        { "process", "processAmount", "PROCESS", 1430.3f, 19, "1", 1.0f, "19", 19.0f },
        { "lc_eq", "lcEq", "LC - EQ", 1696.1f, 19, "1", 1.0f, "19", 19.0f },
        { "intensity", "intensity", "INTENSITY", 1963.4f, 19, "1", 1.0f, "19", 19.0f },
        { "stereo_expander", "stereoExpander", "STEREO EXPANDER", 2230.6f, 19, "1", 1.0f, "19", 19.0f },
    };
    for (int i = 0; i < 8; ++i)
    {
        const auto& k = knobs[i];
        const auto& c = controls[i];
        SCOPED_TRACE (k.id);
        EXPECT_EQ (c["type"].toString(), "knob");
        EXPECT_EQ (c["param"].toString(), k.param);
        EXPECT_EQ (c["label"].toString(), k.label);
        EXPECT_EQ (pointOf (c["centre"]), juce::Point<float> (k.cx, 160.5f));
        EXPECT_FLOAT_EQ ((float) c["radius"], 56.4f);
        EXPECT_EQ (c["strip_kind"].toString(), "knob");
        EXPECT_EQ ((int) c["angle_min"], -135);
        EXPECT_EQ ((int) c["angle_max"], 135);
        ASSERT_TRUE (c.hasProperty ("angle_default"));
        EXPECT_EQ ((int) c["angle_default"], 0);

        const auto& scale = c["scale"];
        ASSERT_EQ (scale.size(), k.scaleSize);
        EXPECT_EQ (scale[0]["label"].toString(), k.firstLabel);
        EXPECT_FLOAT_EQ ((float) scale[0]["value"], k.firstValue);
        EXPECT_EQ ((int) scale[0]["angle"], -135);
        EXPECT_EQ (scale[k.scaleSize - 1]["label"].toString(), k.lastLabel);
        EXPECT_FLOAT_EQ ((float) scale[k.scaleSize - 1]["value"], k.lastValue);
        EXPECT_EQ ((int) scale[k.scaleSize - 1]["angle"], 135);
        if (k.scaleSize == 19)
            expectAmountScale (scale);
    }

    expectEvenSteps (controls[0]["scale"], { -20, -18, -13, -10, -8.1f, -6.2f, -4.7f, -3.3f, -2.0f, -1.0f, 0,
                                             0.8f, 1.6f, 2.3f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f, 5.3f, 5.5f });
    expectEvenSteps (controls[3]["scale"], { 22, 17, 14, 11, 8.5f, 7.0f, 6.0f, 5.0f, 4.0f, 3.3f, 2.8f,
                                             2.4f, 2.2f, 2.0f, 1.8f, 1.6f, 1.5f, 1.4f, 1.3f, 1.2f, 1.1f });
    EXPECT_EQ ((int) controls[1]["scale"][1]["value"], 0);
    EXPECT_EQ ((int) controls[1]["scale"][1]["angle"], 0);
}

TEST (ControlsDescription, LampsAndSwitchCarryTheirFramesAndColours)
{
    const auto json = quarnel::test::controlsJson();
    const auto& controls = json["controls"];
    ASSERT_EQ (controls.size(), 12);

    struct LampCase
    {
        int index;
        const char* id;
        const char* param;
        const char* label;
        juce::Point<float> centre;
        float radius;
        const char* colour;
        const char* image;
        juce::Point<float> frameSize;
        juce::Rectangle<float> drawn;
    };
    const LampCase lamps[] = {
        { 8, "led_clip", "out:-0.1", "CLIP", { 467.7f, 111.9f }, 8.6f, "#E8322A", "states/led_clip.png", { 26, 27 }, { 450, 94, 35, 36 } },
        { 9, "led_gr", "param:bassComp", "GAIN REDUCT.", { 997.7f, 116.1f }, 8.6f, "#7FB4FF", "states/led_gr.png", { 26, 27 }, { 980, 98, 35, 36 } },
        { 11, "power", "power", "POWER", { 2930.8f, 149.5f }, 39.8f, "#FE5F41", "states/power.png", { 82, 110 }, { 2876, 76, 110, 147 } },
    };
    for (const auto& l : lamps)
    {
        const auto& c = controls[l.index];
        SCOPED_TRACE (l.id);
        EXPECT_EQ (c["id"].toString(), l.id);
        EXPECT_EQ (c["type"].toString(), "lamp");
        EXPECT_EQ (c["param"].toString(), l.param);
        EXPECT_EQ (c["label"].toString(), l.label);
        EXPECT_EQ (pointOf (c["centre"]), l.centre);
        EXPECT_FLOAT_EQ ((float) c["radius"], l.radius);
        EXPECT_EQ (c["colour"].toString(), l.colour);
        EXPECT_FALSE (c.hasProperty ("bounds"));
        const auto& f = c["frames"];
        EXPECT_EQ (f["image"].toString(), l.image);
        EXPECT_EQ ((int) f["count"], 2);
        EXPECT_EQ (pointOf (f["frame_size"]), l.frameSize);
        EXPECT_EQ (rectOf (f["rect"]), l.drawn);
    }

    const auto& active = controls[10];
    EXPECT_EQ (active["type"].toString(), "switch");
    EXPECT_EQ (active["mech"].toString(), "custom");
    EXPECT_EQ (active["param"].toString(), "active");
    EXPECT_EQ (active["label"].toString(), "ACTIVE");
    EXPECT_EQ (pointOf (active["centre"]), juce::Point<float> (2797.5f, 212.2f));
    EXPECT_EQ (rectOf (active["bounds"]), juce::Rectangle<float> (2765.0f, 179.0f, 65.0f, 66.3f));
    EXPECT_FALSE (active.hasProperty ("radius")) << "the radius comes from the bounds";
    EXPECT_FALSE (active.hasProperty ("angles"));
    ASSERT_EQ (active["states"].size(), 2);
    EXPECT_EQ (active["states"][0].toString(), "off");
    EXPECT_EQ (active["states"][1].toString(), "on");
    EXPECT_EQ ((int) active["default"], 1);
    EXPECT_EQ (active["frames"]["image"].toString(), "states/active.png");
    EXPECT_EQ ((int) active["frames"]["count"], 2);
    EXPECT_EQ (pointOf (active["frames"]["frame_size"]), juce::Point<float> (50.0f, 50.0f));
    EXPECT_EQ (rectOf (active["frames"]["rect"]), juce::Rectangle<float> (2765.0f, 179.0f, 66.0f, 67.0f));
}

TEST (ThemeDescription, SetsTheAccentAndFirstTraceOnly)
{
    const auto theme = juce::JSON::parse (quarnel::hw::resourceText (quarnel::test::lustrelPack(), "theme.json"));
    ASSERT_TRUE (theme.isObject());
    auto* colours = theme["colours"].getDynamicObject();
    ASSERT_NE (colours, nullptr);
    EXPECT_EQ (colours->getProperties().size(), 2);
    EXPECT_EQ (theme["colours"]["accent"].toString(), "#FE6F55");
    EXPECT_EQ (theme["colours"]["traceA"].toString(), "#FE6F55");
    EXPECT_TRUE (theme["note"].isString());
    EXPECT_EQ (theme.getDynamicObject()->getProperties().size(), 2) << "only the note and the colours";
}
