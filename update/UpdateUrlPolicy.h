#pragma once

#include <juce_core/juce_core.h>

namespace quarnel::update
{

/** The one rule for what the update checker may fetch: HTTPS on the standard port
    to a host on the list (the list holds lower-case names), and nothing whose
    authority carries user information, back-slashes, spaces or percent escapes.
    Plain HTTP to 127.0.0.1 or localhost only with allowLoopback, which tests use. */
bool urlAllowed (const juce::String& url, const juce::StringArray& allowedHosts, bool allowLoopback);

/** True when the text is an https address that carries nothing a command line or
    a quoted argument could read differently: no white space, control character,
    quote, back-slash, "$" or backtick. Pages from a manifest must be plain. */
bool isPlainHttpsAddress (const juce::String& url);

} // namespace quarnel::update
