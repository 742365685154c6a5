#include "UpdateTestSupport.h"

#include "update/UpdateManifest.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
juce::String installerJson (const juce::String& size = "1234", const juce::String& sha = exampleSha256,
                            const juce::String& url = "https://dl.quarnel.test/r38.tar.gz",
                            const juce::String& minOs = "")
{
    return "{\"url\":\"" + url + "\",\"size\":" + size + ",\"sha256\":\"" + sha + "\",\"min_os\":\"" + minOs + "\"}";
}

juce::String productJson (const juce::String& platforms = "{\"linux-x64\":" + installerJson() + "}",
                          const juce::String& version = "\"1.0.3\"", const juce::String& name = "QN-R38 Enhancer",
                          const juce::String& page = "https://quarnel.test/r38")
{
    return "{\"name\":\"" + name + "\",\"notes\":\"Fixes.\",\"page\":\"" + page + "\",\"version\":" + version
           + ",\"platforms\":" + platforms + "}";
}

/** An empty products text stands for the one good product. */
juce::String payloadJson (const juce::String& products = {},
                          const juce::String& hosts = "[\"dl.quarnel.test\"]", const juce::String& schema = "1")
{
    if (products.isEmpty())
        return payloadJson ("{\"LustrelDemo\":" + productJson() + "}", hosts, schema);

    return "{\"schema\":" + schema + ",\"issued\":\"2026-12-01\",\"allowed_hosts\":" + hosts
           + ",\"products\":" + products + "}";
}

juce::MemoryBlock fromHex (const char* hex)
{
    juce::MemoryBlock b;
    b.loadFromHexString (hex);
    return b;
}

const TestKeys& keys()
{
    static const TestKeys k;
    return k;
}

Opened open (const juce::String& document) { return openManifest (document, keys().publicKey, false); }

/** The payload's bytes, with a NUL byte for each "<NUL>" of its text. */
juce::MemoryBlock withNulBytes (const juce::String& payload)
{
    const char nul = 0;
    juce::MemoryBlock bytes;
    auto rest = payload;

    for (int at; (at = rest.indexOf ("<NUL>")) >= 0; rest = rest.substring (at + 5))
    {
        bytes.append (rest.toRawUTF8(), (size_t) at); // ASCII before the mark
        bytes.append (&nul, 1);
    }

    bytes.append (rest.toRawUTF8(), rest.getNumBytesAsUTF8());
    return bytes;
}

/** The signed document with `extra` more members of its own. */
juce::String goodDocWithOuterMembers (const TestKeys& k, const juce::String& payload, int extra)
{
    auto doc = signedDocument (k, payload).dropLastCharacters (1);
    for (int i = 0; i < extra; ++i)
        doc << ",\"m" << i << "\":" << i;
    return doc + "}";
}
}

TEST (Ed25519, VerifiesTheRfc8032Vectors)
{
    struct Vector
    {
        const char* seed;
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        { "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
          "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
          "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b" },
        { "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
          "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
          "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00" },
        { "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
          "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
          "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a" },
    };

    for (const auto& v : vectors)
    {
        const auto pk = fromHex (v.publicKey);
        auto message = fromHex (v.message);
        auto sig = fromHex (v.signature);
        const auto* m = static_cast<const std::uint8_t*> (message.getData());
        const auto* s = static_cast<std::uint8_t*> (sig.getData());
        const auto* k = static_cast<const std::uint8_t*> (pk.getData());

        EXPECT_TRUE (verifyEd25519 (s, k, m, message.getSize())) << v.publicKey;

        // The vector's own key pair derives the same public key.
        std::uint8_t derived[32], secret[64];
        crypto_sign_seed_keypair (derived, secret, static_cast<const std::uint8_t*> (fromHex (v.seed).getData()));
        EXPECT_EQ (juce::String::toHexString (derived, 32, 0), v.publicKey);

        // One flipped bit of the signature or the message no longer verifies.
        static_cast<std::uint8_t*> (sig.getData())[0] ^= 1;
        EXPECT_FALSE (verifyEd25519 (s, k, m, message.getSize()));
        static_cast<std::uint8_t*> (sig.getData())[0] ^= 1;
        message.append ("x", 1);
        EXPECT_FALSE (verifyEd25519 (s, k, static_cast<const std::uint8_t*> (message.getData()), message.getSize()));
    }
}

