#pragma once

#include "client/hw/displays/HwDisplay.h"
#include "client/hw/displays/HwSpectrum.h"
#include "client/hw/HwUnitSpec.h"

#include <vector>

namespace quarnel::hw
{

/** A measured curve: (frequency Hz, level dB) in ascending frequency. */
using Curve = std::vector<std::pair<float, float>>;

/** The unit's process curve (curve 0), one dashed curve per response part measured with
    that part's parameters at 0, the live output spectrum behind them and one chip per
    response tag. */
class ProcessCurveDisplay : public Display
{
public:
    struct Tag
    {
        juce::String label;
        float frequency = 0.0f;
        /** The level found there, counted from the curve's own level; for a flagged tag
            the difference between the two curves. */
        float level = 0.0f;
        unsigned curve = 0;
    };

    /** A deviation from the curve's own level smaller than this counts as 0 in the tags'
        scan, so a flat curve, at whatever level, puts each tag at the low end of its band. */
    static constexpr float tagFloorDb = 0.1f;

    ProcessCurveDisplay (const LookAndFeel& lookAndFeel, const FaceSpec& face);

    /** The process workers and their curves. */
    void configure (const DisplaySetup& setup, DisplayNeeds& needs) override;

    void setCurve (size_t index, Curve curve);
    bool hasCurves() const;
    float responseAt (size_t index, float hz) const;
    std::vector<Tag> tags() const;
    size_t numCurves() const noexcept { return curves.size(); }
    const Curve& curve (size_t index) const { return curves[index]; }
    const SpectrumTrace& spectrumTrace() const noexcept { return spectrum; }

    /** The half height of the level scale: the unit's curve range, or 18 when that is 0
        or less. */
    float rangeDb() const noexcept;

    void feed (const UiFeed& feed) override;
    bool wantsSamples() const override { return true; }
    TraceKeys traceKeys() const override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;
    juce::String caption() const override;
    void paintTitleRow (juce::Graphics& g, juce::Rectangle<float> row) override;

    const FaceSpec& face;

private:
    /** What the curves draw, built once for a plot, range, pixel scale and part switch
        and kept until one of them or a curve changes: the part curves' dashes, the main
        curve's fill and glowing outline, and the tag chips with their leaders, drawn once
        into an image at device pixels that every paint copies over the spectrum. */
    struct CurveLayer
    {
        struct Chip
        {
            juce::String label;
            juce::Rectangle<float> box;
            int leaderX = 0;
            float leaderTop = 0.0f, leaderEnd = 0.0f;
        };

        bool valid = false;
        juce::Rectangle<float> plot;
        float range = 0.0f, pixelScale = 0.0f;
        bool withParts = true;
        /** Where the component's origin fell between device pixels. */
        juce::Point<float> phase;
        std::vector<juce::Path> dashed;
        juce::Path area;
        GlowingTraceOutline main;
        std::vector<Chip> chips;
        KeptLayer layer;
    };

    juce::Rectangle<float> plotArea() const;
    /** The frequency and level grid lines of a plot and their labels around it. */
    void paintGrid (juce::Graphics& g, juce::Rectangle<float> plot, float range) const;
    /** The spectrum's points, one every 2 pixels from the plot's left edge. */
    void spectrumLine (juce::Rectangle<float> plot, std::vector<juce::Point<float>>& points) const;
    /** Asks for a repaint of the strips of the plot where the spectrum line moved. */
    void repaintMovedSpectrum();
    void buildCurveLayer (juce::Rectangle<float> plot, float range, float pixelScale, bool withParts, juce::Point<float> phase);
    /** The curve layer drawn straight into a context: what the layer's image holds. */
    void drawCurveLayer (juce::Graphics& g) const;

    SpectrumTrace spectrum;
    std::vector<Curve> curves;
    CurveLayer curveLayer;
    /** The spectrum line the last repaint asked for, whether it was shown, and its plot. */
    std::vector<juce::Point<float>> shownLine, newLine, paintLine;
    bool spectrumShown = false;
    juce::Rectangle<float> shownPlot;
    /** The two trace switches as last painted. */
    bool shownSwitches[2] { true, true };
};

/** A curve's own level: the median of its points' levels (0 for an empty curve). A flat
    gain lifts it with the curve; a dip or a lift over less than half the points leaves it
    where the rest of the curve lies. */
float ownLevel (const Curve& curve);

/** The level of a measured curve at a frequency, interpolated on a logarithmic frequency
    axis and held at both ends; 0 for an empty curve. */
float curveLevelAt (const Curve& curve, float hz) noexcept;

} // namespace quarnel::hw
