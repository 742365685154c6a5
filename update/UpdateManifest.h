#pragma once

#include "update/UpdateJsonScan.h"
#include "update/UpdateVersion.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>

namespace quarnel::update
{

/** The Ed25519 public key that update manifests are verified with. */
using PublicKey = std::array<std::uint8_t, 32>;

/** The format tag of the outer document, also the start of the signed message. */
inline constexpr const char* manifestFormat = "quarn-update-manifest/1";

/** One platform's installer of a release. */
struct Installer
{
    juce::String url;
    juce::int64 size = 0; // exact size in bytes, 1..4294967296
    juce::String sha256;  // 64 lower-case hexadecimal digits
    juce::String minOs;   // oldest supported OS version; empty for none
};

/** One product entry of the manifest. */
struct Release
{
    juce::String key, name, notes, page;
    Version version;
    std::map<juce::String, Installer> platforms;
};

/** The payload of an opened manifest. */
struct Manifest
{
    juce::String issued;
    juce::StringArray allowedHosts;
    std::map<juce::String, Release> products;
};

enum class Refusal : int
{
    none = 0,
    format = 1, // not a manifest of this format, or the payload is not Base64
    notSigned = 2,
    signature = 3, // malformed or not verifying
    content = 4    // the signed payload breaks the schema
};

/** The manifest, or one refusal with its reason; never a manifest in part. */
struct Opened
{
    Refusal refusal = Refusal::none;
    juce::String message;
    Manifest manifest;
};

/** Reads a downloaded manifest: the whole of it verified and checked, or one
    refusal. Pure and safe on any thread. Both documents are scanned by the JSON
    parser's grammar first: one that nests deeper or holds more members or values
    than its limits is refused before JUCE's recursive parser sees it. */
Opened openManifest (const juce::String& text, const PublicKey& publicKey, bool allowLoopback);

/** The same for the raw bytes of a reply: malformed UTF-8 is refused as not a
    manifest before the bytes become text. */
Opened openManifest (const void* data, size_t numBytes, const PublicKey& publicKey, bool allowLoopback);

/** True when the 64-byte signature of the message verifies with the 32-byte key. */
bool verifyEd25519 (const std::uint8_t* signature, const std::uint8_t* publicKey,
                    const std::uint8_t* message, size_t length);

namespace core_detail
{
    /** Deepest nesting of arrays and objects accepted in the outer document and in
        the payload; a manifest is five levels deep. */
    inline constexpr int maxNesting = 32;

    /** What the unsigned outer document may hold: it has three members. */
    inline constexpr JsonLimits outerLimits { maxNesting, 16, 64 };

    /** What the signed payload may hold, far beyond any real manifest. */
    inline constexpr JsonLimits payloadLimits { maxNesting, 1024, 65536 };

    Opened refuse (Refusal refusal, const juce::String& message);

    /** Exactly 64 characters, all of "0123456789abcdef". */
    bool isHex64 (const juce::String& text);

    /** True when JUCE's JSON parser would read the text, nesting arrays and
        objects no deeper than depthLimit (brackets inside strings of either quote
        kind do not count). */
    bool nestsAtMost (const juce::String& text, int depthLimit);

    /** An installer size as written in the payload: a JSON integer of one to ten
        digits without sign, fraction, exponent or leading zero, from 1 to
        4294967296; 0 for any other text. */
    juce::int64 sizeFromText (const juce::String& text);
}

} // namespace quarnel::update
