#include "client/hw/face/HwFace.h"
#include "client/hw/HwIds.h"

#include <gtest/gtest.h>

using namespace quarnel::hw;

namespace
{
using Bindings = std::map<juce::String, FaceSpec::Binding>;

const juce::StringArray params { "gain", "mode", "bypass" };

// A current-dialect file of 1000 x 200 art pixels holding the given controls.
juce::String current (const juce::String& controls, const juce::String& extra = {})
{
    return R"({ "format": "qn.hw.controls/1", "image": { "width": 1000, "height": 200, "files": { "background": "bg.png" } },)"
           + extra + R"( "controls": [ )" + controls + " ] }";
}

FaceLayout read (const juce::String& text, const Bindings& bindings = {})
{
    return FaceLayout::parse (text, params, bindings);
}

FaceSpec::Binding bindTo (const juce::String& target)
{
    FaceSpec::Binding b;
    b.target = target;
    return b;
}

const juce::String knobA = R"({ "id": "a", "type": "knob", "param": "gain", "centre": [100, 100], "radius": 20 })";
} // namespace

TEST (FaceLayout, EveryReadingAndValidationRuleGivesItsProblemAndKeepsWhatItRead)
{
    struct Case
    {
        juce::String text;
        juce::StringArray problems;
        size_t controls; // controls kept
    };
    const Case cases[] = {
        { "", { "controls.json is not a JSON object: " }, 0 },
        { "[1, 2]", { "controls.json is not a JSON object: " }, 0 },
        { R"({ "format": "qn.hw.controls/2", "controls": [ { "id": "a", "type": "knob" } ] })",
          { "format is qn.hw.controls/2; this layer reads qn.hw.controls/1" },
          0 },
        { R"({ "format": "qn.hw.controls/1" })", { "no controls array", "art needs a width, a height and a scale" }, 0 },
        { R"({ "format": "qn.hw.controls/1", "image": { "width": 10, "height": 10 }, "controls": {} })",
          { "no controls array" },
          0 },
        { R"({ "version": 1, "art": { "width": 10, "height": 10 } })", { "no controls array" }, 0 },
        { R"({ "version": 2, "art": { "width": 10, "height": 10 }, "controls": [] })",
          { "version is 2; this layer reads version 1" },
          0 },
        { R"({ "version": 1, "art": { "width": 10, "height": 10, "scale": 0 }, "controls": [] })",
          { "art needs a width, a height and a scale" },
          0 },
        { current (R"({ "id": "s", "type": "slider", "param": "gain" }, )" + knobA),
          { "control \"s\": unknown type \"slider\"" },
          1 },
        { current (R"({ "type": "knob", "param": "gain", "centre": [50, 50], "radius": 5 })"), { "a control has no id" }, 1 },
        { current (knobA + ", " + knobA + ", " + knobA),
          { "control \"a\": id used twice", "control \"a\": id used twice" },
          3 },
        { current (R"({ "id": "k", "type": "knob", "param": "gain", "centre": [50, 50] })"), { "control \"k\": needs r > 0" }, 1 },
        { current (R"({ "id": "m", "type": "meter", "param": "gain", "bounds": [10, 10, 0, 50] })"),
          { "control \"m\": needs w and h > 0" },
          1 },
        { current (R"({ "id": "k", "type": "knob", "param": "gain", "centre": [990, 100], "radius": 20 })"),
          { "control \"k\": lies outside the art" },
          1 },
        { current (R"({ "id": "k", "type": "knob", "param": "volume", "centre": [50, 50], "radius": 5 })"),
          { "control \"k\": param \"volume\" is not a parameter of this unit (bind it in FaceSpec::bindings)" },
          1 },
        { current (R"({ "id": "s", "type": "switch", "param": "mode", "bounds": [10, 10, 20, 20], "angles": [0] })"), {}, 1 },
        { current (R"({ "id": "m", "type": "meter", "bounds": [10, 10, 50, 50] })"),
          { "control \"m\": a meter needs a source (bind it)" },
          1 },
        // The older dialect: no bindings, so an empty param is reported.
        { R"({ "version": 1, "art": { "width": 100, "height": 100 }, "controls": [
               { "id": "k", "type": "knob", "cx": 50, "cy": 50, "r": 10 },
               { "id": "l", "type": "lever", "param": "mode", "cx": 20, "cy": 20, "r": 5, "positions": 1 },
               { "id": "d", "type": "display", "param": "view:scope", "x": 1, "y": 1, "w": 10, "h": 10 } ] })",
          { "control \"k\": names no param", "control \"l\": a lever or selector needs two or more positions" },
          3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.toStdString());
        const auto layout = read (c.text);
        EXPECT_EQ (layout.problems.joinIntoString ("\n"), c.problems.joinIntoString ("\n"));
        EXPECT_EQ (layout.controls.size(), c.controls);
    }
}

