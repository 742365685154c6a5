#pragma once

#include "client/hw/HwUnitSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace quarnel::hw
{

/** Builds the host parameters of a unit: one per ParamSpec of a known kind, in list
    order, then the framework's bypass switch. */
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (const std::vector<ParamSpec>& specs);

/** The normalisable range of a continuous parameter: the value law when it has two or
    more points, otherwise minimum..maximum with interval and skew. A non-finite
    normalised value is taken as 0. */
juce::NormalisableRange<float> makeRange (const ParamSpec& spec);

/** Value law conversions, (normalised position, plain value) points, positions ascending. */
using LawPoints = std::vector<std::pair<float, float>>;
float lawToPlain (const LawPoints& law, float normalised) noexcept;
float lawToNormalised (const LawPoints& law, float plain) noexcept;

/** True when the law's plain values never turn back (all rising or all falling
    from the first point to the last) and none is NaN. */
bool lawRunsOneWay (const LawPoints& law) noexcept;

/** lawToNormalised for a law that runs one way, bit for bit the same result,
    with the segment found by bisection instead of a walk along the points. */
float lawToNormalisedOneWay (const LawPoints& law, float plain) noexcept;

/** The plain-to-normalised side of a law parameter's range: its plain span (first to
    last point's values, whichever way they run), the snap into it, and the law's
    inverse (by bisection where the law runs one way), which the range makeRange
    builds converts through. */
struct LawInverse
{
    explicit LawInverse (LawPoints points);

    float snap (float plain) const noexcept { return plain <= lo ? lo : (plain >= hi ? hi : plain); }
    float toNormalised (float plain) const noexcept
    {
        return oneWay ? lawToNormalisedOneWay (law, plain) : lawToNormalised (law, plain);
    }

    LawPoints law;
    bool oneWay;
    float lo, hi;
};

} // namespace quarnel::hw
