#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace quarnel::update
{

/** A version number of one to four components of at most six decimal digits,
    most significant first. A Version exists only when parsing succeeded. */
struct Version
{
    std::vector<int> parts;

    /** Trims the text, drops one leading "v" or "V" and reads the dotted
        components; nothing for anything else. */
    static std::optional<Version> parse (const juce::String& text);

    /** -1, 0 or 1; a missing component counts as 0, so 1.0 equals 1.0.0. */
    int compare (const Version& other) const;

    /** The components in decimal without leading zeros, joined by ".". */
    juce::String toString() const;
};

} // namespace quarnel::update