TEST (FaceLayout, ProblemsKeepTheLayoutReadAroundThem)
{
    const auto layout = read (current (R"({ "id": "bad", "type": "dial" },
                                          { "id": "k", "type": "knob", "param": "volume", "centre": [50, 50], "radius": 5 },
                                          { "id": "m", "type": "meter", "param": "gain", "bounds": [10, 10, 50, 50] })",
                                       R"( "brand_zones": [ { "id": "z", "was": "a logo", "rect": [1, 2, 3, 4] } ],)"));
    ASSERT_EQ (layout.problems.size(), 2);
    ASSERT_EQ (layout.controls.size(), 2u);
    EXPECT_EQ (layout.controls[0].param, "volume");
    EXPECT_EQ (layout.controls[1].source, "gain");
    ASSERT_EQ (layout.zones.size(), 1u);
    EXPECT_EQ (layout.zones[0].was, "a logo");
    EXPECT_EQ (layout.zones[0].rect, juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_EQ (layout.artFile, "bg.png");
    EXPECT_EQ (layout.find ("m"), &layout.controls[1]);
    EXPECT_EQ (layout.find ("M"), nullptr);
}

TEST (FaceLayout, ArtImageScaleAndFileFallbacks)
{
    struct Case
    {
        const char* top;
        float scale;
        const char* file;
    };
    const Case cases[] = {
        { R"("image": { "width": 10, "height": 10, "scale": "0.5x" })", 1.0f, "art.png" },
        { R"("image": { "width": 10, "height": 10, "scale": "3x" }, "art": "other.png")", 3.0f, "other.png" },
        { R"("image": { "width": 10, "height": 10, "files": { "background": "bg.png" } }, "art": "other.png")", 2.0f, "bg.png" },
        { R"("image": { "width": 10, "height": 10, "scale": 1.5 })", 1.5f, "art.png" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.top);
        const auto layout = read (juce::String (R"({ "format": "qn.hw.controls/1", )") + c.top + R"(, "controls": [] })");
        EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
        EXPECT_EQ (layout.artScale, c.scale);
        EXPECT_EQ (layout.artFile, c.file);
        EXPECT_EQ (layout.version, 1);
    }
}

