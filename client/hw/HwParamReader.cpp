#include "client/hw/HwParamReader.h"

#include <cstring>

namespace quarnel::hw
{

void ParamReader::add (juce::RangedAudioParameter* parameter, const ParamSpec& spec)
{
    Entry entry;
    entry.parameter = parameter;

    // makeLayout gives such a record an AudioParameterFloat over makeRange's law range.
    if (spec.kind == ParamSpec::continuous && spec.law.size() >= 2)
    {
        if (auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            entry.lawParameter = p;
    }

    entries.push_back (std::move (entry));
}

float ParamReader::read (size_t index) noexcept
{
    auto& e = entries[index];

    if (e.lawParameter == nullptr)
        return e.parameter->getValue();

    const float plain = e.lawParameter->get();

    // By its bits, so that -0 and 0 and every NaN are told apart.
    if (e.known && std::memcmp (&plain, &e.lastPlain, sizeof plain) == 0)
        return e.lastValue;

    // getValue()'s conversion of this plain value: the range's snap, the law's inverse
    // (which keeps this result for the wrapper's next look at the value), the clamp to 0..1.
    const float value = e.lawParameter->convertTo0to1 (plain);

    e.known = true;
    e.lastPlain = plain;
    e.lastValue = value;
    return value;
}

} // namespace quarnel::hw
