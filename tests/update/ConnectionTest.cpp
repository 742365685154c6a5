#include "TestServer.h"
#include "UpdateTestSupport.h"

#include "update/UpdateConnection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
const juce::String noAnswer = "no answer from the update server (are you online?)";

Connection::Options tlsOptions() { return { false, TestCertificates::shared().caFile.getFullPathName() }; }

juce::MemoryBlock pattern (size_t n, int seed = 1)
{
    juce::MemoryBlock b (n);
    for (size_t i = 0; i < n; ++i)
        static_cast<char*> (b.getData())[i] = (char) ((i * 131 + (size_t) seed) & 0xff);
    return b;
}

struct TempFolder
{
    TempFolder() : folder (makeTempFolder ("qn-conn")) {}
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

/** Fills the listener's accept queue, so that the next connect hangs. */
struct BacklogFiller
{
    explicit BacklogFiller (int port)
    {
        for (auto& fd : fds)
        {
            fd = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons ((uint16_t) port);
            a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::connect (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a));
        }
    }
    ~BacklogFiller()
    {
        for (auto fd : fds)
            ::close (fd);
    }
    int fds[3] {};
};

/** How soon a cancelled request must be back. One that waited on the network would sit
        out the transport's connect and low-speed timeouts (20 s) or the hung resolver's
        (30 s); on a quiet machine it is back within a few milliseconds. Half the shortest
        of those leaves seconds of room for a sanitizer on a loaded machine. */
constexpr double promptEndMs = 10000.0;

/** How long cancel() itself may take. It takes a lock that is never held across a
        network wait and wakes the request: milliseconds. One that blocked on the
        network (as JUCE's own stream's cancel does with a hung resolver, about 9 s)
        would take seconds. */
constexpr double promptCancelMs = 3000.0;

struct CancelTiming
{
    double cancelMs = 0, endMs = 0;
    Connection::Got got;
};

/** Runs the request on its own thread, cancels it from this one once `ready`
        holds, and measures both sides. */
CancelTiming cancelWhile (Connection& c, std::function<Connection::Got()> request, std::function<bool()> ready,
                          int settleMs)
{
    CancelTiming t;
    std::atomic<bool> finished { false };
    std::atomic<double> endedAt { 0 };
    std::thread worker ([&] { t.got = request(); endedAt = juce::Time::getMillisecondCounterHiRes(); finished = true; });

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) hangGuardMs;
    while (! ready() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    juce::Thread::sleep (settleMs); // the request is now waiting in the scripted stall

    EXPECT_FALSE (finished.load());
    const auto start = juce::Time::getMillisecondCounterHiRes();
    c.cancel();
    t.cancelMs = juce::Time::getMillisecondCounterHiRes() - start;
    worker.join();
    t.endMs = endedAt - start;
    return t;
}
}

TEST (Connection, FetchesOverVerifiedHttps)
{
    TestServer server (true);
    ASSERT_TRUE (server.listening());
    const auto body = pattern (70000);
    Reply r;
    r.body = body;
    server.setReply (r);

    Connection c (tlsOptions());
    const auto got = c.get (server.base() + "/updates/manifest.json", Connection::manifestLimit);
    EXPECT_EQ (got.error, "");
    EXPECT_EQ (got.status, 200);
    EXPECT_EQ (got.body, body);
    EXPECT_EQ (server.paths(), juce::StringArray ("/updates/manifest.json"));
}

TEST (Connection, RefusesUntrustedPeersAndPlainHttp)
{
    for (auto certificate : { TestServer::unknownCa, TestServer::otherName })
    {
        TestServer server (true, 0, certificate);
        server.setReply (Reply {});
        Connection c (tlsOptions());
        const auto got = c.get (server.base() + "/m", Connection::manifestLimit);
        EXPECT_EQ (got.error, noAnswer) << (int) certificate;
        EXPECT_EQ (got.status, 0);
        EXPECT_EQ (got.body.getSize(), 0u);
    }

    // Without the loopback option plain http is not even tried.
    TestServer plain (false);
    plain.setReply (Reply {});
    Connection c (tlsOptions());
    EXPECT_EQ (c.get (plain.base() + "/m", 100).error, noAnswer);
    EXPECT_EQ (plain.connections(), 0);
}

