#pragma once

#include "client/hw/HwDisplay.h"

#include <array>

namespace quarnel::hw
{

/** The newest 1024 output samples as a mid/side dot cloud, with a smoothed correlation in
    the caption and as a bar under the square. */
class StereoScopeDisplay : public Display
{
public:
    static constexpr int length = 1024;

    explicit StereoScopeDisplay (const LookAndFeel& lookAndFeel);

    void feed (const UiFeed& feed) override;
    bool wantsSamples() const override { return true; }
    float preferredWidth() const override { return 210.0f; }
    TraceKeys traceKeys() const override { return { { "STEREO", "traceStereo" } }; }
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;
    juce::String caption() const override;

    std::array<float, length> midSamples {};
    std::array<float, length> sideSamples {};
    float correlation = 0.0f;
    float peak = 1.0f;
    bool hasData = false;
};

} // namespace quarnel::hw
