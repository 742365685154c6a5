/*
 * Checks which addresses the updater accepts and which names its host list may hold. The first
 * test runs one table under two locales, because a comparison that leans on the locale could take
 * a look-alike host for the listed one. The second covers the list's own entries and the
 * lower-casing. The last puts control characters into an address shown to pass, so each refusal is
 * due to the inserted character.
 */
#include "UpdateTestSupport.h"

#include "update/UpdateUrlPolicy.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
/** Sets the process's locale for a scope, and puts the old one back. */
struct ScopedLocale
{
    // A null name only asks for the current locale, and this runs before the body changes it.
    explicit ScopedLocale (const char* name) : old (std::setlocale (LC_ALL, nullptr))
    {
        ok = std::setlocale (LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale (LC_ALL, old.c_str()); }
    // A copy, because a later setlocale call may overwrite the text that an earlier one returned.
    std::string old;
    bool ok = false;
};

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

TEST (UrlPolicy, ComparesOnlyAsciiHostNamesInEveryLocale)
{
    struct Case
    {
        juce::String name, url, host;
        bool allowed;
    };
    // Some literals are split because a hex escape takes in every hex digit after it, such as the
    // e of example. Unicode lower-casing can turn U+0130 into i and U+212A into k, which would
    // make the first and third rows match their hosts.
    const std::vector<Case> cases = {
        { "a dotted capital I", utf8 ("https://\xc4\xb0"
                                      "example.test/x"),
          "iexample.test", false },
        { "a dotted capital I, listed as written", utf8 ("https://\xc4\xb0"
                                                         "example.test/x"),
          utf8 ("\xc4\xb0"
                "example.test"),
          false },
        { "a Kelvin sign", utf8 ("https://\xe2\x84\xaa"
                                 "ey.test/x"),
          "key.test", false },
        { "a Latin letter with an accent", utf8 ("https://d\xc3\xa9.test/x"), utf8 ("d\xc3\xa9.test"), false },
        { "the punycode name", "https://xn--iexample-o0e.test/x", "xn--iexample-o0e.test", true },
        { "a fullwidth dot", utf8 ("https://dl\xef\xbc\x8equarnel.test/x"), "dl.quarnel.test", false },
        { "an ideographic full stop", utf8 ("https://dl\xe3\x80\x82quarnel.test/x"), "dl.quarnel.test", false },
        { "a trailing dot", "https://dl.quarnel.test./x", "dl.quarnel.test", false },
        { "upper-case ASCII", "https://DL.Quarnel.TEST/x", "dl.quarnel.test", true },
        { "upper-case ASCII with the port", "https://DL.QUARNEL.TEST:443/x", "dl.quarnel.test", true },
        { "an underscore", "https://dl_quarnel.test/x", "dl_quarnel.test", false },
        { "plain", "https://dl.quarnel.test/x", "dl.quarnel.test", true },
    };

    for (const char* locale : { "C", "C.UTF-8" })
    {
        ScopedLocale scoped (locale);
        // A failed setlocale leaves the old locale in force, so the round would otherwise test
        // that one under the wrong name.
        ASSERT_TRUE (scoped.ok) << locale;

        for (const auto& c : cases)
            EXPECT_EQ (urlAllowed (c.url, juce::StringArray (c.host), false), c.allowed) << c.name << " in " << locale;

        // The manifest's own address is checked against its own host the same way.
        EXPECT_FALSE (UpdateChecker::urlAllowedForManifest (utf8 ("https://\xc4\xb0"
                                                                  "example.test/updates/manifest.json"),
                                                            false))
            << locale;
        EXPECT_FALSE (UpdateChecker::urlAllowedForManifest (utf8 ("https://\xe2\x84\xaa"
                                                                  "ey.test/updates/manifest.json"),
                                                            false))
            << locale;
        // ASCII capitals pass, so the two refusals above are not a ban on upper case.
        EXPECT_TRUE (UpdateChecker::urlAllowedForManifest ("https://Updates.Quarnel.test/updates/manifest.json", false)) << locale;
    }
}

TEST (UrlPolicy, ListsOnlyHostNamesOfTheAsciiAlphabet)
{
    struct Case
    {
        juce::String host;
        bool taken;
    };
    // A listed name must already be in lower case: Dl.quarnel.test is refused here, though an
    // address with DL.Quarnel.TEST passes against the lower-case entry. A port is no part of a
    // name.
    for (const auto& c : { Case { "dl.quarnel.test", true }, Case { "xn--iexample-o0e.test", true }, Case { "a-1.b", true },
                           Case { "", false }, Case { "Dl.quarnel.test", false }, Case { utf8 ("\xc4\xb0"
                                                                                               "x.test"),
                                                                                         false },
                           Case { utf8 ("\xc4\xb1"
                                        "x.test"),
                                  false },
                           Case { utf8 ("d\xc3\xa9.test"), false },
                           Case { "dl quarnel", false }, Case { "dl_quarnel.test", false }, Case { "host:443", false } })
        EXPECT_EQ (isHostName (c.host), c.taken) << c.host;

    // Only A and Z change; the two accented capitals keep their bytes.
    EXPECT_EQ (asciiLowerCase (utf8 ("AbZ\xc4\xb0\xc3\x89-09")), utf8 ("abz\xc4\xb0\xc3\x89-09"));
}

TEST (UrlPolicy, RefusesEveryControlCharacterAnywhere)
{
    const juce::StringArray hosts ("dl.quarnel.test");
    const juce::String url = "https://dl.quarnel.test/r38.tar.gz?a=1#b";
    // Inserts c before index at; an index equal to the length appends it.
    const auto with = [] (const juce::String& text, int at, juce::juce_wchar c) {
        return text.substring (0, at) + juce::String::charToString (c) + text.substring (at);
    };

    // The unchanged address must pass both checks, or the refusals below would prove nothing.
    ASSERT_TRUE (urlAllowed (url, hosts, false));
    ASSERT_TRUE (UpdateChecker::urlAllowedForManifest (url, false));

    // Each C0 control character and DEL in the host, the path, the query, the
    // fragment and last; the characters beside them in the code chart still pass.
    for (int c = 1; c <= 0x7f; c = c == 0x1f ? 0x7f : c + 1)
        for (const int at : { 10, 24, 36, 39, url.length() })
        {
            // Index 10 falls between dl and the dot, 24 after the path's slash, 36 inside a=1, 39
            // after the # and 40 at the end. Zero is left out of the loop since it ends a
            // juce::String.
            EXPECT_FALSE (urlAllowed (with (url, at, (juce::juce_wchar) c), hosts, false)) << c << " at " << at;
            EXPECT_FALSE (urlAllowed (with (url, at, (juce::juce_wchar) c), hosts, true)) << c << " at " << at;
            EXPECT_FALSE (UpdateChecker::urlAllowedForManifest (with (url, at, (juce::juce_wchar) c), false)) << c << " at " << at;
        }

    for (const juce::juce_wchar c : { (juce::juce_wchar) '!', (juce::juce_wchar) '~' })
        EXPECT_TRUE (urlAllowed (with (url, 24, c), hosts, false)) << (int) c;

    EXPECT_FALSE (urlAllowed ("http://127.0.0.1:8080/x" + juce::String::charToString (1), hosts, true));
    EXPECT_TRUE (urlAllowed ("http://127.0.0.1:8080/x", hosts, true));
}
