#include "client/hw/HwFloatParameter.h"

#include "client/hw/HwParamLayout.h"

namespace quarnel::hw
{

namespace
{
    // What a host gets: the value text without the unit where the label carries it.
    juce::AudioParameterFloatAttributes hostAttributes (const ParamSpec& spec)
    {
        auto withoutUnit = spec;
        withoutUnit.unit.clear();
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([copy = std::move (withoutUnit)] (float v, int) { return formatValue (copy, v); })
            .withLabel (spec.unit);
    }
} // namespace

FloatParameter::FloatParameter (const ParamSpec& specToUse, juce::NormalisableRange<float> rangeToUse)
    : juce::AudioParameterFloat (juce::ParameterID { specToUse.id, 1 }, specToUse.name, std::move (rangeToUse),
                                 specToUse.defaultValue, hostAttributes (specToUse)),
      spec (specToUse)
{
}

juce::String FloatParameter::textWithUnit (float normalisedValue) const
{
    return formatValue (spec, convertFrom0to1 (normalisedValue));
}

juce::String valueText (const juce::AudioProcessorParameter& parameter)
{
    if (auto* continuous = dynamic_cast<const FloatParameter*> (&parameter))
        return continuous->textWithUnit (parameter.getValue());

    return parameter.getCurrentValueAsText();
}

} // namespace quarnel::hw