TEST (Manifest, OpensAWholeManifest)
{
    const auto o = open (signedDocument (keys(), payloadJson ("{\"LustrelDemo\":" + productJson() + ",\"Other\":"
                                                                  + productJson ("{}", "2") + "}",
                                                              "[\"dl.quarnel.test\",\"Upper.test\",7,\"\",\"b.test\",\"\\u00fcn\\u00ef.test\",\"dl_x.test\",\"\\u0130x.test\"]")));
    ASSERT_EQ (o.refusal, Refusal::none) << o.message;
    EXPECT_EQ (o.message, "");
    EXPECT_EQ (o.manifest.issued, "2026-12-01");
    EXPECT_EQ (o.manifest.allowedHosts, juce::StringArray ("dl.quarnel.test", "b.test"));
    ASSERT_EQ (o.manifest.products.size(), 2u);

    const auto& r = o.manifest.products.at ("LustrelDemo");
    EXPECT_EQ (r.key, "LustrelDemo");
    EXPECT_EQ (r.name, "QN-R38 Enhancer");
    EXPECT_EQ (r.notes, "Fixes.");
    EXPECT_EQ (r.page, "https://quarnel.test/r38");
    EXPECT_EQ (r.version.toString(), "1.0.3");
    const auto& i = r.platforms.at ("linux-x64");
    EXPECT_EQ (i.url, "https://dl.quarnel.test/r38.tar.gz");
    EXPECT_EQ (i.size, 1234);
    EXPECT_EQ (i.sha256, exampleSha256);
    EXPECT_EQ (o.manifest.products.at ("Other").version.toString(), "2"); // a JSON number read as text
    EXPECT_TRUE (o.manifest.products.at ("Other").platforms.empty());
}

