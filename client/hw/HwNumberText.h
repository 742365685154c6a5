#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quarnel::hw
{

/** Numbers in text that comes from outside: host state chunks and preset files.

    JUCE's String::getDoubleValue and getIntValue read any prefix that looks like a
    number ("2.5 dB" is 2.5, "abc" is 0) and overflow a signed int on long runs of
    digits, which is undefined behaviour. Outside text is read here instead: after
    optional spaces on either side, a decimal number of the characters
    0123456789 . + - e E only, at most maxLength of them, read whole and
    independently of the C locale, and finite. Anything else is not a number.
*/
struct NumberText
{
    /** Longest number text accepted; nothing this framework writes comes near it. */
    static constexpr int maxLength = 64;

    /** The number the text holds, or nothing. A value too small for a double reads
        as zero; one too large is not a number. */
    static std::optional<double> parse (const juce::String& text);

    /** The number a stored value holds: a finite int, int64, double or bool as it is,
        a string as parse reads it; nothing for anything else. */
    static std::optional<double> of (const juce::var& value);

    /** The whole part of the number a stored value holds (2.7 gives 2), or nothing
        when there is no number or its whole part is beyond the int range. */
    static std::optional<int> intOf (const juce::var& value);

    /** The text of a float that reads back as exactly the same float. */
    static juce::String exact (float value);
};

} // namespace quarnel::hw
