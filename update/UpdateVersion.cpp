#include "update/UpdateVersion.h"

namespace quarnel::update
{

std::optional<Version> Version::parse (const juce::String& text)
{
    auto t = text.trim();

    if (t.startsWithChar ('v') || t.startsWithChar ('V'))
        t = t.substring (1);

    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.startsWithChar ('.')
        || t.endsWithChar ('.') || t.contains (".."))
        return std::nullopt;

    juce::StringArray components;
    components.addTokens (t, ".", "");

    if (components.size() > 4)
        return std::nullopt;

    Version v;

    for (const auto& c : components)
    {
        if (c.length() > 6)
            return std::nullopt;

        v.parts.push_back (c.getIntValue());
    }

    return v;
}

int Version::compare (const Version& other) const
{
    const auto n = std::max (parts.size(), other.parts.size());

    for (size_t i = 0; i < n; ++i)
    {
        const int a = i < parts.size() ? parts[i] : 0;
        const int b = i < other.parts.size() ? other.parts[i] : 0;

        if (a != b)
            return a < b ? -1 : 1;
    }

    return 0;
}

juce::String Version::toString() const
{
    juce::StringArray components;

    for (auto p : parts)
        components.add (juce::String (p));

    return components.joinIntoString (".");
}

} // namespace quarnel::update