TEST (Manifest, RefusesByTheRulesInOrder)
{
    const auto& k = keys();
    const auto good = payloadJson();
    const auto goodDoc = signedDocument (k, good);
    const auto sig = base64 (k.sign (signedMessage (bytesOf (good))));
    const auto doc = [] (const juce::String& payload, const juce::String& signature) {
        return "{\"format\":\"quarn-update-manifest/1\",\"payload\":" + payload + ",\"signature\":" + signature + "}";
    };
    const auto quoted = [] (const juce::String& s) { return "\"" + s + "\""; };
    const auto productPayload = [] (const juce::String& product) {
        return payloadJson ("{\"LustrelDemo\":" + productJson() + ",\"Z\":" + product + "}");
    };
    const auto installerPayload = [&] (const juce::String& installer) {
        return productPayload (productJson ("{\"linux-x64\":" + installerJson() + ",\"win-x64\":" + installer + "}"));
    };
    const auto withProduct = [&] (const juce::String& product) { return signedDocument (k, productPayload (product)); };
    const auto withInstaller = [&] (const juce::String& installer) { return signedDocument (k, installerPayload (installer)); };

    // The payload of one byte flipped, the signature over other messages.
    auto flipped = bytesOf (good);
    static_cast<char*> (flipped.getData())[10] ^= 1;
    auto sigBytes = k.sign (signedMessage (bytesOf (good)));
    auto sig63 = sigBytes;
    sig63.setSize (63);
    auto sig65 = sigBytes;
    sig65.append ("x", 1);
    auto noLineFeed = juce::MemoryBlock (manifestFormat, std::strlen (manifestFormat));
    noLineFeed.append (good.toRawUTF8(), good.getNumBytesAsUTF8());
    auto extraLineFeed = signedMessage (bytesOf (good));
    extraLineFeed.append ("\n", 1);

    const juce::String format = "not a " QN_MAKER_NAME " update manifest";
    const juce::String schema = "unknown update list schema";

    struct Case
    {
        juce::String name, document;
        Refusal refusal;
        juce::String message;
    };
    std::vector<Case> cases = {
        { "not JSON", "{", Refusal::format, format },
        { "an array", "[1]", Refusal::format, format },
        { "other format", goodDoc.replace ("manifest/1", "manifest/2"), Refusal::format, format },
        { "payload a number", doc ("12", quoted (sig)), Refusal::format, format },
        { "no signature", "{\"format\":\"quarn-update-manifest/1\",\"payload\":" + quoted (base64 (bytesOf (good))) + "}",
          Refusal::notSigned, "the update list is not signed" },
        { "empty signature", doc (quoted (base64 (bytesOf (good))), "\"\""), Refusal::notSigned, "the update list is not signed" },
        { "empty payload", doc ("\"\"", quoted (sig)), Refusal::format, "the update list's payload is not base64" },
        { "payload not base64", doc ("\"***\"", quoted (sig)), Refusal::format, "the update list's payload is not base64" },
        { "signature not base64", doc (quoted (base64 (bytesOf (good))), "\"***\""), Refusal::signature,
          "the update list's signature is malformed" },
        { "signature of 63 bytes", doc (quoted (base64 (bytesOf (good))), quoted (base64 (sig63))), Refusal::signature,
          "the update list's signature is malformed" },
        { "signature of 65 bytes", doc (quoted (base64 (bytesOf (good))), quoted (base64 (sig65))), Refusal::signature,
          "the update list's signature is malformed" },
        { "payload changed", doc (quoted (base64 (flipped)), quoted (sig)), Refusal::signature,
          "the update list's signature does not verify" },
        { "signed without the line feed", doc (quoted (base64 (bytesOf (good))), quoted (base64 (k.sign (noLineFeed)))),
          Refusal::signature, "the update list's signature does not verify" },
        { "signed with a line feed after", doc (quoted (base64 (bytesOf (good))), quoted (base64 (k.sign (extraLineFeed)))),
          Refusal::signature, "the update list's signature does not verify" },
        { "signed by another key", signedDocument (TestKeys (9), good), Refusal::signature,
          "the update list's signature does not verify" },
        { "payload not an object", signedDocument (k, juce::String ("[1,2]")), Refusal::content, schema },
        { "schema 2", signedDocument (k, payloadJson ({}, "[\"dl.quarnel.test\"]", "2")), Refusal::content, schema },
        { "no hosts", signedDocument (k, payloadJson ({}, "[]")), Refusal::content, "the update list names no download hosts" },
        { "only an upper-case host", signedDocument (k, payloadJson ({}, "[\"Dl.quarnel.test\"]")), Refusal::content,
          "the update list names no download hosts" },
        { "hosts not an array", signedDocument (k, payloadJson ({}, "\"dl.quarnel.test\"")), Refusal::content,
          "the update list names no download hosts" },
        { "products an array", signedDocument (k, payloadJson ("[]")), Refusal::content, "the update list has no products" },
        { "no name", withProduct (productJson ("{}", "\"1.0\"", "")), Refusal::content, "Z: no name or version" },
        { "bad version", withProduct (productJson ("{}", "\"1.0-beta\"")), Refusal::content, "Z: no name or version" },
        { "http page", withProduct (productJson ("{}", "\"1\"", "N", "http://quarnel.test")), Refusal::content,
          "Z: the page is not https" },
        { "platforms an array", withProduct (productJson ("[]")), Refusal::content, "Z: no platforms" },
        { "installer on another host", withInstaller (installerJson ("5", exampleSha256, "https://evil.test/x")), Refusal::content,
          "Z win-x64: the installer is not https on an allowed host" },
        { "installer on http", withInstaller (installerJson ("5", exampleSha256, "http://dl.quarnel.test/x")), Refusal::content,
          "Z win-x64: the installer is not https on an allowed host" },
        { "size 0", withInstaller (installerJson ("0")), Refusal::content, "Z win-x64: no size" },
        { "size 2^32 + 1", withInstaller (installerJson ("4294967297")), Refusal::content, "Z win-x64: no size" },
        { "size -1", withInstaller (installerJson ("-1")), Refusal::content, "Z win-x64: no size" },
        { "size as text", withInstaller (installerJson ("\"5\"")), Refusal::content, "Z win-x64: no size" },
        { "size with a fraction", withInstaller (installerJson ("5.5")), Refusal::content, "Z win-x64: no size" },
        { "size with an exponent", withInstaller (installerJson ("5e2")), Refusal::content, "Z win-x64: no size" },
        { "upper-case digest", withInstaller (installerJson ("5", exampleSha256.toUpperCase())), Refusal::content, "Z win-x64: no sha256" },
        { "short digest", withInstaller (installerJson ("5", exampleSha256.dropLastCharacters (1))), Refusal::content, "Z win-x64: no sha256" },
        { "bad min_os", withInstaller (installerJson ("5", exampleSha256, "https://dl.quarnel.test/x", "ten")), Refusal::content,
          "Z win-x64: min_os is not a version" },
        { "url checked before size", withInstaller (installerJson ("0", "x", "https://evil.test/x")), Refusal::content,
          "Z win-x64: the installer is not https on an allowed host" },
    };

    // Every C0 control character and DEL in an installer's address, escaped or as it
    // is, refuses the address as any other: the transport would refuse it unsent.
    // So does a NUL, escaped or as a byte (which a back-slash escapes too), while a
    // NUL anywhere else still leaves the payload unread.
    const juce::String address = "Z win-x64: the installer is not https on an allowed host";
    const auto withUrl = [&] (const juce::String& url) { return withInstaller (installerJson ("5", exampleSha256, url)); };
    const auto withUrlBytes = [&] (const juce::String& url) {
        return signedDocument (k, withNulBytes (installerPayload (installerJson ("5", exampleSha256, url))));
    };

    for (int c = 1; c <= 0x7f; c = c == 0x1f ? 0x7f : c + 1)
    {
        const auto hex = juce::String::toHexString (c).paddedLeft ('0', 4);
        cases.push_back ({ "U+" + hex + " escaped in an address", withUrl ("https://dl.quarnel.test/r38\\u" + hex + ".tar.gz"),
                           Refusal::content, address });
        cases.push_back ({ "U+" + hex + " as it is in an address",
                           withUrl ("https://dl.quarnel.test/r38.tar.gz?" + juce::String::charToString ((juce::juce_wchar) c)), Refusal::content, address });
    }

    const std::vector<Case> nuls = {
        { "a NUL escaped in the path", withUrl ("https://dl.quarnel.test/r38\\u0000.tar.gz"), Refusal::content, address },
        { "a NUL escaped in the host", withUrl ("https://dl.quarnel.test\\u0000/r38.tar.gz"), Refusal::content, address },
        { "a NUL escaped last", withUrl ("https://dl.quarnel.test/r38.tar.gz\\u0000"), Refusal::content, address },
        { "a NUL byte in the path", withUrlBytes ("https://dl.quarnel.test/r38<NUL>.tar.gz"), Refusal::content, address },
        { "a NUL byte after a back-slash", withUrlBytes ("https://dl.quarnel.test/r38\\<NUL>.tar.gz"), Refusal::content, address },
        { "a NUL byte after two back-slashes", withUrlBytes ("https://dl.quarnel.test/r38\\\\<NUL>.tar.gz"), Refusal::content, address },
        { "a NUL address after a bad version", withProduct (productJson ("{\"win-x64\":" + installerJson ("5", exampleSha256, "https://dl.quarnel.test/\\u0000") + "}", "\"x\"")),
          Refusal::content, "Z: no name or version" },
        { "a NUL escaped in the notes", withProduct (productJson().replace ("Fixes.", "Fi\\u0000xes.")), Refusal::content, schema },
        { "a NUL byte in the notes", signedDocument (k, withNulBytes (productPayload (productJson().replace ("Fixes.", "Fi<NUL>xes.")))),
          Refusal::content, schema },
        { "a NUL escaped in the name", withProduct (productJson ("{}", "\"1\"", "N\\u0000")), Refusal::content, schema },
        { "a NUL escaped in a digest", withInstaller (installerJson ("5", exampleSha256 + "\\u0000")), Refusal::content, schema },
        { "a NUL escaped in a platform key", withProduct (productJson ("{\"win\\u0000\":" + installerJson() + "}")), Refusal::content, schema },
        { "a NUL escaped in an address in an array", withInstaller ("{\"url\":[\"https://dl.quarnel.test/\\u0000\"],\"size\":5,\"sha256\":\"" + exampleSha256 + "\"}"),
          Refusal::content, schema },
        { "a NUL escaped in a url member elsewhere", signedDocument (k, good.dropLastCharacters (1) + ",\"url\":\"https://dl.quarnel.test/\\u0000\"}"),
          Refusal::content, schema },
        { "a NUL byte between members", signedDocument (k, withNulBytes (good.replace (",\"issued\"", ",<NUL>\"issued\""))), Refusal::content, schema },
    };
    cases.insert (cases.end(), nuls.begin(), nuls.end());

    for (const auto& c : cases)
    {
        const auto o = open (c.document);
        EXPECT_EQ ((int) o.refusal, (int) c.refusal) << c.name;
        EXPECT_EQ (o.message, c.message) << c.name;
        EXPECT_TRUE (o.manifest.products.empty() && o.manifest.allowedHosts.isEmpty()) << c.name;
    }

    // The edges that open.
    for (const auto& document : { withInstaller (installerJson ("4294967296")),
                                  withProduct (productJson ("{}", "\"1\"", "N", "")),
                                  signedDocument (k, payloadJson ("{}")),
                                  signedDocument (k, withNulBytes (good + "<NUL>x")) }) // not read, as before
        EXPECT_EQ (open (document).refusal, Refusal::none) << document;
}

