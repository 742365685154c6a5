#pragma once

#include "client/hw/face/HwTheme.h"

#include <juce_graphics/juce_graphics.h>

namespace quarnel::hw
{

/** One row of a readouts display: the label in the top 12 pixels, the value below it (30
    bold with a soft glow in traceA for the large row, 15 bold in displayValue otherwise)
    and the unit small beside the value. */
void paintReadoutRow (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> row, const juce::String& label,
                      const juce::String& value, const juce::String& unit, bool large);

} // namespace quarnel::hw