TEST (Connection, NeverFollowsARedirect)
{
    TestServer target (true), server (true);
    target.setReply (Reply {});
    Reply r;
    r.status = 302;
    r.location = target.base() + "/elsewhere";
    server.setReply (r);

    Connection c (tlsOptions());
    const auto got = c.get (server.base() + "/m", Connection::manifestLimit);
    EXPECT_EQ (got.error, "the update server answered 302");
    EXPECT_EQ (got.status, 302);
    EXPECT_EQ (server.connections(), 1);
    EXPECT_EQ (target.connections(), 0);
}

TEST (Connection, GivesThePhraseOfEveryScriptedReply)
{
    TestServer server (true);
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("i.bin");
    const auto exact = pattern (Connection::manifestLimit);
    const auto over = pattern (Connection::manifestLimit + 1);
    const auto installer = pattern (300000, 3);

    struct Case
    {
        juce::String name;
        Reply reply;
        bool isDownload;
        juce::int64 expected;
        juce::String error;
    };
    Reply ok;
    ok.body = exact;
    Reply tooLarge;
    tooLarge.body = over;
    Reply notFound;
    notFound.status = 404;
    notFound.body = pattern (10);
    Reply cutShort;
    cutShort.body = pattern (5000);
    cutShort.closeAfter = 2000;
    Reply trickle;
    trickle.body = installer;
    trickle.pieceBytes = 65536;
    trickle.pieceGapMs = 1;
    Reply oneMore;
    oneMore.body = pattern (300001, 3);
    Reply oneShort;
    oneShort.body = pattern (299999, 3);
    Reply dlCut;
    dlCut.body = installer;
    dlCut.closeAfter = 1000;

    const std::vector<Case> cases = {
        { "exactly the limit", ok, false, 0, "" },
        { "one byte over the limit", tooLarge, false, 0, "the reply was too large" },
        { "a 404", notFound, false, 0, "the update server answered 404" },
        { "a reply cut short", cutShort, false, 0, noAnswer },
        { "a trickled download", trickle, true, 300000, "" },
        { "one byte more", oneMore, true, 300000, "the download is larger than the update list says" },
        { "one byte short", oneShort, true, 300000, "the download stopped part way (299999 of 300000 bytes)" },
        { "a download cut short", dlCut, true, 300000, "the download stopped part way (1000 of 300000 bytes)" },
        { "a 404 download", notFound, true, 10, "the update server answered 404" },
    };

    for (const auto& k : cases)
    {
        server.setReply (k.reply);
        Connection c (tlsOptions());

        if (! k.isDownload)
        {
            const auto got = c.get (server.base() + "/m", Connection::manifestLimit);
            EXPECT_EQ (got.error, k.error) << k.name;
            if (k.error.isEmpty())
                EXPECT_EQ (got.body, k.reply.body) << k.name;
            continue;
        }

        juce::int64 lastProgress = 0;
        int calls = 0;
        const auto got = c.download (server.base() + "/i", file, k.expected, [&] (juce::int64 n) {
            EXPECT_GT (n, lastProgress);
            lastProgress = n;
            ++calls;
            return true;
        });
        EXPECT_EQ (got.error, k.error) << k.name;
        EXPECT_LE (file.getSize(), k.expected) << k.name; // a piece beyond the size is never written

        if (k.error.isEmpty())
        {
            juce::MemoryBlock written;
            file.loadFileAsData (written);
            EXPECT_EQ (written, k.reply.body);
            EXPECT_EQ (lastProgress, k.expected);
            EXPECT_GE (calls, 4);
        }
        file.deleteFile();
    }
}

TEST (Connection, WritesOnlyANewFileAndNeverThroughALink)
{
    TestServer server (true);
    TempFolder temp;
    Reply r;
    r.body = pattern (1000);
    server.setReply (r);

    const auto outside = temp.folder.getChildFile ("outside");
    outside.replaceWithText ("keep");
    const auto target = temp.folder.getChildFile ("i.bin");
    ASSERT_TRUE (outside.createSymbolicLink (target, true));

    Connection c (tlsOptions());
    const auto got = c.download (server.base() + "/i", target, 1000, {});
    EXPECT_EQ (got.error, "");
    EXPECT_EQ (outside.loadFileAsString(), "keep");
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (target.getSize(), 1000);

    // A folder that cannot take the file.
    Connection d (tlsOptions());
    const auto missing = temp.folder.getChildFile ("no/such/i.bin");
    EXPECT_EQ (d.download (server.base() + "/i", missing, 1000, {}).error,
               "could not write to " + missing.getParentDirectory().getFullPathName());

    // A progress callback that says stop cancels.
    Connection e (tlsOptions());
    target.deleteFile();
    EXPECT_EQ (e.download (server.base() + "/i", target, 1000, [] (juce::int64) { return false; }).error, "cancelled");
    EXPECT_TRUE (e.isCancelled());
}