TEST (FaceLayout, KnobLegendsAreSortedAndNeedTwoEntries)
{
    const auto layout = read (current (R"(
        { "id": "one", "type": "knob", "param": "gain", "centre": [100, 100], "radius": 20,
          "scale": [ { "label": "0", "value": 0, "angle": -135 } ] },
        { "id": "novalues", "type": "knob", "param": "gain", "centre": [200, 100], "radius": 20,
          "scale": [ { "label": "lo", "angle": -135 }, { "label": "hi", "angle": 135 } ] },
        { "id": "down", "type": "knob", "param": "gain", "centre": [300, 100], "radius": 20, "angle_min": -150,
          "scale": [ { "label": "22", "value": 22, "angle": -135 }, { "label": "5", "value": 5, "angle": 0 },
                     { "label": "1.1", "value": 1.1, "angle": 135 } ] })"));
    EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    ASSERT_EQ (layout.controls.size(), 3u);

    EXPECT_TRUE (layout.controls[0].legend.empty());
    EXPECT_TRUE (layout.controls[0].labels.isEmpty());
    EXPECT_TRUE (layout.controls[1].legend.empty());
    EXPECT_EQ (layout.controls[1].labels, juce::StringArray ({ "lo", "hi" }));

    const auto& down = layout.controls[2];
    ASSERT_EQ (down.legend.size(), 3u);
    EXPECT_FLOAT_EQ (down.legend.front().first, 1.1f);
    EXPECT_FLOAT_EQ (down.legend.front().second, 135.0f);
    EXPECT_FLOAT_EQ (down.legend.back().first, 22.0f);
    EXPECT_EQ (down.labels, juce::StringArray ({ "22", "1.1" }));
    EXPECT_EQ (down.minAngle, -150.0f);
    EXPECT_EQ (down.maxAngle, 135.0f);
    EXPECT_FALSE (down.hasAngleDefault);
    EXPECT_EQ (down.artArea(), juce::Rectangle<float> (280, 80, 40, 40)) << "no strip: the square around the centre";
}

TEST (FaceLayout, MeterMarksSwitchStatesAndLampBindings)
{
    Bindings bindings;
    bindings["power"] = bindTo (bypassId);
    auto kept = bindTo (bypassId);
    kept.keepParam = true;
    bindings["power2"] = kept;
    auto view = bindTo ("view:pane");
    view.defaultIndex = 2;
    bindings["sel"] = view;

    const auto layout = read (current (R"(
        { "id": "vu", "type": "meter", "param": "out", "bounds": [10, 10, 100, 60], "pivot": [60, 70],
          "marks": [ { "label": "+3", "angle": 40 }, { "label": "50%", "angle": 0 }, { "label": " ", "angle": 1 },
                     { "label": "-3", "angle": -20 } ] },
        { "id": "vu1", "type": "meter", "param": "in", "bounds": [200, 10, 100, 60], "marks": [ { "label": "0" } ] },
        { "id": "three", "type": "switch", "param": "mode", "bounds": [400, 10, 20, 20], "states": ["a", "b", "c"] },
        { "id": "two", "type": "switch", "param": "mode", "bounds": [430, 10, 20, 20], "states": ["a", "b"], "default": 1.9 },
        { "id": "sel", "type": "switch", "mech": "rotate", "bounds": [460, 10, 20, 20], "states": ["a", "b"] },
        { "id": "power", "type": "lamp", "centre": [600, 50], "colour": "#FE5F41", "bounds": [580, 30, 40, 30] },
        { "id": "power2", "type": "lamp", "centre": [700, 50], "radius": 10 },
        { "id": "glow", "type": "lamp", "param": "power", "centre": [800, 50], "radius": 10 })"),
                              bindings);
    EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    ASSERT_EQ (layout.controls.size(), 8u);

    const auto& vu = layout.controls[0];
    EXPECT_EQ (vu.type, ControlSpec::vu);
    EXPECT_EQ (vu.source, "out");
    EXPECT_TRUE (vu.param.isEmpty());
    EXPECT_TRUE (vu.bounds.isEmpty());
    EXPECT_EQ (juce::Rectangle<float> (vu.x, vu.y, vu.w, vu.h), juce::Rectangle<float> (10, 10, 100, 60));
    EXPECT_FLOAT_EQ (vu.needle, 60.0f * 0.97f);
    EXPECT_EQ (vu.minAngle, -42.0f);
    ASSERT_EQ (vu.marks.size(), 2u);
    EXPECT_EQ (vu.marks[0], std::make_pair (-3.0f, -20.0f));
    EXPECT_EQ (vu.marks[1], std::make_pair (3.0f, 40.0f));
    EXPECT_EQ (layout.controls[1].marks.size(), 1u) << "a single mark is kept";

    const auto& three = layout.controls[2];
    EXPECT_EQ (three.type, ControlSpec::lever);
    EXPECT_EQ (three.positions, 3);
    EXPECT_TRUE (three.angles.empty());
    const auto& two = layout.controls[3];
    EXPECT_EQ (two.positions, 2);
    EXPECT_EQ (two.angles, (std::vector<float> { 0.0f, 180.0f }));
    EXPECT_EQ (two.defaultIndex, 1) << "the default is truncated";
    EXPECT_EQ (two.bounds, juce::Rectangle<float> (430, 10, 20, 20));
    EXPECT_FLOAT_EQ (two.r, 10.0f) << "radius from the bounds";
    const auto& sel = layout.controls[4];
    EXPECT_EQ (sel.type, ControlSpec::selector);
    EXPECT_TRUE (sel.angles.empty());
    EXPECT_EQ (sel.param, "view:pane");
    EXPECT_EQ (sel.defaultIndex, 2) << "the binding's default index when the file gives none";

    const auto& power = layout.controls[5];
    EXPECT_EQ (power.source, "power");
    EXPECT_TRUE (power.param.isEmpty());
    EXPECT_FALSE (power.unbound);
    EXPECT_EQ (power.colour.getARGB(), 0xfffe5f41u);
    EXPECT_FLOAT_EQ (power.r, 20.0f);
    EXPECT_EQ (power.artArea(), juce::Rectangle<float> (580, 30, 40, 30));
    EXPECT_EQ (layout.controls[6].source, "power");
    EXPECT_EQ (layout.controls[6].param, bypassId);
    EXPECT_EQ (layout.controls[6].colour.getARGB(), 0u);
    EXPECT_EQ (layout.controls[7].source, "power");
}

TEST (FaceLayout, BindingsAreFoundByIdThenByParam)
{
    auto byId = bindTo ("gain");
    byId.invert = true;
    byId.value = 0.5f;
    byId.overrideParam = "mode";
    byId.bitMask = 4;
    byId.modes = { "x", "y" };
    Bindings bindings { { "first", byId }, { "old", bindTo ("mode") } };

    const auto layout = read (current (R"(
        { "id": "first", "type": "knob", "param": "ignored", "centre": [100, 100], "radius": 10 },
        { "id": "second", "type": "knob", "param": "old", "centre": [200, 100], "radius": 10 },
        { "id": "third", "type": "knob", "centre": [300, 100], "radius": 10 })"),
                              bindings);
    EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    const auto& first = layout.controls[0];
    EXPECT_EQ (first.param, "gain");
    EXPECT_TRUE (first.invert);
    EXPECT_EQ (first.onValue, 0.5f);
    EXPECT_EQ (first.altParam, "mode");
    EXPECT_EQ (first.bitMask, 4);
    EXPECT_EQ (first.modes, juce::StringArray ({ "x", "y" }));
    EXPECT_EQ (layout.controls[1].param, "mode");
    EXPECT_TRUE (layout.controls[2].param.isEmpty());
    EXPECT_TRUE (layout.controls[2].unbound) << "an unbound knob is drawn at rest and not reported";
}

TEST (FaceLayout, StripsAndTheArtAreaTheyGive)
{
    const juce::var strip = juce::JSON::parse (R"({ "image": "strips/k.png", "count": 64, "frame_size": [100, 100],
                                                   "rect": [5, 6, 150, 0], "centre_in_frame": [50, 40],
                                                   "angle_first": -135, "angle_last": 135, "layout": "horizontal" })");
    const auto s = stripOf (strip);
    EXPECT_TRUE (s.usable());
    EXPECT_EQ (s.drawWidth, 150.0f);
    EXPECT_EQ (s.drawHeight, 100.0f) << "the frame height when the rect gives none";
    EXPECT_EQ (s.position, juce::Point<float> (5, 6));
    EXPECT_TRUE (s.horizontal);

    ControlSpec knob;
    knob.cx = 500;
    knob.cy = 100;
    knob.r = 10;
    knob.strip = s;
    EXPECT_EQ (knob.artArea(), juce::Rectangle<float> (500 - 75, 100 - 60, 150, 100));
    knob.type = ControlSpec::lamp;
    EXPECT_EQ (knob.artArea(), juce::Rectangle<float> (5, 6, 150, 100));

    EXPECT_FALSE (stripOf (juce::var ("text")).usable());
    EXPECT_FALSE (stripOf (juce::JSON::parse (R"({ "image": "a.png", "count": "64", "frame_size": [1, 1] })")).usable());
    const auto placed = stripOf (juce::JSON::parse (R"({ "image": "a.png", "count": 2, "frame_size": [4, 4], "position": [7, 8], "rect": [1, 2, 3, 3] })"));
    EXPECT_EQ (placed.position, juce::Point<float> (7, 8));
    EXPECT_FALSE (placed.horizontal);
}

