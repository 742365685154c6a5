#pragma once

#include "client/hw/displays/HwDisplay.h"

#include <array>
#include <optional>
#include <vector>

namespace quarnel::hw
{

/** The unit's static level transfer from -60 to 0 dB: the curve measured by the transfer
    probe, its knee and ratio, and a trail of live operating points. */
class TransferDisplay : public Display
{
public:
    using Point = std::pair<float, float>; // (input dB, output dB)
    static constexpr int trailLength = 90;

    explicit TransferDisplay (const LookAndFeel& lookAndFeel);

    /** The transfer curve. */
    void configure (const DisplaySetup& setup, DisplayNeeds& needs) override;

    void feed (const UiFeed& feed) override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;
    juce::String caption() const override { return measuredRatio(); }

    std::optional<float> measuredThreshold() const;
    juce::String measuredRatio() const;

    struct TestAccess; // the tests' hook (tests/client/hw/displays/DisplayTestAccess.h)
    friend struct TestAccess;

private:
    std::array<Point, trailLength> livePoints;
    int liveIndex = 0;
    int liveCount = 0;
    std::vector<Point> measured;
};

} // namespace quarnel::hw
