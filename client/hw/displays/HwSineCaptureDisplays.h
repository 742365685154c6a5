#pragma once

#include "client/hw/displays/HwDisplay.h"
#include "client/hw/displays/HwProbe.h"

namespace quarnel::hw
{

/** A display of the sine probe's newest capture, with a live input level from the meter
    frames. The pane copies each new capture in. */
class SineCaptureDisplay : public Display
{
public:
    SineCaptureDisplay (const LookAndFeel& lookAndFeel, const juce::String& title);

    /** The sine worker and its captures. */
    void configure (const DisplaySetup& setup, DisplayNeeds& needs) override;

    void feed (const UiFeed& feed) override;

    /** The divisor of the capture plots: max (1.12·peak, 0.001), the peak being the
        larger of the test amplitude and the largest output sample. */
    float plotScale() const;

    struct TestAccess; // the tests' hook (tests/client/hw/displays/DisplayTestAccess.h)
    friend struct TestAccess;

protected:
    SineCapture capture;
    float liveLevel = 0.0f;
};

/** The captured input and output periods, overlaid. */
class WaveformDisplay : public SineCaptureDisplay
{
public:
    explicit WaveformDisplay (const LookAndFeel& lnf) : SineCaptureDisplay (lnf, "Waveform") {}

    /** The captures, with the input, output and harmonics chips. */
    void configure (const DisplaySetup& setup, DisplayNeeds& needs) override;

    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;
    juce::String caption() const override;
};

/** The capture as a transfer curve, output against input, with a dot at the live level. */
class WaveshaperDisplay : public SineCaptureDisplay
{
public:
    explicit WaveshaperDisplay (const LookAndFeel& lnf) : SineCaptureDisplay (lnf, "Transfer") {}

    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;
    juce::String caption() const override { return "TUBE"; }
    float preferredWidth() const override { return 220.0f; }

    /** The capture point (input, output) nearest to the live level, limited to the test
        amplitude; the first one on a tie. None without input samples. */
    std::optional<std::pair<float, float>> liveDot() const;
};

/** The harmonics that the unit adds to the test sine, as bars on an 84 dB scale. */
class HarmonicBarsDisplay : public SineCaptureDisplay
{
public:
    explicit HarmonicBarsDisplay (const LookAndFeel& lnf) : SineCaptureDisplay (lnf, "Harmonics") {}

    /** The captures, with the input, output and harmonics chips. */
    void configure (const DisplaySetup& setup, DisplayNeeds& needs) override;

    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;
    juce::String caption() const override { return "ADDED"; }
    float preferredWidth() const override { return 320.0f; }
};

} // namespace quarnel::hw