TEST (Manifest, RefusesNestingBombsAndMalformedUtf8WithoutACrash)
{
    const auto& k = keys();
    const auto bomb = nestedArrays;
    const auto deepPayload = "{\"schema\":1,\"x\":" + bomb (100000) + "}";
    juce::MemoryBlock badUtf8Payload (payloadJson().toRawUTF8(), payloadJson().getNumBytesAsUTF8());
    static_cast<char*> (badUtf8Payload.getData())[20] = (char) 0xc3; // a lead byte followed by ASCII
    juce::MemoryBlock badOuter (signedDocument (k, payloadJson()).toRawUTF8(), 40);
    badOuter.append ("\xed\xa0\x80", 3); // an encoded surrogate

    std::vector<Opened> results (5);
    ASSERT_TRUE (runOnUpdaterThread ([&] {
        results[0] = openManifest ("{\"a\":" + bomb (100000) + "}", k.publicKey, false);
        results[1] = openManifest (signedDocument (k, deepPayload), k.publicKey, false);
        results[2] = openManifest (signedDocument (k, badUtf8Payload), k.publicKey, false);
        results[3] = openManifest (badOuter.getData(), badOuter.getSize(), k.publicKey, false);
        results[4] = openManifest (signedDocument (k, "{\"schema\":1,\"allowed_hosts\":[\"a.test\"],\"products\":{},\"x\":" + bomb (29) + "}"),
                                   k.publicKey, false);
    }));

    EXPECT_EQ (results[0].message, "not a " QN_MAKER_NAME " update manifest");
    EXPECT_EQ (results[1].message, "unknown update list schema");
    EXPECT_EQ ((int) results[1].refusal, (int) Refusal::content);
    EXPECT_EQ (results[2].message, "unknown update list schema");
    EXPECT_EQ (results[3].message, "not a " QN_MAKER_NAME " update manifest");
    EXPECT_EQ (results[4].refusal, Refusal::none) << results[4].message; // 32 levels in all still open

    // Brackets inside strings do not count; the bound is exact.
    EXPECT_TRUE (core_detail::nestsAtMost ("[\"[[[[\\\"[[\"]", 1));
    EXPECT_TRUE (core_detail::nestsAtMost (bomb (32), 32));
    EXPECT_FALSE (core_detail::nestsAtMost (bomb (33), 32));
}

