/*
 * Turns a parameter's plain value into display text. formatValue settles toggles, choices and the
 * minimum label first, then writes the number with its unit. With a display map of two or more
 * points, the mapped value either replaces that text or is placed in front of it.
 */
#include "client/hw/HwValueText.h"

#include "client/hw/HwPointSegment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quarnel::hw
{

namespace
{
    juce::String fixed (double value, int decimals)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", std::max (decimals, 0), value);
        return juce::String (text);
    }

    // x rounded to d decimals, halves away from zero, never a negative zero.
    juce::String number (double x, int decimals)
    {
        const int d = std::max (decimals, 0);
        const double scale = std::pow (10.0, (double) d);
        double r = std::round (x * scale) / scale;

        // -0.04 at one decimal rounds to -0.0, which compares equal to 0.0 and is replaced here,
        // so the text has no minus sign.
        if (r == 0.0)
            r = 0.0;

        return fixed (r, d);
    }

    juce::String withUnit (const juce::String& text, const juce::String& unit)
    {
        if (unit.isEmpty())
            return text;

        if (unit.startsWithChar (':'))
            return text + unit;

        return text + " " + unit;
    }

    // A mapped value with decimals chosen from its unrounded magnitude; the sign is kept
    // even when the magnitude rounds to zero.
    juce::String autoNumber (double y)
    {
        const double magnitude = std::abs (y);
        // 9.96 is below 10 and keeps one decimal, so it prints as 10.0 and not 10.
        const int d = magnitude >= 10.0 ? 0 : magnitude >= 1.0 ? 1
                                          : magnitude >= 0.1   ? 2
                                                               : 3;
        const double scale = std::pow (10.0, (double) d);
        const double rounded = std::floor (magnitude * scale + 0.5) / scale;
        return (y < 0.0 ? "-" : "") + fixed (rounded, d);
    }

    double mapValue (const ParamSpec& spec, double x)
    {
        const auto& map = spec.displayMap;
        const size_t j = segmentOf (map, x);
        const double k0 = map[j - 1].first, k1 = map[j].first;
        // Two points with the same plain value would divide by zero; t = 0 picks the first one's
        // shown value.
        const double t = k1 != k0 ? (x - k0) / (k1 - k0) : 0.0;
        double y0 = map[j - 1].second, y1 = map[j].second;

        if (! spec.mapLog)
            return y0 + t * (y1 - y0);

        // Interpolates the logarithms: halfway between 100 and 10000 gives 1000. The floor of
        // 1e-12 keeps zero and negative points out of log10.
        y0 = std::log10 (std::max (y0, 1e-12));
        y1 = std::log10 (std::max (y1, 1e-12));
        return std::pow (10.0, y0 + t * (y1 - y0));
    }
} // namespace

juce::String formatValue (const ParamSpec& spec, float plainValue)
{
    const double x = (double) plainValue;

    if (spec.kind == ParamSpec::toggle)
        return plainValue >= 0.5f ? "On" : "Off";

    if (spec.kind == ParamSpec::choice)
    {
        const int count = spec.choices.size();

        if (count == 0)
            return {};

        const double rounded = std::round (x);
        int index = 0;

        // Clamped while still a double, because casting an out-of-range value to int is undefined.
        // With four choices, 7.0 gives index 3; NaN and infinity keep index 0.
        if (count >= 2 && std::isfinite (rounded))
            index = (int) juce::jlimit (0.0, (double) (count - 1), rounded);

        return spec.choices[index];
    }

    if (spec.minLabel.isNotEmpty() && plainValue <= spec.minimum)
        return spec.minLabel;

    const juce::String valueText = withUnit (number (x, spec.decimals), spec.unit);

    if (spec.displayMap.size() < 2)
        return valueText;

    const double mapped = mapValue (spec, x);

    if (spec.mapReplace)
        return withUnit (number (mapped, spec.decimals), spec.mapUnit);

    // The two escaped bytes are a middle dot in UTF-8, hence the explicit UTF-8 pointer.
    return autoNumber (mapped) + " " + spec.mapUnit + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + valueText;
}

} // namespace quarnel::hw
