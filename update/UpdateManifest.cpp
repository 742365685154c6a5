/*
 * Turns the bytes of a signed update list into a manifest, or into a refusal with a kind and a
 * message. The outer JSON document holds a format tag and, in base64, a payload and its signature;
 * the two openManifest overloads check these in turn and hand the payload to readPayload only once
 * the signature verifies. Both JSON texts go through scanJson before JUCE parses them. For the
 * payload, that scan also fills SizeTexts and AddressNuls, which readPayload needs beside the
 * parsed tree. The first failed check refuses the whole list, so a caller gets no half-read
 * manifest.
 */
#include "update/UpdateManifest.h"

#include "base/HwSafeXml.h"
#include "update/UpdateBuildSettings.h"
#include "update/UpdateUrlPolicy.h"

#include <sodium.h>

#include <cstring>
#include <limits>
#include <vector>

namespace quarnel::update
{

namespace core_detail
{
    // Starts from a fresh Opened, so whatever readPayload had gathered before the failed check is
    // dropped.
    Opened refuse (Refusal refusal, const juce::String& message)
    {
        Opened o;
        o.refusal = refusal;
        o.message = message;
        return o;
    }

    // Capitals fail too: a digest has to be written in lowercase.
    bool isHex64 (const juce::String& text)
    {
        return text.length() == 64 && text.containsOnly ("0123456789abcdef");
    }

    bool nestsAtMost (const juce::String& text, int depthLimit)
    {
        // Only depth is bounded here. Text that scanJson cannot read also gives false, as does a
        // depthLimit below 1.
        return scanJson (text, { depthLimit, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() });
    }

    juce::int64 sizeFromText (const juce::String& text)
    {
        // The longest size taken, 4294967296, has ten digits, so the length test loses no valid
        // size and keeps the conversion well inside 64 bits. "012", "1e3" and "-5" all give 0,
        // which callers read as no size.
        if (text.isEmpty() || text.length() > 10 || ! text.containsOnly ("0123456789") || text[0] == '0')
            return 0;

        // Ten digits can still be too many: "4294967297" passes the test above and becomes 0 here.
        const auto size = text.getLargeIntValue();
        return size <= 4294967296LL ? size : 0;
    }
}

namespace
{
    using core_detail::refuse;

    const char* const notAManifest = "not a " QN_UPDATE_MAKER " update manifest";
    const char* const unknownSchema = "unknown update list schema";

    bool sodiumReady()
    {
        // The static runs sodium_init once, even with several threads calling; a failure is kept
        // for the life of the process.
        static const bool ready = sodium_init() >= 0;
        return ready;
    }

    bool decodeBase64 (const juce::String& text, juce::MemoryBlock& bytes)
    {
        // With false the stream replaces what the block held instead of appending to it. The flush
        // trims the block to the decoded length, which openManifest goes on to check.
        juce::MemoryOutputStream out (bytes, false);
        const bool ok = juce::Base64::convertFromBase64 (out, text);
        out.flush();
        return ok;
    }

    juce::String textOf (const juce::var& object, const char* key)
    {
        // A missing key and a JSON null both come out as empty text, so callers need one isEmpty
        // test. Numbers are converted: a version written as 2 reads as "2".
        const auto& v = object[key];
        return v.isVoid() || v.isUndefined() ? juce::String() : v.toString();
    }

    /** The JSON object of the text, or a void var; a text beyond the limits is
        never parsed. */
    juce::var parseObject (const juce::String& text, const JsonLimits& limits)
    {
        if (! scanJson (text, limits))
            return {};

        auto parsed = juce::JSON::parse (text);
        return parsed.isObject() ? parsed : juce::var();
    }

    /** The installer sizes of a payload as written, by product and platform key.
        JUCE's parser keeps the last of members with one key, so a later member
        drops what an earlier one of the same key held. */
    struct SizeTexts
    {
        std::map<juce::String, std::map<juce::String, juce::String>> texts; // product, platform: size

        void member (const juce::StringArray& keys, const juce::String& number)
        {
            // The depth of the key path tells what is being met: 1 is "products", 2 a product, 3
            // its "platforms", 4 a platform, 5 a field of it. Other members of a product, such as
            // its name, leave the sizes alone.
            const auto n = keys.size();

            if (n == 0 || keys[0] != "products" || (n >= 3 && keys[2] != "platforms"))
                return;

            // scanJson reports a container before its contents, so a repeated one is emptied here
            // first and then filled again by its own members.
            if (n == 1)
                texts.clear();
            else if (n <= 3)
                texts.erase (keys[1]);
            else if (n == 4 || keys[4] == "size")
                texts[keys[1]].erase (keys[3]);

            // A size that is not a number has empty text and stays erased. With "size": 5 followed
            // by "size": "x", the 5 is gone and the installer has no size.
            if (n == 5 && keys[4] == "size" && number.isNotEmpty())
                texts[keys[1]][keys[3]] = number;
        }

