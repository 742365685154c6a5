#pragma once

#include "tests/support/HangGuard.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace quarnel::update::test
{

using quarnel::test::hangGuardMs;

/** A throw-away certificate authority and certificates made at run time. */
struct TestCertificates
{
    TestCertificates();
    ~TestCertificates();

    juce::File folder;
    juce::File caFile;                        // the trusted test CA (PEM), for the transport's CA option
    juce::String serverCert, serverKey;       // PEM: localhost and 127.0.0.1, signed by the CA
    juce::String otherNameCert, otherNameKey; // PEM: other.test, signed by the CA
    juce::String unknownCaCert, unknownCaKey; // PEM: localhost, signed by another CA

    static const TestCertificates& shared();
};

/** One scripted reply. */
struct Reply
{
    int status = 200;
    juce::MemoryBlock body;
    juce::int64 contentLength = -1; // announced length; -1 announces the body's size
    juce::String location;          // a Location header when not empty
    int pieceBytes = 0;             // > 0: the body goes out in pieces of this size...
    int pieceGapMs = 0;             // ...with this pause after each
    juce::int64 closeAfter = -1;    // >= 0: the connection closes after this many body bytes
    enum Stall
    {
        none,
        beforeHandshake,
        beforeReply,
        inBody
    };
    Stall stall = none;       // hold the connection silent (inBody: after half the body)
    bool neverAccept = false; // never take a connection: connects hang once the backlog is full
};

/** An HTTP(S) responder on 127.0.0.1 for the tests: serves scripted replies,
    one connection at a time, on its own thread. Every wait is bounded and it stops
    by itself after its lifetime. The bounds are hang guards, never part of a
    scripted reply: a peer slowed down by a loaded machine is still served. */
class TestServer
{
public:
    enum Certificate
    {
        trusted,
        otherName,
        unknownCa
    };

    /** port 0 picks a free port. */
    TestServer (bool tls, int port = 0, Certificate certificate = trusted, int lifetimeMs = hangGuardMs);
    ~TestServer();

    void setReply (std::function<Reply (const juce::String& path)> script);
    void setReply (const Reply& reply)
    {
        setReply ([reply] (const juce::String&) { return reply; });
    }

    int port() const noexcept { return boundPort; }
    bool listening() const noexcept { return listenFd >= 0; }
    int connections() const noexcept { return accepted.load(); }
    /** How many silent connections the peer closed while the server still held them. */
    int hungUpOnSilence() const noexcept { return hungUp.load(); }
    /** How many replies went out whole, body and all. */
    int repliesSent() const noexcept { return sentWhole.load(); }
    juce::StringArray paths() const;
    juce::String base() const; // "https://127.0.0.1:port" or "http://…"
    void stop();

private:
    void serve();
    void handle (int fd);

    const bool tls;
    int listenFd = -1, boundPort = 0;
    void* context = nullptr;
    std::atomic<bool> stopping { false };
    std::atomic<int> accepted { 0 }, hungUp { 0 }, sentWhole { 0 };
    mutable std::mutex mutex;
    std::function<Reply (const juce::String&)> script;
    juce::StringArray requested;
    bool neverAccept = false;
    juce::uint32 deadline = 0;
    std::thread thread;
};

/** A UDP socket on 127.0.0.1:53 that takes queries and never answers, with
    /etc/resolv.conf bind-mounted over (inside the private mount namespace) to
    name it: a resolver that hangs. */
class HungResolver
{
public:
    HungResolver();
    ~HungResolver();
    bool ok() const noexcept { return mounted && fd >= 0; }

private:
    int fd = -1;
    bool mounted = false;
    juce::File folder, file;
};

} // namespace quarnel::update::test
