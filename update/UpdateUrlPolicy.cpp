#include "update/UpdateUrlPolicy.h"

namespace quarnel::update
{

namespace
{
    /** A space, a C0 control character or DEL: none stands in an address that the
        transport takes as written, and none can be shown. */
    bool isSpaceOrControl (juce::juce_wchar c)
    {
        return c <= 0x20 || c == 0x7f;
    }
}

juce::String asciiLowerCase (const juce::String& text)
{
    juce::String lower;
    lower.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        lower += (c >= 'A' && c <= 'Z') ? (juce::juce_wchar) (c + ('a' - 'A')) : c;
    }

    return lower;
}

bool isHostName (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-");
}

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

    // The transport refuses an address with a control character before it sends
    // anything, and the user would read that as a server that does not answer.
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (isSpaceOrControl (*p))
            return false;

    auto host = asciiLowerCase (authority);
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

    return isHostName (host) && allowedHosts.contains (host);
}

bool isPlainHttpsAddress (const juce::String& url)
{
    if (! url.startsWith ("https://") || url.length() <= 8)
        return false;

    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // Every Unicode space listed, rather than asked of the locale.
        if (isSpaceOrControl (c) || (c >= 0x80 && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200b)
            || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff
            || c == '"' || c == '\'' || c == '\\' || c == '$' || c == '`')
            return false;
    }

    return true;
}

} // namespace quarnel::update