TEST (Manifest, RefusesNestingHiddenBehindEitherQuoteKind)
{
    const auto& k = keys();
    const auto nest = nestedArrays;
    const juce::String format = "\"format\":\"quarn-update-manifest/1\"";
    const auto good = payloadJson();
    const auto goodDoc = signedDocument (k, good);
    const auto payloadWith = [&] (const juce::String& member) { return signedDocument (k, good.dropLastCharacters (1) + ",\"x\":" + member + "}"); };
    const auto outerWith = [&] (const juce::String& member) { return goodDoc.dropLastCharacters (1) + ",\"x\":" + member + "}"; };

    struct Case
    {
        juce::String name, document;
        Refusal refusal;
    };
    std::vector<Case> cases = {
        // 140 051 bytes: a lone double quote in single quotes before 70 000 levels.
        { "a double quote in single quotes, outer", "{\"x\":['\"'," + nest (70000) + ",'\"']," + format + "}", Refusal::format },
        { "a single quote in double quotes, outer", "{\"x\":[\"'\"," + nest (70000) + ",\"'\"]," + format + "}", Refusal::format },
        { "escaped quotes of both kinds, outer", "{\"x\":['\\'\"',\"\\\"'\"," + nest (70000) + "]," + format + "}", Refusal::format },
        { "an escaped back-slash before the quote", "{\"x\":['\\\\'," + nest (70000) + ",'\\\\']," + format + "}", Refusal::format },
        { "a single-quoted string hiding a bracket", "{\"x\":['[\"'," + nest (70000) + "]," + format + "}", Refusal::format },
        { "a double quote in single quotes, payload", payloadWith ("['\"'," + nest (70000) + ",'\"']"), Refusal::content },
        { "a single quote in double quotes, payload", payloadWith ("[\"'\"," + nest (70000) + ",\"'\"]"), Refusal::content },
        { "escaped quotes, payload", payloadWith ("['\\'\"'," + nest (70000) + "]"), Refusal::content },
    };

    // Depths at, one over and far over the limit, in both documents; the outermost
    // object counts one level, so the member may nest one level less.
    for (const int depth : { core_detail::maxNesting - 1, core_detail::maxNesting, 1000, 70000 })
    {
        const auto r = depth < core_detail::maxNesting ? Refusal::none : Refusal::format;
        cases.push_back ({ "outer, member depth " + juce::String (depth), outerWith ("['\"'," + nest (depth - 1) + "]"), r });
        cases.push_back ({ "payload, member depth " + juce::String (depth), payloadWith ("['\"'," + nest (depth - 1) + "]"),
                           depth < core_detail::maxNesting ? Refusal::none : Refusal::content });
    }

    std::vector<Opened> results (cases.size());
    ASSERT_TRUE (runOnUpdaterThread ([&] {
        for (size_t i = 0; i < cases.size(); ++i)
            results[i] = open (cases[i].document);
    }));

    EXPECT_EQ (cases[0].document.length(), 140051);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ ((int) results[i].refusal, (int) cases[i].refusal) << cases[i].name << ": " << results[i].message;
        EXPECT_EQ (results[i].message, cases[i].refusal == Refusal::format    ? "not a " QN_MAKER_NAME " update manifest"
                                       : cases[i].refusal == Refusal::content ? "unknown update list schema"
                                                                              : "")
            << cases[i].name;
    }

    // The scan reads what the parser reads: brackets in strings of either kind do
    // not count, whatever quote or escape they hold; the parser's own refusals refuse.
    struct Scan
    {
        const char* text;
        bool withinOne;
    };
    for (const auto& c : { Scan { "['[[', \"[[\"]", true }, Scan { "['\\'[', \"\\\"[\"]", true },
                           Scan { "['\"[', [1]]", false }, Scan { "[\"'[\", [1]]", false },
                           Scan { "[\"\\\\\", [1]]", false }, Scan { "{\"a\":'[',}", true },
                           Scan { "[-'x']", false }, Scan { "[1, ]", true }, Scan { "['\\u12G4']", false },
                           Scan { "{'a':1}", false }, Scan { "{\"\":1}", false }, Scan { "[tru]", false },
                           Scan { "['\\u0000']", false }, Scan { "['\\u00e9\\n\\q\\/']", true }, Scan { "['a\\']", false },
                           Scan { "[1.5e3, -2, true, false, null] trailing", true } })
        EXPECT_EQ (core_detail::nestsAtMost (c.text, 1), c.withinOne) << c.text;
}

