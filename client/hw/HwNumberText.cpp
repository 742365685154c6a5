#include "client/hw/HwNumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quarnel::hw
{

std::optional<double> NumberText::parse (const juce::String& raw)
{
    const auto text = raw.trim();
    const int length = text.length();

    if (length == 0 || length > maxLength || ! text.containsOnly ("0123456789.+-eE"))
        return {};

    // ASCII only from here on, so the UTF-8 bytes are the characters.
    char buffer[maxLength + 1] = {};
    text.copyToUTF8 (buffer, sizeof (buffer));
    const char* first = buffer;
    const char* const last = buffer + length;

    // from_chars takes no leading plus; a second sign after one is refused.
    if (*first == '+')
    {
        ++first;

        if (first == last || *first == '+' || *first == '-')
            return {};
    }

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);

    if (end != last)
        return {};

    if (error == std::errc::result_out_of_range)
    {
        // Decide between underflow (reads as zero) and overflow (not a number) by
        // the sign of the exponent and the digits before it.
        const char* e = first;

        while (e < last && *e != 'e' && *e != 'E')
            ++e;

        bool nonZeroMantissa = false;

        for (const char* c = first; c < e; ++c)
            nonZeroMantissa |= (*c >= '1' && *c <= '9');

        const bool negativeExponent = e + 1 < last && e[1] == '-';

        if (nonZeroMantissa && ! negativeExponent)
            return {};

        return *first == '-' ? -0.0 : 0.0;
    }

    if (error != std::errc() || ! std::isfinite (value))
        return {};

    return value;
}

std::optional<double> NumberText::of (const juce::var& value)
{
    if (value.isString())
        return parse (value.toString());

    if (value.isInt() || value.isInt64() || value.isBool())
        return (double) (juce::int64) value;

    if (value.isDouble())
    {
        const double d = value;

        if (std::isfinite (d))
            return d;
    }

    return {};
}

std::optional<int> NumberText::intOf (const juce::var& value)
{
    const auto number = of (value);

    if (! number.has_value())
        return {};

    const double whole = std::trunc (*number);

    if (whole < (double) std::numeric_limits<int>::min() || whole > (double) std::numeric_limits<int>::max())
        return {};

    return (int) whole;
}

juce::String NumberText::exact (float value)
{
    // The shortest text that reads back as the same float, whatever the locale.
    char buffer[48] = {};
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer) - 1, value);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

} // namespace quarnel::hw
