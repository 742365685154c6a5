/*
 * Turns XML bytes or text from outside into a juce::XmlElement, refusing bad input at the earliest
 * stage that can see it. Bytes pass through textFromBytes, which checks UTF-8 before building a
 * String; text passes through parse, which scans it with isSafe, runs JUCE's parser and then looks
 * for repeated attributes. fromBinary joins both stages for a wrapped block, while readFile stops
 * at the text, which still has to go through parse. No state is kept between calls.
 */
#include "base/HwSafeXml.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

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
        // compare clamps to the end of the string, so a tail shorter than `what` is simply
        // unequal. `at` must not exceed the size, or compare throws.
        return s.compare (at, std::strlen (what), what) == 0;
    }
}

// Jumps from one '<' to the next and moves i past each construct, counting open elements in depth.
// With a limit of 2, <a><b><c> is refused at the third tag, while <a><b><c/></b></a> passes
// because an empty element adds no depth.
bool SafeXml::isSafe (const juce::String& text, int depthLimit)
{
    // Searching bytes is enough: the markup characters are ASCII, and no byte of a multi-byte
    // UTF-8 sequence is below 0x80.
    const std::string s (text.toRawUTF8());
    const auto n = s.size();
    int depth = 0;
    bool seenElement = false;
    size_t i = 0;

    while (i < n)
    {
        const auto lt = s.find ('<', i);

        if (lt == std::string::npos)
            return true;

        // Comments and CDATA must be tested before the plain "<!" case, which would match both.
        // Searching from lt + 4 keeps the opening dashes of "<!-->" from counting as the end.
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
            return false; // DOCTYPE, ENTITY and every other declaration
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
            // The last character outside quotes that is not white space. A closing quote counts,
            // so <a b="x/"> is a start tag and <a b="x" / > an empty element.
            char last = 0;

            for (; j < n; ++j)
            {
                const char c = s[j];

                if (c == '<')
                {
                    return false; // never inside a tag; JUCE's parser can loop on it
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

            // The text ended before the tag's '>', or inside a quoted value that swallowed it.
            if (j >= n)
                return false;

            seenElement = true;

            // The short-circuit matters below: ++depth runs only for a start tag, not for an empty
            // element.
            if (closing)
            {
                if (--depth < 0)
                    return false;
            }
            else if (last != '/' && ++depth > depthLimit)
            {
                return false;
            }

            i = j + 1;
        }

        // skipPast found no terminator. Without this test npos would end the loop, since it is not
        // below n, and the text would be accepted.
        if (i == std::string::npos)
            return false;
    }

    return true;
}

// The lead byte gives the sequence length and the first payload bits; each continuation byte adds
// six more. E2 82 AC builds 2, then 130, then 8364 (0x20AC), which is above the three-byte minimum
// of 0x800.
bool SafeXml::isValidUtf8 (const char* data, size_t numBytes) noexcept
{
    // Plain char may be signed, and bytes from 0x80 up would then turn into huge values in the
    // unsigned tests below.
    const auto* b = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const unsigned c = b[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        unsigned value = 0, minimum = 0;

        if ((c & 0xe0) == 0xc0)
        {
            extra = 1;
            value = c & 0x1f;
            minimum = 0x80;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            extra = 2;
            value = c & 0x0f;
            minimum = 0x800;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            extra = 3;
            value = c & 0x07;
            minimum = 0x10000;
        }
        else
            return false; // a continuation byte or a 5- or 6-byte form

        // The sequence needs extra + 1 bytes. With E2 82 at the very end, 2 <= 2 refuses it before
        // the loop reads past the data.
        if (numBytes - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const unsigned next = b[i + (size_t) k];

            if ((next & 0xc0) != 0x80)
                return false;

            value = (value << 6) | (next & 0x3f);
        }

        // The minimum catches overlong forms: C0 AF decodes to 0x2F, which is below 0x80.
        if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

bool SafeXml::textFromBytes (const void* data, size_t numBytes, juce::String& text)
{
    text = {};

    if (data == nullptr || numBytes == 0)
        return true;

    const auto* bytes = static_cast<const char*> (data);

    // UTF-16 has to be recognised before the cut at the first zero byte, because its ASCII
    // characters contain zero bytes.
    if (numBytes >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        text = juce::String::createStringFromData (bytes, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max()));
        return true;
    }

    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        numBytes -= 3;
    }

    // Cutting comes before validation, so bytes after the terminator cannot make the text fail.
    if (const void* zero = std::memchr (bytes, 0, numBytes))
        numBytes = (size_t) (static_cast<const char*> (zero) - bytes);

    if (! isValidUtf8 (bytes, numBytes))
        return false;

    if (numBytes > 0)
        text = juce::String::fromUTF8 (bytes, (int) numBytes);

    return true;
}

bool SafeXml::readFile (const juce::File& file, juce::String& text)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
    {
        text = {};
        return false;
    }

    return textFromBytes (bytes.getData(), bytes.getSize(), text);
}

namespace
{
    // JUCE's parser keeps an attribute given twice; a value tree made from the
    // element then reads the first, and the XML written back holds the last, so
    // the document would not mean what it says. Such an element is not well-formed.
    bool hasRepeatedAttribute (const juce::XmlElement& element)
    {
        const int count = element.getNumAttributes();

        if (count > 1)
        {
            std::vector<juce::String> names;
            names.reserve ((size_t) count);

            for (int i = 0; i < count; ++i)
                names.push_back (element.getAttributeName (i));

            // Sorting puts equal names side by side, which is all adjacent_find can detect.
            std::sort (names.begin(), names.end());

            if (std::adjacent_find (names.begin(), names.end()) != names.end())
                return true;
        }

        // This recursion goes as deep as the document, which is bounded because parse runs isSafe
        // first.
        for (auto* child : element.getChildIterator())
            if (hasRepeatedAttribute (*child))
                return true;

        return false;
    }
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (! isSafe (text))
        return {};

    auto document = juce::XmlDocument::parse (text);

    if (document != nullptr && hasRepeatedAttribute (*document))
        return {};

    return document;
}

std::unique_ptr<juce::XmlElement> SafeXml::fromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356; // the wrapping's own marker

    // The size test comes before the marker is read and demands at least one byte of text after
    // the 8-byte header.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    // A stored length above the int range turns negative here and is refused below.
    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (stringLength <= 0)
        return {};

    juce::String text;

    // The smaller length wins, so a 20-byte block claiming 100 bytes of text yields 12 and is not
    // read past its end.
    if (! textFromBytes (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, stringLength), text))
        return {};

    return parse (text);
}

} // namespace quarnel::hw
