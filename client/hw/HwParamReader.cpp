#include "client/hw/HwParamReader.h"

#include <algorithm>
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
            const float first = spec.law.front().second, last = spec.law.back().second;
            entry.lawParameter = p;
            entry.law = spec.law;
            entry.oneWay = lawRunsOneWay (spec.law);
            entry.lo = std::min (first, last);
            entry.hi = std::max (first, last);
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
    const float snapped = plain <= e.lo ? e.lo : (plain >= e.hi ? e.hi : plain);
    const float x = e.oneWay ? lawToNormalisedOneWay (e.law, snapped) : lawToNormalised (e.law, snapped);
    const float value = juce::jlimit (0.0f, 1.0f, x);

    e.known = true;
    e.lastPlain = plain;
    e.lastValue = value;
    return value;
}

} // namespace quarnel::hw