TEST (FaceLayout, ReadingHelpersTakeNumbersWhereTheyAre)
{
    const auto o = juce::JSON::parse (R"({ "i": 3, "d": 2.5, "t": "4", "b": true, "n": null, "a": [1, 2],
                                           "p": [ "7px", true, 9 ], "short": [1], "r": [1, 2, 3, 4, 5] })");
    EXPECT_EQ (num (o, "i", -1.0f), 3.0f);
    EXPECT_EQ (num (o, "d", -1.0f), 2.5f);
    for (const char* key : { "t", "b", "n", "a", "missing" })
        EXPECT_EQ (num (o, key, -1.0f), -1.0f) << key;
    EXPECT_EQ (num (juce::var (5), "i", -1.0f), -1.0f) << "not an object";

    EXPECT_EQ (pointOf (o, "p"), juce::Point<float> (7, 1)) << "text by its leading number, booleans 1 or 0";
    EXPECT_EQ (pointOf (o, "short"), juce::Point<float>());
    EXPECT_EQ (pointOf (o, "i"), juce::Point<float>());
    EXPECT_EQ (rectOf (o, "r"), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_TRUE (rectOf (o, "p").isEmpty());
    EXPECT_EQ (rectOf (o, "p"), juce::Rectangle<float>());
}

