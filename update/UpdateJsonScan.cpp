#include "update/UpdateJsonScan.h"

#include <vector>

namespace quarnel::update
{

namespace
{
    using Text = juce::String::CharPointerType;

    bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    /** Past a number that starts with a digit, where the parser's number reader
        ends; false where it throws. */
    bool skipNumber (Text& p)
    {
        const auto first = p;
        ++p;

        for (;;)
        {
            const auto last = p;
            const auto c = p.getAndAdvance();

            if (isDigit (c))
                continue;

            if (c == 'e' || c == 'E' || c == '.')
            {
                // The parser rereads the whole number as a double from its first digit.
                p = first;
                juce::CharacterFunctions::readDoubleValue (p);
                return true;
            }

            if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                p = last;
                return true;
            }

            return false;
        }
    }

    bool skipWord (Text& p, const char* rest)
    {
        for (; *rest != 0; ++rest, ++p)
            if (*p != (juce::juce_wchar) *rest)
                return false;

        return true;
    }

    /** A member's key at p, decoded by the parser's own string reader. */
    bool readKey (Text& p, juce::String& key)
    {
        juce::var value;

        if (juce::JSON::parseQuotedString (p, value).failed())
            return false;

        key = value.toString();
        return true;
    }

    /** Past a quoted string at p, in either quote kind, by the steps of the
        parser's string reader without building the text: only the opening quote
        closes it, a back-slash takes the next character with it (four hexadecimal
        digits after "u"), and a character that reads as 0 (the end of the text,
        also right after a back-slash, or a "u" escape of four zeros) is an error,
        but a "u" escape of four zeros that takeNul (called with the escape's
        back-slash) takes. */
    template <typename TakeNul>
    bool skipString (Text& p, TakeNul&& takeNul)
    {
        const auto quote = p.getAndAdvance();

        for (;;)
        {
            const auto at = p;
            auto c = p.getAndAdvance();

            if (c == quote)
                return true;

            if (c == '\\')
            {
                c = p.getAndAdvance();

                if (c == 'u')
                {
                    c = 0;

                    for (int i = 4; --i >= 0;)
                    {
                        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

                        if (digit < 0)
                            return false;

                        c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar) digit);
                    }

                    if (c == 0 && takeNul (at))
                        continue;
                }
            }

            if (c == 0)
                return false;
        }
    }
}

bool scanJson (const juce::String& text, const JsonLimits& limits, const JsonMemberHook& onMember,
               const JsonNulHook& onNul)
{
    struct Frame
    {
        bool object;
        int count;
        bool keyed; // the member being read put its key on `keys`
    };

    std::vector<Frame> frames;
    juce::StringArray keys;
    int arrays = 0, values = 1;

    auto p = text.getCharPointer().findEndOfWhitespace();

    if ((*p != '{' && *p != '[') || limits.depth < 1 || limits.values < 1)
        return false;

    frames.push_back ({ *p == '{', 0, false });
    arrays += *p == '[' ? 1 : 0;
    ++p;

    // The member or element being read is complete.
    const auto endValue = [&] {
        auto& f = frames.back();

        if (f.keyed)
        {
            keys.remove (keys.size() - 1);
            f.keyed = false;
        }
    };

    // The innermost container has closed; true when it was the outermost.
    const auto close = [&] {
        arrays -= frames.back().object ? 0 : 1;
        frames.pop_back();

        if (frames.empty())
            return true;

        endValue();
        return false;
    };

    const auto report = [&] (const juce::String& numberText) {
        if (onMember && frames.back().keyed)
            onMember (keys, numberText);
    };

    bool atStart = true; // just after an opening bracket or a comma

    for (;;)
    {
        p = p.findEndOfWhitespace();
        auto& f = frames.back();

        if (! atStart)
        {
            const auto c = p.getAndAdvance();

            if (c == ',')
            {
                atStart = true;
                continue;
            }

            if (c != (f.object ? '}' : ']'))
                return false;

            if (close())
                return true;

            continue;
        }

        if (*p == (f.object ? '}' : ']'))
        {
            ++p;
            atStart = false;

            if (close())
                return true;

            continue;
        }

        if (f.object)
        {
            juce::String key;

            if (*p != '"' || ! readKey (p, key) || key.isEmpty())
                return false;

            p = p.findEndOfWhitespace();

            if (p.getAndAdvance() != ':')
                return false;

            f.keyed = arrays == 0;

            if (f.keyed)
                keys.add (key);
        }
        else if (*p == 0)
        {
            return false;
        }

        if (++f.count > limits.members || ++values > limits.values)
            return false;

        // The value.
        p = p.findEndOfWhitespace();
        const auto start = p;
        const auto c = p.getAndAdvance();

        if (c == '{' || c == '[')
        {
            if ((int) frames.size() >= limits.depth)
                return false;

            report ({});
            frames.push_back ({ c == '{', 0, false }); // f is not used past this point
            arrays += c == '[' ? 1 : 0;
            continue;
        }

        juce::String number;

        if (c == '"' || c == '\'')
        {
            p = start;
            const auto takeNul = [&] (Text at) {
                return onNul && frames.back().keyed
                       && onNul (keys, (size_t) (at.getAddress() - text.getCharPointer().getAddress()));
            };

            if (! skipString (p, takeNul))
                return false;
        }
        else if (c == '-' || isDigit (c))
        {
            if (c == '-')
                p = p.findEndOfWhitespace();
            else
                p = start;

            if (! isDigit (*p) || ! skipNumber (p))
                return false;

            if (onMember && frames.back().keyed)
                number = juce::String (start, p);
        }
        else if (! ((c == 't' && skipWord (p, "rue")) || (c == 'f' && skipWord (p, "alse"))
                    || (c == 'n' && skipWord (p, "ull"))))
        {
            return false;
        }

        report (number);
        endValue();
        atStart = false;
    }
}

} // namespace quarnel::update
