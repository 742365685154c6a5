/*
 * Builds continuous parameters whose text, unit included, is the same for hosts and for the
 * editor. valueText and unitOf accept any parameter: a dynamic_cast picks out this kind, and the
 * others answer with their own text and label.
 */
#include "client/hw/HwFloatParameter.h"

#include "client/hw/HwValueText.h"

namespace quarnel::hw
{

namespace
{
    // What a host gets: the whole value text, and no unit label to repeat its unit.
    juce::AudioParameterFloatAttributes hostAttributes (const ParamSpec& spec)
    {
        // The lambda owns a copy of the record because it outlives this call and is made before
        // the parameter's own spec member. The length a host asks for is ignored, so the text is
        // not shortened.
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([copy = spec] (float v, int) { return formatValue (copy, v); })
            .withLabel ({});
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

juce::String unitOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* continuous = dynamic_cast<const FloatParameter*> (&parameter))
        return continuous->spec.unit;

    return parameter.getLabel();
}

} // namespace quarnel::hw
