#pragma once

#include "client/hw/displays/HwDisplay.h"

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

    struct TestAccess; // the tests' hook (tests/client/hw/displays/DisplayTestAccess.h)
    friend struct TestAccess;

private:
    std::array<float, length> midSamples {};
    std::array<float, length> sideSamples {};
    float correlation = 0.0f;
    float peak = 1.0f;
    bool hasData = false;
    /** The square, its centre and half side, and the correlation bar, for a glass. */
    struct Layout
    {
        float half, cx, cy;
        juce::Rectangle<float> bar;
    };

    static Layout layoutFor (juce::Rectangle<float> glass);
    /** Where the dots lie now (empty when none are drawn). */
    juce::Rectangle<int> dotsArea() const;
    /** The bar's filled part from its centre to the correlation. */
    juce::Rectangle<float> barFill (const Layout& layout) const;
    /** Asks for a repaint of what the last feed moved: the dots, the bar's fill, the caption. */
    void repaintMoved();
    /** What stays as it is: the square's grid, the channel labels, the bar's track. */
    void paintGrid (juce::Graphics& g, const Layout& layout) const;

    /** The caption as last formatted, and the sign and hundredths it was formatted for. */
    mutable juce::String captionText;
    mutable struct
    {
        bool valid = false;
        int sign = 0;
        double hundredths = 0.0;
    } shownCaptionKey;

    juce::Rectangle<int> shownDots;
    juce::Rectangle<float> shownBar;
    juce::String shownCaption;
    /** The grid as drawn for a glass, a pixel scale and a phase between device pixels. */
    struct
    {
        juce::Rectangle<float> glass;
        float pixelScale = 0.0f;
        juce::Point<float> phase;
        KeptLayer layer;
    } grid;
};

} // namespace quarnel::hw
