#pragma once

#include "client/hw/HwUnitSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarnel::hw
{

/** A continuous host parameter made from its record. Hosts get the whole value text,
    unit included ("0.0 dB"), and an empty unit label: some hosts show the text alone,
    others the text with the label beside it, and both then show the unit once. The
    unit stays in the record for the plug-in's own displays (unitOf). */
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

/** The unit of a parameter's values: a continuous parameter's record's unit (hosts get
    an empty label), and any other parameter's own label. */
juce::String unitOf (const juce::AudioProcessorParameter& parameter);

} // namespace quarnel::hw
