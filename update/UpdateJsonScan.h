#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quarnel::update
{

/** How much of a document JUCE's JSON parser may be handed. The parser recurses
    once per level and adds object members by a linear search, so depth and
    member counts decide its stack and its time. */
struct JsonLimits
{
    int depth = 32;     // arrays and objects inside one another, the outermost counting 1
    int members = 1024; // members of one object, or elements of one array
    int values = 65536; // values in the whole document, the outermost one included
};

/** One member value met by scanJson: the keys from the outermost object down to
    it, as the parser decodes them, and for a number its text as written (from
    the sign, if any, to the last character the parser takes); empty for any
    other value. Only members whose every enclosing container is an object are
    reported. */
using JsonMemberHook = std::function<void (const juce::StringArray& keys, const juce::String& numberText)>;

/** An escaped NUL ("\u0000") met by scanJson in a string member's value (every
    enclosing container an object): the member's keys, as for JsonMemberHook, and
    the offset of the escape's back-slash in the text's UTF-8 bytes. The parser
    refuses the escape; the hook answers whether the scan reads on past it, as the
    parser would past any other escaped character, so that the caller can put
    another escape of the same length in its place before the text is parsed. */
using JsonNulHook = std::function<bool (const juce::StringArray& keys, size_t offset)>;

/** Reads the text by the grammar of juce::JSON::parse, without recursion, and
    answers true only when the parser would read it and stay within the limits.
    Strings open with either quote kind, close only with their own, and honour
    backslash escapes exactly as the parser reads them (keys are decoded by its
    own string reader); a member's key must be a non-empty double-quoted string; numbers
    end where the parser's end; true, false and null are words; a comma may
    trail the last member or element; text after the outermost value is not
    read, as the parser does not read it. Anything the parser would refuse or
    read differently, and a minus sign not followed by a digit, gives false; but
    an escaped NUL that onNul takes. */
bool scanJson (const juce::String& text, const JsonLimits& limits, const JsonMemberHook& onMember = {},
               const JsonNulHook& onNul = {});

} // namespace quarnel::update