        juce::int64 size (const juce::String& product, const juce::String& platform) const
        {
            // Uses find because the method is const; an unknown product or platform gives 0, as a
            // malformed size does.
            const auto p = texts.find (product);

            if (p == texts.end())
                return 0;

            const auto i = p->second.find (platform);
            return i != p->second.end() ? core_detail::sizeFromText (i->second) : 0;
        }
    };

    /** The payload's bytes as text. A juce::String ends at its first NUL, so a NUL
        byte is read as its escape, "\u0000", as the parser reads any other control
        character of a string as itself; after an odd run of back-slashes, which
        escapes it, as the rest of that escape. The parser refuses the escape
        wherever the address rule below does not take it, as it refused the cut text. */
    juce::String payloadText (const juce::MemoryBlock& payload)
    {
        const auto* bytes = static_cast<const char*> (payload.getData());
        const auto size = payload.getSize();

        // Without a NUL the bytes convert as they are, and the copy below is skipped.
        if (std::memchr (bytes, 0, size) == nullptr)
            return juce::String::fromUTF8 (bytes, (int) size);

        juce::MemoryOutputStream text (size + 64);
        size_t backSlashes = 0;

        for (size_t i = 0; i < size; ++i)
        {
            // After two back-slashes and a NUL the run is even, so a whole escape is written.
            // After three, the last one already opens an escape and only "u0000" is added.
            if (bytes[i] == 0)
                text << ((backSlashes % 2) != 0 ? "u0000" : "\\u0000");
            else
                text.writeByte (bytes[i]);

            // Any byte other than a back-slash, a NUL included, ends the run.
            backSlashes = bytes[i] == '\\' ? backSlashes + 1 : 0;
        }

        return text.toUTF8();
    }

    /** The escapes of a NUL in installer addresses: a juce::String cannot hold the
        character and the parser refuses its escape, which refused the whole payload
        as no JSON. Each one is read as U+0001 ("\u0001", the same length) instead,
        and the address policy refuses that as every control character: the payload
        is refused at that installer, in the words of any other refused address. */
    struct AddressNuls
    {
        std::vector<size_t> offsets;

        bool take (const juce::StringArray& keys, size_t offset)
        {
            // Only the path products, product, "platforms", platform, "url" is taken. False
            // elsewhere makes scanJson fail, and the payload is then refused as an unknown schema.
            if (keys.size() != 5 || keys[0] != "products" || keys[2] != "platforms" || keys[4] != "url")
                return false;

            offsets.push_back (offset);
            return true;
        }

        juce::String replacedIn (const juce::String& text) const
        {
            if (offsets.empty())
                return text;

            // The offsets count UTF-8 bytes of the scanned text, so this must be given that same
            // text. Equal lengths keep the later offsets right after each change.
            juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

            for (const auto offset : offsets)
                static_cast<char*> (bytes.getData())[offset + 5] = '1'; // \u0000 -> \u0001

            return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
        }
    };

