#pragma once

#include "tests/client/hw/HwFeedBuilder.h"
#include "tests/client/hw/HwTestPorts.h"

#include "client/hw/face/HwFace.h"
#include "client/hw/face/HwFaceHost.h"
#include "client/hw/HwProcessor.h"
#include "client/hw/face/HwUiFeed.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace quarnel::hw::test
{

/** A FaceHost that records what the controls ask of it. */
class RecordingHost : public FaceHost
{
public:
    void showLearnMenu (const ControlSpec& c) override { menus.add (c.id); }
    bool isLearnMode() const override { return learnMode; }
    void learnClicked (const ControlSpec& c) override { learnClicks.add (c.id); }
    juce::String armedParam() const override { return armed; }
    juce::String tooltipFor (const ControlSpec& c) const override { return "tip:" + c.id; }

    bool learnMode = false;
    juce::String armed;
    juce::StringArray menus, learnClicks;
};

/** Watches the change gestures of every parameter of a processor: begins and ends
    must alternate per parameter; `faults` lists every break of that rule. */
class GestureRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~GestureRecorder() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        auto& open = openGestures[index];

        if (starting == open)
            faults.add ((starting ? "nested begin on " : "end without begin on ") + juce::String (index));

        open = starting;
        ++(starting ? begins : ends);
    }

    int openCount() const
    {
        int n = 0;
        for (const auto& [index, open] : openGestures)
            n += open ? 1 : 0;
        return n;
    }

    juce::AudioProcessor& processor;
    std::map<int, bool> openGestures;
    juce::StringArray faults;
    int begins = 0, ends = 0;
};

/** The test unit of HwTestPorts.h with what the faceplate's controls need besides:
    "level" (-10..10, default 2), "bits" (eight steps), "five" (five steps), "alt" (a
    toggle, off) and "law" (a value law from 20 to 2000). */
inline UnitSpec makeFaceTestSpec()
{
    auto unit = makeTestSpec ([] { return std::make_unique<DelayPort> (0); });

    ParamSpec level;
    level.id = "level";
    level.name = "Level";
    level.minimum = -10.0f;
    level.maximum = 10.0f;
    level.defaultValue = 2.0f;

    ParamSpec bits;
    bits.id = "bits";
    bits.name = "Bits";
    bits.kind = ParamSpec::choice;
    bits.choices = { "0", "1", "2", "3", "4", "5", "6", "7" };

    ParamSpec five;
    five.id = "five";
    five.name = "Five";
    five.kind = ParamSpec::choice;
    five.choices = { "a", "b", "c", "d", "e" };

    ParamSpec alt;
    alt.id = "alt";
    alt.name = "Alt";
    alt.kind = ParamSpec::toggle;

    ParamSpec law;
    law.id = "law";
    law.name = "Law";
    law.minimum = 20.0f;
    law.maximum = 2000.0f;
    law.defaultValue = 200.0f;
    law.law = { { 0.0f, 20.0f }, { 0.5f, 200.0f }, { 1.0f, 2000.0f } };

    unit.params.push_back (level);
    unit.params.push_back (bits);
    unit.params.push_back (five);
    unit.params.push_back (alt);
    unit.params.push_back (law);
    return unit;
}

/** A control description of a kind bound to a parameter (or "view:" property),
    centred at (50, 50) with radius 20 in art pixels. */
inline ControlSpec controlOf (int type, const juce::String& id, const juce::String& param)
{
    ControlSpec c;
    c.id = id;
    c.param = param;
    c.label = id.toUpperCase();
    c.type = type;
    c.cx = c.cy = 50.0f;
    c.r = 20.0f;
    return c;
}

/** A feed of the given frames (none when empty) and tick length. */
inline UiFeed feedOf (const std::vector<MeterFrame>& frames, float dt = 1.0f / 30.0f)
{
    UiFeed f;
    f.frames = frames.empty() ? nullptr : frames.data();
    f.count = (int) frames.size();
    f.dt = dt;
    return f;
}

} // namespace quarnel::hw::test
