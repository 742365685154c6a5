#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quarnel::hw
{

/** Parsing of XML that comes from outside: preset files and host state chunks.

    JUCE's XML parser recurses once per element level without a limit, so a
    document of some tens of thousands of nested elements overflows the stack.
    Every document is therefore scanned first: nesting deeper than maxDepth and
    any markup declaration (DOCTYPE, ENTITY, ELEMENT, ATTLIST) refuse it before
    the parser runs. Documents are parsed from text only, never through a file,
    so no external entity can be resolved.
*/
struct SafeXml
{
    /** Deepest element nesting accepted. The host state is four levels deep and
        a preset file two; nothing this framework writes comes near the bound. */
    static constexpr int maxDepth = 32;

    /** True when the text has no markup declaration and nests no deeper than
        depthLimit. Text whose tags, comments or sections do not close is refused. */
    static bool isSafe (const juce::String& text, int depthLimit = maxDepth);

    /** The document element of the text, or null when it is refused, does not parse
        or gives an element the same attribute twice. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
        values above U+10FFFF). JUCE's String writes past its buffer when it is
        built from malformed UTF-8, so outside bytes are checked before they
        become a String. */
    static bool isValidUtf8 (const char* data, size_t numBytes) noexcept;

    /** The text of outside bytes: UTF-8 (a byte order mark is skipped; the text
        ends at the first zero byte) or, after a UTF-16 byte order mark, UTF-16.
        False, with the text left empty, for malformed UTF-8. */
    static bool textFromBytes (const void* data, size_t numBytes, juce::String& text);

    /** The text of a file, as textFromBytes reads it; false when it cannot be read. */
    static bool readFile (const juce::File& file, juce::String& text);

    /** Unwraps a block written by juce::AudioProcessor::copyXmlToBinary (magic number,
        text length, UTF-8 text) and parses it as parse() does; null for anything else. */
    static std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);
};

} // namespace quarnel::hw