    Opened readPayload (const juce::MemoryBlock& payload, bool allowLoopback)
    {
        // openManifest's check covered the outer document, where the payload was still base64; the
        // decoded bytes need their own.
        if (! hw::SafeXml::isValidUtf8 (static_cast<const char*> (payload.getData()), payload.getSize()))
            return refuse (Refusal::content, unknownSchema);

        const auto text = payloadText (payload);
        SizeTexts sizes;
        AddressNuls nuls;
        juce::var root;

        // The scan must finish before the parse, as replacedIn uses the offsets it collects. If it
        // fails, root stays void and the next test refuses.
        if (scanJson (
                text, core_detail::payloadLimits,
                [&sizes] (const juce::StringArray& keys, const juce::String& number) { sizes.member (keys, number); },
                [&nuls] (const juce::StringArray& keys, size_t offset) { return nuls.take (keys, offset); }))
            root = juce::JSON::parse (nuls.replacedIn (text));

        if (! root.isObject() || (int) root["schema"] != 1)
            return refuse (Refusal::content, unknownSchema);

        Opened opened;
        auto& m = opened.manifest;
        m.issued = textOf (root, "issued");

        // A name that fails isHostName is skipped rather than refused; the list is refused only if
        // none is left. The hosts must be read before the products, whose addresses are checked
        // against them.
        if (const auto* hosts = root["allowed_hosts"].getArray())
            for (const auto& h : *hosts)
                if (h.isString() && isHostName (h.toString()))
                    m.allowedHosts.add (h.toString());

        if (m.allowedHosts.isEmpty())
            return refuse (Refusal::content, "the update list names no download hosts");

        // This var keeps a reference to the object, so the raw pointer below stays valid through
        // the loop.
        const auto products = root["products"];
        auto* productsObject = products.getDynamicObject();

        if (! products.isObject() || productsObject == nullptr)
            return refuse (Refusal::content, "the update list has no products");

        for (const auto& product : productsObject->getProperties())
        {
            const auto key = product.name.toString();
            const auto& entry = product.value;

            Release r;
            r.key = key;
            r.name = textOf (entry, "name");
            r.notes = textOf (entry, "notes");
            r.page = textOf (entry, "page");
            const auto version = Version::parse (textOf (entry, "version"));

            // An entry that is not an object ends here too, since textOf gives it an empty name.
            if (! version || r.name.isEmpty())
                return refuse (Refusal::content, key + ": no name or version");

            r.version = *version;

            if (r.page.isNotEmpty() && ! r.page.startsWith ("https://"))
                return refuse (Refusal::content, key + ": the page is not https");

            const auto platforms = entry["platforms"];
            auto* platformsObject = platforms.getDynamicObject();

            if (! platforms.isObject() || platformsObject == nullptr)
                return refuse (Refusal::content, key + ": no platforms");

            for (const auto& platform : platformsObject->getProperties())
            {
                const auto label = key + " " + platform.name.toString();
                const auto& item = platform.value;
                Installer inst;
                inst.url = textOf (item, "url");
                inst.sha256 = textOf (item, "sha256");
                inst.minOs = textOf (item, "min_os");
                // Taken from the digits as written, not from the parsed value, so forms such as
                // 1e3 or 12.0 are refused instead of being converted.
                inst.size = sizes.size (key, platform.name.toString());

                if (! urlAllowed (inst.url, m.allowedHosts, allowLoopback))
                    return refuse (Refusal::content, label + ": the installer is not https on an allowed host");

                // A missing, malformed or too large size has already become 0 and fails the lower
                // bound.
                if (inst.size < 1 || inst.size > 4294967296LL)
                    return refuse (Refusal::content, label + ": no size");

                if (! core_detail::isHex64 (inst.sha256))
                    return refuse (Refusal::content, label + ": no sha256");

                if (inst.minOs.isNotEmpty() && ! Version::parse (inst.minOs))
                    return refuse (Refusal::content, label + ": min_os is not a version");

                r.platforms[platform.name.toString()] = inst;
            }

            // Stored only after every platform of the product has passed.
            m.products[key] = std::move (r);
        }

        return opened;
    }
}

bool verifyEd25519 (const std::uint8_t* signature, const std::uint8_t* publicKey,
                    const std::uint8_t* message, size_t length)
{
    // The signature must point at crypto_sign_BYTES bytes; no length is passed for it, so the
    // caller checks that first. If libsodium failed to start, the answer is false.
    return sodiumReady()
           && crypto_sign_verify_detached (signature, message, (unsigned long long) length, publicKey) == 0;
}

Opened openManifest (const void* data, size_t numBytes, const PublicKey& publicKey, bool allowLoopback)
{
    // Empty input skips this test and is refused by the other overload, because scanJson fails on
    // empty text.
    if (numBytes > 0 && ! hw::SafeXml::isValidUtf8 (static_cast<const char*> (data), numBytes))
        return refuse (Refusal::format, notAManifest);

    return openManifest (juce::String::fromUTF8 (static_cast<const char*> (data), (int) numBytes),
                         publicKey, allowLoopback);
}

Opened openManifest (const juce::String& text, const PublicKey& publicKey, bool allowLoopback)
{
    const auto doc = parseObject (text, core_detail::outerLimits);

    if (! doc.isObject() || textOf (doc, "format") != manifestFormat || ! doc["payload"].isString())
        return refuse (Refusal::format, notAManifest);

    // A missing or empty signature has its own refusal kind, apart from one that is present but
    // wrong.
    if (! doc.hasProperty ("signature") || textOf (doc, "signature").isEmpty())
        return refuse (Refusal::notSigned, "the update list is not signed");

    const auto payloadText = doc["payload"].toString();
    juce::MemoryBlock payload;

    if (payloadText.isEmpty() || ! decodeBase64 (payloadText, payload) || payload.getSize() == 0)
        return refuse (Refusal::format, "the update list's payload is not base64");

    juce::MemoryBlock signature;

    if (! decodeBase64 (textOf (doc, "signature"), signature) || signature.getSize() != crypto_sign_BYTES)
        return refuse (Refusal::signature, "the update list's signature is malformed");

    // The signed message is the format tag, one 0x0a byte and the decoded payload bytes, not their
    // base64 text. A signer has to build exactly this sequence, and a signature made under another
    // tag does not verify.
    const std::string tag (manifestFormat);
    std::vector<std::uint8_t> message (tag.begin(), tag.end());
    message.push_back (0x0a);
    const auto* p = static_cast<const std::uint8_t*> (payload.getData());
    message.insert (message.end(), p, p + payload.getSize());

    if (! verifyEd25519 (static_cast<const std::uint8_t*> (signature.getData()), publicKey.data(),
                         message.data(), message.size()))
        return refuse (Refusal::signature, "the update list's signature does not verify");

    // The payload's JSON is first read here, after the signature has verified over these same
    // bytes.
    return readPayload (payload, allowLoopback);
}

} // namespace quarnel::update