TEST (Manifest, RefusesHugeDocumentsInABoundedParse)
{
    const auto& k = keys();

    const auto outerKeys = manyKeysDocument();
    const auto good = payloadJson();

    struct Case
    {
        juce::String name, document;
        Refusal refusal;
    };
    const std::vector<Case> cases = {
        { "131 066 keys, outer", outerKeys, Refusal::format },
        { "a 1 MiB array of numbers, outer", "{\"format\":\"quarn-update-manifest/1\",\"x\":" + manyNumbers (524250) + "}", Refusal::format },
        { "30 000 keys, payload", signedDocument (k, good.dropLastCharacters (1) + "," + distinctMembers (30000) + "}"),
          Refusal::content },
        { "an array of 70 000 numbers, payload", signedDocument (k, good.dropLastCharacters (1) + ",\"x\":" + manyNumbers (70000) + "}"),
          Refusal::content },
    };

    EXPECT_LE (outerKeys.getNumBytesAsUTF8(), 1048576u);
    EXPECT_GT (outerKeys.getNumBytesAsUTF8(), 1048500u);

    // Refused by the reader's own limits; what that costs is bench_update's
    // BM_OpenRefusedHugeManifest.
    for (const auto& c : cases)
    {
        const auto o = open (c.document);
        EXPECT_EQ ((int) o.refusal, (int) c.refusal) << c.name << ": " << o.message;
    }

    // Members and values up to the bounds still open.
    const auto atBounds = good.dropLastCharacters (1) + ",\"x\":{" + distinctMembers (core_detail::payloadLimits.members) + "}}";
    EXPECT_EQ (open (signedDocument (k, atBounds)).refusal, Refusal::none);
    EXPECT_EQ (open (goodDocWithOuterMembers (k, good, core_detail::outerLimits.members - 3)).refusal, Refusal::none);
    EXPECT_EQ (open (goodDocWithOuterMembers (k, good, core_detail::outerLimits.members - 2)).refusal, Refusal::format);
}