TEST (Connection, CancelEndsEveryWaitAtOnce)
{
    const juce::String path = "/updates/manifest.json";

    // Connecting to a server whose queue is full.
    {
        TestServer server (true);
        Reply hang;
        hang.neverAccept = true;
        server.setReply (hang);
        BacklogFiller filler (server.port());
        Connection c (tlsOptions());
        const auto t = cancelWhile (
            c, [&] { return c.get (server.base() + path, 1000); }, [] { return true; }, 50);
        EXPECT_EQ (t.got.error, "cancelled") << "connecting";
        EXPECT_LT (t.cancelMs, promptCancelMs);
        EXPECT_LT (t.endMs, promptEndMs) << "connecting";
    }

    // The handshake, the wait for the reply and the body.
    for (auto stall : { Reply::beforeHandshake, Reply::beforeReply, Reply::inBody })
    {
        TestServer server (true);
        Reply r;
        r.stall = stall;
        r.body = pattern (200000);
        server.setReply (r);
        Connection c (tlsOptions());
        const auto t = cancelWhile (
            c, [&] { return c.get (server.base() + path, Connection::manifestLimit); },
            [&] { return server.connections() > 0; }, 50);
        EXPECT_EQ (t.got.error, "cancelled") << (int) stall;
        EXPECT_LT (t.cancelMs, promptCancelMs);
        EXPECT_LT (t.endMs, promptEndMs) << (int) stall;
    }

    // A cancelled connection sends nothing more.
    TestServer server (true);
    server.setReply (Reply {});
    Connection c (tlsOptions());
    c.cancel();
    EXPECT_EQ (c.get (server.base() + path, 10).error, "cancelled");
    EXPECT_EQ (server.connections(), 0);
}

TEST (Connection, CancelEndsAHungResolve)
{
    if (privateNetworkRefusal.isNotEmpty())
        GTEST_SKIP() << "needs the private network namespace: " << privateNetworkRefusal;

    HungResolver resolver;
    ASSERT_TRUE (resolver.ok());
    Connection c (tlsOptions());
    const auto t = cancelWhile (
        c, [&] { return c.get ("https://updates.quarnel.test/updates/manifest.json", 10); },
        [] { return true; }, 50);
    EXPECT_EQ (t.got.error, "cancelled");
    EXPECT_LT (t.cancelMs, promptCancelMs);
    EXPECT_LT (t.endMs, promptEndMs);
}

TEST (Connection, EndsATrickledManifestAtItsBoundButNotADownload)
{
    // 150 bytes a second, above the low-speed rule's 100: only the whole-request
    // bound of get() ends it.
    TestServer server (true);
    Reply trickle;
    trickle.body = pattern (6000); // 40 s at that pace
    trickle.pieceBytes = 15;
    trickle.pieceGapMs = 100;
    server.setReply (trickle);

    // It ends at the bound while the trickle still runs: a slow machine only makes
    // the trickle longer.
    auto options = tlsOptions();
    options.getTimeoutMs = 1500;
    Connection c (options);
    auto start = juce::Time::getMillisecondCounterHiRes();
    const auto got = c.get (server.base() + "/updates/manifest.json", Connection::manifestLimit);
    auto took = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_EQ (got.error, noAnswer);
    EXPECT_GT (took, 1400.0);
    EXPECT_EQ (server.repliesSent(), 0) << "the request ran to the end of the reply, " << took << " ms";

    // A download as slow runs past that bound to its end.
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("i.bin");
    trickle.body = pattern (400, 2);
    server.setReply (trickle);
    Connection d (options);
    start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (d.download (server.base() + "/i", file, 400, {}).error, "");
    took = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GT (took, 2000.0);
    EXPECT_EQ (file.getSize(), 400);
}
