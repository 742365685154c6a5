// Mutations of a valid signed manifest, made here from a fixed seed: the reader
// must open each one whole or refuse it with one of its stated reasons, never
// crash, and never take content the signature does not cover.
#include "UpdateTestSupport.h"

#include "update/UpdateManifest.h"
#include "update/UpdateUrlPolicy.h"

#include <gtest/gtest.h>

#include <map>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
juce::String basePayload()
{
    const auto installer = [] (const juce::String& host, const juce::String& size, const juce::String& minOs) {
        return "{\"url\":\"https://" + host + "/r38.tar.gz\",\"size\":" + size + ",\"sha256\":\"" + exampleSha256
               + "\",\"min_os\":\"" + minOs + "\"}";
    };

    return "{\"schema\":1,\"issued\":\"2026-12-01\",\"allowed_hosts\":[\"dl.quarnel.test\",\"b.test\"],\"products\":{"
           "\"LustrelDemo\":{\"name\":\"QN-R38 Enhancer\",\"notes\":\"Fixes.\",\"page\":\"https://quarnel.test/r38\","
           "\"version\":\"1.0.3\",\"platforms\":{\"linux-x64\":"
           + installer ("dl.quarnel.test", "1234", "")
           + ",\"win-x64\":" + installer ("b.test", "4294967296", "10.0.19041") + "}},"
                                                                                  "\"Other\":{\"name\":\"Other\",\"version\":2,\"platforms\":{}}}}";
}

/** The mutations: byte changes, stray tokens, quote swaps, deep arrays behind
        a single-quoted string, and objects and arrays of very many members. */
class Mutator
{
public:
    explicit Mutator (juce::int64 seed) : random (seed)
    {
        for (const int d : { 30, 31, 32, 33, 2000, 100000 })
            deep.add (nestedArrays (d));
        for (const int n : { 15, 17, 1023, 1025, 20000, 131066 })
        {
            const auto m = distinctMembers (n);
            many.add (",\"x\":{" + m + "}");
            many.add (",\"x\":[" + m.replaceCharacter (':', ',') + "]");
        }
    }

    /** One to three small changes, or up to two and then a large one; the large
            ones come last, so the small ones never copy a large text. */
    juce::String mutate (juce::String text)
    {
        const bool large = random.nextInt (6) == 0;

        for (int steps = (large ? 0 : 1) + random.nextInt (3); --steps >= 0;)
            text = once (text, random.nextInt (7));

        return large ? once (text, 7 + random.nextInt (2)) : text;
    }

private:
    /** Anywhere, or as often just before a comma or closing bracket, where a
            member or element may follow. */
    int at (const juce::String& text)
    {
        const auto anywhere = random.nextInt (text.length() + 1);

        if (random.nextBool())
            return anywhere;

        const auto boundary = text.indexOfAnyOf (",}]", anywhere);
        return boundary < 0 ? anywhere : boundary;
    }

    juce::String once (const juce::String& text, int kind)
    {
        static const char* const tokens[] = {
            "'",
            "\"",
            "\\",
            "[",
            "]",
            "{",
            "}",
            ",",
            ":",
            " ",
            "'\"'",
            "\"'\"",
            "'\\''",
            "\"\\\"\"",
            "-",
            "- 1",
            "1e999",
            "-0",
            "18446744073709551617",
            "null",
            "true",
            "\\u0000",
            "\\uD800",
            "\xc3\xa9",
            ",\"size\":18446744073709551617",
            ",\"size\":'5'",
            ",\"products\":{}",
            ",\"allowed_hosts\":[\"\xc4\xb0x.test\"]",
        };

        const auto pos = at (text);

        switch (kind)
        {
            case 0: // one character changed
            {
                if (text.isEmpty())
                    return text;
                const auto i = random.nextInt (text.length());
                return text.substring (0, i) + juce::String::charToString ((juce::juce_wchar) (32 + random.nextInt (95)))
                       + text.substring (i + 1);
            }
            case 1: // a span removed
                return text.substring (0, pos) + text.substring (pos + 1 + random.nextInt (8));
            case 2: // a span repeated
            {
                const auto span = text.substring (pos, pos + 1 + random.nextInt (40));
                return text.substring (0, pos) + span + span + text.substring (pos);
            }
            case 3:
                return text.substring (0, pos) + tokens[random.nextInt ((int) std::size (tokens))] + text.substring (pos);
            case 4: // a double quote becomes a single one
            {
                const auto quote = text.indexOfChar (random.nextInt (juce::jmax (1, text.length())), '"');
                return quote < 0 ? text : text.substring (0, quote) + "'" + text.substring (quote + 1);
            }
            case 7: // deep arrays behind a lone quote in single quotes
                return text.substring (0, pos) + (random.nextBool() ? ",\"x\":['\"'," : ",['\"',")
                       + deep[random.nextInt (deep.size())] + ",'\"']" + text.substring (pos);
            case 8: // very many members, in an object or as an array
                return text.substring (0, pos) + many[random.nextInt (many.size())] + text.substring (pos);
            case 5: // a number replaced by a long one
            {
                const auto digitAt = text.indexOfAnyOf ("0123456789", pos);
                if (digitAt < 0)
                    return text;
                juce::String number;
                for (int n = 1 + random.nextInt (25); --n >= 0;)
                    number << juce::String (random.nextInt (10));
                return text.substring (0, digitAt) + (random.nextBool() ? "-" : "") + number + text.substring (digitAt + 1);
            }
            default: // a member's quotes swapped for single ones
            {
                const auto quote = text.indexOfChar (pos, '"');
                const auto end = quote < 0 ? -1 : text.indexOfChar (quote + 1, '"');
                return end < 0 ? text : text.substring (0, quote) + "'" + text.substring (quote + 1, end) + "'" + text.substring (end + 1);
            }
        }
    }

