#pragma once

#include "client/hw/displays/HwDisplay.h"
#include "client/hw/displays/HwSpectrum.h"

#include <array>

namespace quarnel::hw
{

/** The live output spectrum with its fundamental (40 Hz to 4 kHz) and harmonics 2 to 10
    marked. */
class HarmonicsDisplay : public Display
{
public:
    explicit HarmonicsDisplay (const LookAndFeel& lookAndFeel);

    void feed (const UiFeed& feed) override;
    bool wantsSamples() const override { return true; }
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;

    /** The fundamental of a spectrum: the loudest bin from 40 Hz up to 4 kHz, refined by a
        parabola when it is a local maximum (by at most half a bin); 0 when that bin lies
        below -70 dB or the range is empty. */
    static float findFundamental (const std::array<float, Spectrum::bins>& spectrumDb, double sampleRate);

    struct TestAccess; // the tests' hook (tests/client/hw/displays/DisplayTestAccess.h)
    friend struct TestAccess;

private:
    std::array<float, Spectrum::bins> spectrumDb {};
    static constexpr int harmonics = 10;
    std::array<float, harmonics> harmonicDb {};
    double sampleRate = 44100.0;
    float fundamentalHz = 0.0f;
    Spectrum spectrum;
};

} // namespace quarnel::hw
