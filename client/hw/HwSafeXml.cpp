/*
 * Scans XML text in one pass before JUCE's parser sees it, and refuses declarations, unclosed
 * constructs, surplus closing tags and nesting beyond a limit. fromBinary unwraps a binary block
 * and hands its text to parse, which runs the scan first, so refused text gives null on both
 * routes. The scan follows only the shape of the markup; comparing tag names is left to the
 * parser.
 */
#include "client/hw/HwSafeXml.h"

#include <cstring>

namespace quarnel::hw
{

namespace
{
    // Finds `what` at or after `from`; returns the index just past it, or npos.
    size_t skipPast (const std::string& s, size_t from, const char* what)
    {
        const auto at = s.find (what, from);
        return at == std::string::npos ? std::string::npos : at + std::strlen (what);
    }

    bool startsAt (const std::string& s, size_t at, const char* what)
    {
        return s.compare (at, std::strlen (what), what) == 0;
    }
}

bool SafeXml::isSafe (const juce::String& text, int depthLimit)
{
    const std::string s (text.toRawUTF8());
    const auto n = s.size();
    int depth = 0;
    bool seenElement = false;
    size_t i = 0;

    while (i < n)
    {
        const auto lt = s.find ('<', i);

        // Text with no further '<' ends the scan, so empty or plain text passes here and is left
        // to the parser.
        if (lt == std::string::npos)
            return true;

        // Comments and CDATA sections also begin with "<!", so both must be tested before the
        // branch that refuses every other declaration.
        if (startsAt (s, lt, "<!--"))
        {
            i = skipPast (s, lt + 4, "-->");
        }
        else if (startsAt (s, lt, "<![CDATA["))
        {
            i = skipPast (s, lt + 9, "]]>");
        }
        else if (startsAt (s, lt, "<!"))
        {
            return false;   // DOCTYPE, ENTITY and every other declaration
        }
        else if (startsAt (s, lt, "<?"))
        {
            // Processing instructions only in the prolog: inside an element,
            // JUCE's parser rolls back to one that follows text and never returns.
            if (seenElement)
                return false;

            i = skipPast (s, lt + 2, "?>");
        }
        else
        {
            // A start, end or empty-element tag: find its '>' outside quoted values.
            const bool closing = lt + 1 < n && s[lt + 1] == '/';
            size_t j = lt + 1;
            char quote = 0;
            // The last non-space character outside quotes tells an empty element from a start tag:
            // a slash inside a quoted value is not recorded, and a slash followed by spaces still
            // counts.
            char last = 0;

            for (; j < n; ++j)
            {
                const char c = s[j];

                if (c == '<')
                {
                    return false;   // never inside a tag; JUCE's parser can loop on it
                }

                if (quote != 0)
                {
                    if (c == quote)
                    {
                        quote = 0;
                        last = c;
                    }
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                    last = c;
                }
                else if (c == '>')
                {
                    break;
                }
                else if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                {
                    last = c;
                }
            }

            if (j >= n)
                return false;

            seenElement = true;

            if (closing)
            {
                if (--depth < 0)
                    return false;
            }
            else if (last != '/' && ++depth > depthLimit)
            {
                // With a limit of 2, a third nested start tag brings depth to 3 and is refused. An
                // empty element there passes, because the slash test short-circuits before
                // ++depth.
                return false;
            }

            i = j + 1;
        }

        // An unclosed comment, CDATA section or instruction leaves npos here. Without this test
        // the loop condition would simply fail and the text would be accepted.
        if (i == std::string::npos)
            return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (! isSafe (text))
        return {};

    return juce::XmlDocument::parse (text);
}

std::unique_ptr<juce::XmlElement> SafeXml::fromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;   // the wrapping's own marker

    // More than 8 bytes are required so that both header words can be read and at least one byte
    // of text follows.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (stringLength <= 0)
        return {};

    // The stated length is capped by the bytes present: a 20-byte block that claims 100 yields 12
    // bytes of text.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                              juce::jmin (sizeInBytes - 8, stringLength));
    return parse (text);
}

} // namespace quarnel::hw