TEST (Manifest, TakesTheSizeAsWritten)
{
    struct Case
    {
        const char* text;
        juce::int64 size;
    }; // size 0: refused
    const Case cases[] = {
        { "18446744073709551617", 0 },
        { "-18446744073709551611", 0 },
        { "36893488147419104466", 0 },
        { "0", 0 },
        { "1", 1 },
        { "4294967296", 4294967296LL },
        { "4294967297", 0 },
        { "9999999999", 0 },
        { "1.0", 0 },
        { "1e3", 0 },
        { "1E3", 0 },
        { "-1", 0 },
        { "- 5", 0 },
        { "01234", 0 },
        { "00", 0 },
        { "12345678901234567890", 0 },
        { "1234", 1234 },
        { "\"1234\"", 0 },
        { "'1234'", 0 },
        { "true", 0 },
        { "null", 0 },
        { "[5]", 0 },
        { "{\"size\":5}", 0 },
        // JUCE's parser keeps the last member of a key, and so does the size.
        { "5,\"size\":\"x\"", 0 },
        { "\"x\",\"size\":6", 6 },
        { "5,\"size\":7", 7 },
    };

    for (const auto& c : cases)
    {
        const auto installer = "{\"url\":\"https://dl.quarnel.test/x\",\"sha256\":\"" + exampleSha256 + "\",\"size\":" + juce::String (c.text) + "}";
        const auto o = open (signedDocument (keys(), payloadJson ("{\"Z\":" + productJson ("{\"win-x64\":" + installer + "}") + "}")));

        if (c.size == 0)
        {
            EXPECT_EQ ((int) o.refusal, (int) Refusal::content) << c.text;
            EXPECT_EQ (o.message, "Z win-x64: no size") << c.text;
        }
        else
        {
            ASSERT_EQ (o.refusal, Refusal::none) << c.text << ": " << o.message;
            EXPECT_EQ (o.manifest.products.at ("Z").platforms.at ("win-x64").size, c.size) << c.text;
        }
    }

    // A platform, product or products object given twice keeps only its last
    // sizes, as the parser keeps only its last value.
    const auto platforms = [] (const juce::String& size) { return "{\"win-x64\":" + installerJson (size) + "}"; };
    const auto twice = [] (const juce::String& first, const juce::String& second) { return first.dropLastCharacters (1) + "," + second.substring (1); };
    const auto platformTwice = productJson (twice (platforms ("5"), "{\"win-x64\":{\"url\":\"https://dl.quarnel.test/x\",\"sha256\":\"" + exampleSha256 + "\"}}"));
    for (const auto& product : { platformTwice,
                                 twice (productJson (platforms ("5")), "{\"platforms\":{\"win-x64\":{\"url\":\"https://dl.quarnel.test/x\",\"sha256\":\"" + exampleSha256 + "\"}}}") })
    {
        const auto o = open (signedDocument (keys(), payloadJson ("{\"Z\":" + product + "}")));
        EXPECT_EQ (o.message, "Z win-x64: no size") << product;
    }
    const auto o = open (signedDocument (keys(), payloadJson ({}).dropLastCharacters (1) + ",\"products\":{\"Z\":" + productJson (platforms ("9")) + "}}"));
    ASSERT_EQ (o.refusal, Refusal::none) << o.message;
    EXPECT_EQ (o.manifest.products.count ("LustrelDemo"), 0u);
    EXPECT_EQ (o.manifest.products.at ("Z").platforms.at ("win-x64").size, 9);
}