TEST (FaceLayout, BadgesTakeTheirDefaultsAndSkipThoseWithoutARect)
{
    const auto layout = read (current ("", R"( "badges": [
        { "id": "norect", "kind": "name" },
        { "id": "plain", "rect": [1, 2, 3, 4] },
        { "id": "full", "kind": "name", "align": "center", "valign": "top", "text": "T", "tagline": true,
          "tagline_text": "Line", "font": "Roboto Condensed", "direction": "up", "text_value": "v",
          "wordmark_frac": 0.2, "name_frac": 0.3, "text_frac": 0.4, "desc_frac": 0.5, "spacing": 2, "opacity": 0.8,
          "ink": "#222326", "rect": [5, 6, 7, 8] },
        { "id": "auto", "ink": "auto", "tagline": "maybe", "rect": [0, 0, 1, 1] } ],)"));
    ASSERT_EQ (layout.badges.size(), 3u);
    const auto& plain = layout.badges[0];
    EXPECT_EQ (plain.align, "left");
    EXPECT_EQ (plain.tagline, "false");
    EXPECT_EQ (plain.direction, "down");
    EXPECT_EQ (plain.ink.getARGB(), 0xffe6e7e8u);
    EXPECT_FALSE (plain.inkAuto);
    EXPECT_EQ (plain.nameFrac, -1.0f);
    EXPECT_EQ (plain.opacity, -1.0f);

    const auto& full = layout.badges[1];
    EXPECT_EQ (full.tagline, "true");
    EXPECT_EQ (full.taglineText, "Line");
    EXPECT_EQ (full.textValue, "v");
    EXPECT_EQ (full.valign, "top");
    EXPECT_EQ (full.ink.getARGB(), 0xff222326u);
    EXPECT_FLOAT_EQ (full.descFrac, 0.5f);
    EXPECT_FLOAT_EQ (full.spacing, 2.0f);
    EXPECT_EQ (full.rect, juce::Rectangle<float> (5, 6, 7, 8));

    EXPECT_TRUE (layout.badges[2].inkAuto);
    EXPECT_EQ (layout.badges[2].tagline, "maybe");
}

TEST (FaceLayout, OlderDialectReadsFlatControls)
{
    const auto layout = read (R"({ "version": 1, "art": { "file": "p.png", "width": 400, "height": 100, "scale": 1 },
        "controls": [
          { "id": "vu", "type": "vu", "param": "gain", "source": "out", "x": 10, "y": 10, "w": 100, "h": 80 },
          { "id": "sel", "type": "selector", "param": "mode", "cx": 200, "cy": 50, "r": 20, "angles": [-60, 0, 60],
            "labels": ["a", "b", "c"], "invert": true, "default": 2, "filmstrip": "f.png", "frames": 31.7 } ] })");
    EXPECT_TRUE (layout.problems.isEmpty()) << layout.problems.joinIntoString ("\n");
    EXPECT_EQ (layout.version, 1);
    EXPECT_TRUE (layout.format.isEmpty());
    EXPECT_EQ (layout.artFile, "p.png");
    EXPECT_EQ (layout.artScale, 1.0f);
    ASSERT_EQ (layout.controls.size(), 2u);
    const auto& vu = layout.controls[0];
    EXPECT_EQ (vu.minAngle, -48.0f);
    EXPECT_EQ (vu.param, "gain") << "no bindings in this dialect";
    EXPECT_FLOAT_EQ (vu.pivotX, 60.0f);
    EXPECT_FLOAT_EQ (vu.pivotY, 10.0f + 0.95f * 80.0f);
    EXPECT_FLOAT_EQ (vu.needle, 0.85f * 80.0f);
    EXPECT_EQ (vu.artArea(), juce::Rectangle<float> (10, 10, 100, 80));
    const auto& sel = layout.controls[1];
    EXPECT_EQ (sel.type, ControlSpec::selector);
    EXPECT_EQ (sel.positions, 3);
    EXPECT_TRUE (sel.invert);
    EXPECT_EQ (sel.defaultIndex, 2);
    EXPECT_EQ (sel.frames, 31);
    EXPECT_EQ (sel.filmstrip, "f.png");
    EXPECT_EQ (sel.minAngle, -135.0f);
}
