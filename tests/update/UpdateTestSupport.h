#pragma once

#include "update/UpdateChecker.h"
#include "update/UpdateManifest.h"

#include "tests/support/HangGuard.h"

#include <juce_events/juce_events.h>

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

namespace quarnel::update::test
{

using quarnel::test::hangGuardMs;

/** A new folder of the temporary folder that no other test process can pick too
    (mkdtemp; on Windows a random 64-bit name); the caller deletes it. */
inline juce::File makeTempFolder (const char* prefix)
{
#if JUCE_WINDOWS
    juce::Random random;
    random.setSeedRandomly();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile (juce::String (prefix) + "-" + juce::String::toHexString (random.nextInt64()));
    return ! folder.exists() && folder.createDirectory() ? folder : juce::File();
#else
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
    return ::mkdtemp (pattern.data()) != nullptr ? juce::File (juce::String (pattern)) : juce::File();
#endif
}

/** A well-formed SHA-256 digest in the form manifests carry it. */
inline const juce::String exampleSha256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

/** Empty when the process runs in its private network and mount namespaces, else why not. */
extern juce::String privateNetworkRefusal;

/** A signing key pair made from a fixed seed; no key is ever stored. */
struct TestKeys
{
    explicit TestKeys (std::uint8_t seedByte = 7)
    {
        if (sodium_init() < 0)
            std::abort();
        unsigned char seed[crypto_sign_SEEDBYTES];
        std::fill (std::begin (seed), std::end (seed), seedByte);
        crypto_sign_seed_keypair (publicKey.data(), secretKey, seed);
    }

    juce::MemoryBlock sign (const juce::MemoryBlock& message) const
    {
        juce::MemoryBlock sig (crypto_sign_BYTES);
        crypto_sign_detached (static_cast<unsigned char*> (sig.getData()), nullptr,
                              static_cast<const unsigned char*> (message.getData()), message.getSize(), secretKey);
        return sig;
    }

    PublicKey publicKey {};
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES] {};
};

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** The signed message of a payload: the format tag, a line feed, the payload. */
inline juce::MemoryBlock signedMessage (const juce::MemoryBlock& payload)
{
    juce::MemoryBlock m (manifestFormat, std::strlen (manifestFormat));
    m.append ("\n", 1);
    m.append (payload.getData(), payload.getSize());
    return m;
}

inline juce::String base64 (const juce::MemoryBlock& b)
{
    return juce::Base64::toBase64 (b.getData(), b.getSize());
}

/** A whole manifest document over the payload bytes, signed with the keys. */
inline juce::String signedDocument (const TestKeys& keys, const juce::MemoryBlock& payload)
{
    return "{\"format\":\"" + juce::String (manifestFormat) + "\",\"payload\":\"" + base64 (payload)
           + "\",\"signature\":\"" + base64 (keys.sign (signedMessage (payload))) + "\"}";
}

inline juce::String signedDocument (const TestKeys& keys, const juce::String& payloadJson)
{
    return signedDocument (keys, bytesOf (payloadJson));
}

inline juce::String sha256Hex (const juce::MemoryBlock& data)
{
    unsigned char d[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (d, static_cast<const unsigned char*> (data.getData()), data.getSize());
    return juce::String::toHexString (d, (int) sizeof (d), 0);
}

/** depth empty arrays, one inside the other. */
inline juce::String nestedArrays (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}

/** count (up to 262 144) JSON object members with distinct three-character keys,
    8 bytes each with their commas: "AAA":1,"BAA":1,... */
inline juce::String distinctMembers (int count)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    juce::MemoryOutputStream out;

    for (int i = 0; i < count; ++i)
        out << (i > 0 ? ",\"" : "\"") << letters[i % 64] << letters[(i / 64) % 64] << letters[(i / 4096) % 64] << "\":1";

    return out.toString();
}

/** A JSON array of count + 1 ones: [1,1,...,1] */
inline juce::String manyNumbers (int count)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << "1,";
    return "[" + out.toString() + "1]";
}

/** An unsigned outer document of 1 MiB, but for a few bytes, of 131 066 members. */
inline juce::String manyKeysDocument()
{
    return "{\"format\":\"quarn-update-manifest/1\"," + distinctMembers (131066) + "}";
}

/** Runs fn on a JUCE thread of the update job's name and stack size and waits
    for it; false when it had not ended within the time. */
inline bool runOnUpdaterThread (std::function<void()> fn, int timeoutMs = hangGuardMs)
{
    struct Runner : juce::Thread
    {
        explicit Runner (std::function<void()> f) : juce::Thread ("Quarnel updater"), work (std::move (f)) {}
        void run() override { work(); }
        std::function<void()> work;
    } runner (std::move (fn));

    runner.startThread();
    return runner.waitForThreadToExit (timeoutMs);
}

/** Runs the message loop until the condition holds or the time is up. */
inline bool runUntil (const std::function<bool()>& condition, int timeoutMs = hangGuardMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

/** Runs what is queued on the message thread now, for a bounded moment. */
inline void drainMessages (int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

} // namespace quarnel::update::test
