#pragma once

#include "client/hw/displays/HwDisplay.h"
#include "client/hw/HwUnitSpec.h"

namespace quarnel::hw
{

/** The current values of the unit's readout parameters, the first one large, with the
    expanded mode line as a footer. */
class ParamReadoutsDisplay : public Display
{
public:
    ParamReadoutsDisplay (const LookAndFeel& lookAndFeel, const FaceSpec& face);

    /** The face's mode line; out of the header. */
    void configure (const DisplaySetup& setup, DisplayNeeds& needs) override;

    void feed (const UiFeed& feed) override;
    float preferredWidth() const override { return 150.0f; }
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glassArea) override;

    /** Splits a value text from its unit: the unit is kept only when the text ends with a
        space and the unit; otherwise it is emptied. */
    static std::pair<juce::String, juce::String> splitUnit (const juce::String& value, const juce::String& unit);

    std::function<juce::String()> modeText;
    const FaceSpec& face;

private:
    /** Every text the readouts show, joined: what a repaint would change. */
    juce::String shownTexts() const;

    juce::String lastTexts;
};

} // namespace quarnel::hw