    juce::Random random;
    juce::StringArray deep, many;
};

bool statedMessage (Refusal refusal, const juce::String& message)
{
    static const std::map<Refusal, juce::StringArray> exact = {
        { Refusal::format, { "not a " QN_MAKER_NAME " update manifest", "the update list's payload is not base64" } },
        { Refusal::notSigned, { "the update list is not signed" } },
        { Refusal::signature, { "the update list's signature is malformed", "the update list's signature does not verify" } },
        { Refusal::content, { "unknown update list schema", "the update list names no download hosts", "the update list has no products" } },
    };
    static const juce::StringArray contentEnds = { ": no name or version", ": the page is not https", ": no platforms",
                                                   ": the installer is not https on an allowed host", ": no size",
                                                   ": no sha256", ": min_os is not a version" };

    if (refusal == Refusal::none)
        return message.isEmpty();

    const auto found = exact.find (refusal);
    if (found != exact.end() && found->second.contains (message))
        return true;

    if (refusal == Refusal::content)
        for (const auto& end : contentEnds)
            if (message.endsWith (end))
                return true;

    return false;
}

/** What an opened manifest promises, whatever its text was. */
juce::String brokenPromise (const Manifest& m)
{
    if (m.allowedHosts.isEmpty())
        return "no hosts";

    for (const auto& h : m.allowedHosts)
        if (! isHostName (h))
            return "host " + h;

    for (const auto& [key, release] : m.products)
    {
        if (release.name.isEmpty() || key != release.key)
            return key + ": name or key";

        for (const auto& [platform, i] : release.platforms)
            if (! urlAllowed (i.url, m.allowedHosts, false) || i.size < 1 || i.size > 4294967296LL
                || ! core_detail::isHex64 (i.sha256) || (i.minOs.isNotEmpty() && ! Version::parse (i.minOs)))
                return key + " " + platform;
    }

    return {};
}

juce::String summary (const Manifest& m)
{
    juce::String s = m.issued + "|" + m.allowedHosts.joinIntoString (",");
    for (const auto& [key, r] : m.products)
    {
        s << "|" << key << ":" << r.name << ":" << r.notes << ":" << r.page << ":" << r.version.toString();
        for (const auto& [platform, i] : r.platforms)
            s << ":" << platform << "=" << i.url << "," << juce::String (i.size) << "," << i.sha256 << "," << i.minOs;
    }
    return s;
}
}

TEST (ManifestFuzz, MutationsOpenWholeOrRefuseWithAStatedReason)
{
    const TestKeys keys;
    const auto payload = basePayload();
    const auto document = signedDocument (keys, payload);
    const auto base = openManifest (document, keys.publicKey, false);
    ASSERT_EQ (base.refusal, Refusal::none) << base.message;
    const auto baseSummary = summary (base.manifest);

    std::map<int, int> outcomes; // by refusal, of both kinds of mutation
    int failures = 0;

    ASSERT_TRUE (runOnUpdaterThread ([&] {
        Mutator mutator (0x51a7e);

        for (int i = 0; i < 1600 && failures < 10; ++i)
        {
            // Even cases change the unsigned outer document, odd ones the payload,
            // signed again, so that the payload's reader sees them too.
            const bool outer = (i & 1) == 0;
            const auto text = outer ? mutator.mutate (document) : signedDocument (keys, mutator.mutate (payload));
            const auto o = openManifest (text, keys.publicKey, false);
            ++outcomes[(int) o.refusal];

            juce::String fault;
            if (! statedMessage (o.refusal, o.message))
                fault = "unstated refusal " + juce::String ((int) o.refusal) + ": " + o.message;
            else if (o.refusal == Refusal::none && brokenPromise (o.manifest).isNotEmpty())
                fault = "opened against the schema: " + brokenPromise (o.manifest);
            else if (o.refusal == Refusal::none && outer && summary (o.manifest) != baseSummary)
                fault = "opened content the signature does not cover";
            else if (o.refusal != Refusal::none && (! o.manifest.products.empty() || ! o.manifest.allowedHosts.isEmpty()))
                fault = "a refusal with a manifest";

            if (fault.isNotEmpty())
            {
                ++failures;
                ADD_FAILURE() << "case " << i << ": " << fault << "\n"
                              << text.substring (0, 400);
            }
        }
    },
                                     600000));

    EXPECT_EQ (failures, 0);

    // The mutations reach every stage of the reader.
    for (const auto r : { Refusal::none, Refusal::format, Refusal::signature, Refusal::content })
        EXPECT_GT (outcomes[(int) r], 10) << (int) r;
}