TEST (Version, ParsesComparesAndPrints)
{
    struct P
    {
        const char* text;
        const char* printed;
    };
    for (const P& p : { P { " v1.0.2 ", "1.0.2" }, P { "V7", "7" }, P { "1.2.3.4", "1.2.3.4" }, P { "000001", "1" },
                        P { "01.002", "1.2" }, P { "999999.0", "999999.0" } })
    {
        const auto v = Version::parse (p.text);
        ASSERT_TRUE (v.has_value()) << p.text;
        EXPECT_EQ (v->toString(), p.printed);
    }

    for (const char* bad : { "", " ", "v", "1.2.3.4.5", "1..2", ".1", "1.", "1.0-beta", "1234567", "1,2", "vv1", "- 1" })
        EXPECT_FALSE (Version::parse (bad).has_value()) << bad;

    const auto cmp = [] (const char* a, const char* b) { return Version::parse (a)->compare (*Version::parse (b)); };
    EXPECT_EQ (cmp ("1.0", "1.0.0"), 0);
    EXPECT_EQ (cmp ("1.10", "1.9"), 1);
    EXPECT_EQ (cmp ("1.0.2", "1.0.10"), -1);
    EXPECT_EQ (cmp ("2", "1.99.99.99"), 1);
    EXPECT_EQ (cmp ("1.0.0.1", "1"), 1);
}
