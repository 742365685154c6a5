#include "update/UpdateUrlPolicy.h"

namespace quarnel::update
{

bool urlAllowed (const juce::String& url, const juce::StringArray& allowedHosts, bool allowLoopback)
{
    const bool https = url.startsWith ("https://");
    const bool http = allowLoopback && url.startsWith ("http://");

    if (! https && ! http)
        return false;

    auto authority = url.fromFirstOccurrenceOf ("://", false, false);
    authority = authority.upToFirstOccurrenceOf ("/", false, false);
    authority = authority.upToFirstOccurrenceOf ("?", false, false);
    authority = authority.upToFirstOccurrenceOf ("#", false, false);

    if (authority.isEmpty() || authority.containsAnyOf ("@\\ %"))
        return false;

    if (url.containsAnyOf ("\r\n\t "))
        return false;

    auto host = authority.toLowerCase();
    juce::String port;

    if (host.containsChar (':'))
    {
        port = host.fromLastOccurrenceOf (":", false, false);
        host = host.upToLastOccurrenceOf (":", false, false);

        if (port.isEmpty() || ! port.containsOnly ("0123456789"))
            return false;
    }

    if (http)
        return host == "127.0.0.1" || host == "localhost";

    if (port.isNotEmpty() && port != "443")
        return false;

    return host.isNotEmpty() && allowedHosts.contains (host);
}

bool isPlainHttpsAddress (const juce::String& url)
{
    if (! url.startsWith ("https://") || url.length() <= 8)
        return false;

    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029
            || c == 0xa0 || c == 0xfeff || juce::CharacterFunctions::isWhitespace (c)
            || c == '"' || c == '\'' || c == '\\' || c == '$' || c == '`')
            return false;
    }

    return true;
}

} // namespace quarnel::update
