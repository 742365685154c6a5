#pragma once

#include "client/hw/displays/HwDisplay.h"

#include <array>
#include <functional>
#include <vector>

namespace quarnel::hw
{

/** Numeric gain-reduction and level readouts, or the unit's own readout lines. Fed by the
    meter frames only. */
class ReadoutsDisplay : public Display
{
public:
    struct Line
    {
        juce::String label;
        std::function<juce::String()> text;
    };

    explicit ReadoutsDisplay (const LookAndFeel& lookAndFeel);

    /** The face's mode line and readout lines; out of the header; the sine worker when a
        line shows the distortion. */
    void configure (const DisplaySetup& setup, DisplayNeeds& needs) override;
    void feed (const UiFeed& feed) override;
    float preferredWidth() const override { return 132.0f; }
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;

    /** "–" at or below -119, otherwise one decimal. */
    static juce::String levelText (float db);
    /** A line text split at its last space into value and unit. */
    static std::pair<juce::String, juce::String> splitLine (const juce::String& text);

    /** The mode line's text; configure installs it. */
    std::function<juce::String()> modeText;
    /** The millisecond counter of the peak hold; tests replace it. */
    std::function<double()> nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

    struct TestAccess; // the tests' hook (tests/client/hw/displays/DisplayTestAccess.h)
    friend struct TestAccess;

private:
    std::vector<Line> lines;
    float grNow = 0.0f;
    float grPeak = 0.0f;
    std::array<float, 2> levelDb { -120.0f, -120.0f };
    double grPeakTimeMs = 0.0;
};

/** Six seconds of gain reduction per tick with input and output level ribbons. */
class GrHistoryDisplay : public Display
{
public:
    static constexpr int length = 180;

    explicit GrHistoryDisplay (const LookAndFeel& lookAndFeel);

    /** The face's range; the input, output and reduction chips, before any other set. */
    void configure (const DisplaySetup& setup, DisplayNeeds& needs) override;
    void feed (const UiFeed& feed) override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;
    juce::String caption() const override { return "6 S"; }

    /** The dB grid values for a range. */
    static std::vector<float> gridFor (float range);

    struct TestAccess; // the tests' hook (tests/client/hw/displays/DisplayTestAccess.h)
    friend struct TestAccess;

private:
    std::array<float, length> grHistory {};
    std::array<float, length> inHistory {};
    std::array<float, length> outHistory {};
    int writeIndex = 0;
    float rangeDb = 20.0f;
    float fixedRangeDb = 0.0f;
};

/** A scrolling peak envelope of input and output with an optional threshold line. */
class EnvelopeDisplay : public Display
{
public:
    static constexpr int length = 240;

    explicit EnvelopeDisplay (const LookAndFeel& lookAndFeel);

    void feed (const UiFeed& feed) override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;

    struct TestAccess; // the tests' hook (tests/client/hw/displays/DisplayTestAccess.h)
    friend struct TestAccess;

private:
    std::array<float, length> inPeakDb {};
    std::array<float, length> outPeakDb {};
    int writeIndex = 0;
    float thresholdDb = 0.0f;
    bool hasThreshold = false;
};

} // namespace quarnel::hw
