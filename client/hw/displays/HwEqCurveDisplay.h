#pragma once

#include "client/hw/displays/HwDisplay.h"
#include "client/hw/displays/HwSpectrum.h"
#include "client/hw/HwUnitSpec.h"

#include <array>
#include <vector>

namespace quarnel::hw
{

/** The equaliser view: the unit's measured response, live pre and post spectra, one
    draggable node per band on the curve and, when tall enough, a strip of band chips.
    Dragging a node writes the band's frequency and gain inside host change gestures. */
class EqCurveDisplay : public Display
{
public:
    using Lookup = std::function<juce::RangedAudioParameter*(const juce::String&)>;

    explicit EqCurveDisplay (const LookAndFeel& lookAndFeel);

    /** The face's bands and range; the response curve, with the header's "RESPONSE" and
        "SPECTRUM" and the pre, post and curve chips. */
    void configure (const DisplaySetup& setup, DisplayNeeds& needs) override;
    /** Ends the gestures of a drag still open, so the host sees every gesture closed. */
    ~EqCurveDisplay() override;

    void setBands (std::vector<FaceSpec::EqBand> bands, float rangeDb, Lookup lookup);

    void feed (const UiFeed& feed) override;
    bool wantsSamples() const override { return true; }
    TraceKeys traceKeys() const override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;
    juce::String caption() const override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;

    juce::Rectangle<float> plotArea() const;
    juce::Rectangle<float> stripArea() const;
    float xFor (float hz) const;
    float yFor (float db) const;
    float responseAt (float hz) const;
    float bandHz (const FaceSpec::EqBand& band) const;
    bool bandIn (const FaceSpec::EqBand& band) const;
    juce::String bandValue (const FaceSpec::EqBand& band) const;
    juce::String bandDetail (const FaceSpec::EqBand& band) const;
    int bandsShown() const;
    juce::Rectangle<float> nodeArea (int index) const;
    void moveBand (int index, juce::Point<float> position);

    /** Frequency text of a band: "OFF" at 0 or below, whole Hz below 1 kHz, else kHz. */
    static juce::String frequencyText (float hz);

    struct TestAccess; // the tests' hook (tests/client/hw/displays/DisplayTestAccess.h)
    friend struct TestAccess;

private:
    std::array<float, Spectrum::bins> preNow {};
    std::array<float, Spectrum::bins> postNow {};
    std::array<float, Spectrum::bins> preHeld {};
    std::array<float, Spectrum::bins> postHeld {};
    double sampleRate = 44100.0;
    bool hasSpectrum = false;
    std::vector<std::pair<float, float>> measured;
    std::vector<FaceSpec::EqBand> bands;
    float rangeDb = 18.0f;
    Lookup bandLookup;
    int activeBand = -1; // the band a drag moves, or -1

    /** What the glass shows behind the traces: the legend, the grid and its labels. */
    void paintGrid (juce::Graphics& g, juce::Rectangle<float> glassArea) const;
    juce::RangedAudioParameter* find (const juce::String& id) const;
    juce::Path spectrumPath (const std::array<float, Spectrum::bins>& held, juce::Rectangle<float> plot) const;
    void endGestures();

    Spectrum spectrum;
    std::vector<juce::RangedAudioParameter*> gestures; // the parameters of the open drag
};

} // namespace quarnel::hw
