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
        {
            entry.lawParameter = p;
            entry.inverse.emplace (spec.law);
        }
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

    // getValue(): the range's snap to lo..hi, the law's inverse, the clamp to 0..1.
    const float value = juce::jlimit (0.0f, 1.0f, e.inverse->toNormalised (e.inverse->snap (plain)));

    e.known = true;
    e.lastPlain = plain;
    e.lastValue = value;
    return value;
}

} // namespace quarnel::hw
