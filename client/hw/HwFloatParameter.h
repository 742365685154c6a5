#pragma once

#include "client/hw/HwUnitSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarnel::hw
{

/** A continuous host parameter made from its record. Hosts show a parameter's value
    text beside its unit label, so the text it gives them leaves out the unit that the
    label carries; the plug-in's own editor shows the whole text, unit included, through
    valueText. */
class FloatParameter : public juce::AudioParameterFloat
{
public:
    FloatParameter (const ParamSpec& spec, juce::NormalisableRange<float> range);

    /** The whole value text (formatValue) of a normalised value, unit included. */
    juce::String textWithUnit (float normalisedValue) const;

    const ParamSpec spec;
};

/** The text of a parameter's current value as the editor shows it: the whole text of a
    continuous parameter, unit included, and any other parameter's own value text. */
juce::String valueText (const juce::AudioProcessorParameter& parameter);

} // namespace quarnel::hw
