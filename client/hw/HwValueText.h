#pragma once

#include "client/hw/HwUnitSpec.h"

#include <juce_core/juce_core.h>

namespace quarnel::hw
{

/** The value text of a plain value of the parameter that the record describes: the one
    rule by which a value becomes text, for the host parameters' texts (FloatParameter)
    and the editor's range and default texts alike. */
juce::String formatValue (const ParamSpec& spec, float plainValue);

} // namespace quarnel::hw
