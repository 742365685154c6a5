#pragma once

#include "client/hw/face/HwFaceHost.h"
#include "client/hw/face/HwTheme.h"
#include "client/hw/HwUnitSpec.h"
#include "client/hw/displays/HwProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>

namespace quarnel::hw::test
{

/** The look-and-feel of the default theme, shared by display tests. */
inline const LookAndFeel& testLookAndFeel()
{
    static const LookAndFeel lnf { Theme() };
    return lnf;
}

/** A face like the product's: a 12 dB curve range and one response part "PROCESS" over
    `paramId` with the tags BASS and MID-HI and the flagged INTENSITY. */
inline FaceSpec productLikeFace (const juce::String& paramId = "intensity")
{
    FaceSpec face;
    face.curveRangeDb = 12.0f;
    FaceSpec::ResponsePart part;
    part.name = "PROCESS";
    part.paramIds = { paramId };
    part.tags = { { "BASS", 20.0f, 350.0f, false }, { "MID-HI", 700.0f, 20000.0f, false }, { "INTENSITY", 1000.0f, 20000.0f, true } };
    face.responseParts = { part };
    return face;
}

/** A view-property store standing in for the processor's HW_VIEW tree. */
struct ViewStore
{
    std::map<juce::String, juce::var> values;

    juce::var get (const juce::String& key, const juce::var& fallback) const
    {
        const auto it = values.find (key);
        return it == values.end() ? fallback : it->second;
    }
};

/** A FaceHost that records what the controls ask of the editor. */
struct RecordingFaceHost : FaceHost
{
    void showLearnMenu (const ControlSpec&) override { ++menus; }
    bool isLearnMode() const override { return learnMode; }
    void learnClicked (const ControlSpec&) override { ++learnClicks; }
    juce::String armedParam() const override { return armed; }
    juce::String tooltipFor (const ControlSpec&) const override { return {}; }

    int menus = 0, learnClicks = 0;
    bool learnMode = false;
    juce::String armed;
};

/** A mouse event at a point of a component. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time(), p, juce::Time(), 1, false);
}

/** A sine capture through a soft clipper, with its harmonics, as the sine-capture displays draw it. */
inline SineCapture shapedCapture()
{
    SineCapture c;
    c.sampleRate = 48000.0;
    c.frequency = 1000.0;
    c.amplitude = 0.5f;

    for (int j = 0; j < 96; ++j)
    {
        const auto x = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (j % 48) / 48.0));
        c.input.push_back (x);
        c.output.push_back (std::tanh (1.6f * x) / 1.2f);
    }

    c.harmonicsDb = { 0.0f, -60.0f, -24.0f, -90.0f, -38.0f, -100.0f, -52.0f, -140.0f, -66.0f, -140.0f };
    c.fundamentalDb = -6.5f;
    c.thdPercent = 6.4f;
    return c;
}

} // namespace quarnel::hw::test
