#pragma once

#include <juce_core/juce_core.h>

namespace quarnel::update
{

/** The one rule for what the update checker may fetch: HTTPS on the standard port
    to a host on the list, nothing whose authority carries user information,
    back-slashes, spaces or percent escapes, and nothing with a space, a C0 control
    character or DEL anywhere (as the transport refuses those unsent). The host is compared after ASCII
    lower-casing and only when it is a plain host name (isHostName), so the answer
    never depends on the locale and names the transport would turn into another
    host (other letters, other dots) are refused. Plain HTTP to 127.0.0.1 or
    localhost only with allowLoopback, which tests use. */
bool urlAllowed (const juce::String& url, const juce::StringArray& allowedHosts, bool allowLoopback);

/** The text with A-Z turned into a-z and every other character kept. */
juce::String asciiLowerCase (const juce::String& text);

/** Not empty and only of a-z, 0-9, "." and "-": the only host names the address
    policy compares, and the only allowed hosts a manifest keeps. */
bool isHostName (const juce::String& text);

/** True when the text is an https address that carries nothing a command line or
    a quoted argument could read differently: no white space, control character,
    quote, back-slash, "$" or backtick. Pages from a manifest must be plain. */
bool isPlainHttpsAddress (const juce::String& url);

} // namespace quarnel::update
