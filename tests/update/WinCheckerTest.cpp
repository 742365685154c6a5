// The update checker on Windows from the check to the started installer, as a user
// named with non-ASCII letters meets it: TMP and TEMP in such a folder, a signed
// manifest and the installer from a loopback server, the card's buttons pressed
// in turn, and the installer (a stand-in that reports how it was started) handed
// to the shell by the checker's own launcher. And the library that holds the
// connection stays loaded once libcurl has run in it.
#include "CheckerTestAccess.h"
#include "WinTestSupport.h"

#include "update/UpdateChecker.h"
#include "update/UpdateConfig.h"
#include "update/UpdateFiles.h"

#include <atomic>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
using State = UpdateChecker::CardState;

class CheckerJuce : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const checkerJuce = ::testing::AddGlobalTestEnvironment (new CheckerJuce);

/** Plain HTTP/1.1 on 127.0.0.1: every GET is answered with what `reply` gives
        for its path, then the connection closes. */
class LoopbackServer : private juce::Thread
{
public:
    explicit LoopbackServer (std::function<juce::MemoryBlock (const juce::String&)> replyFor)
        : juce::Thread ("update test server"), reply (std::move (replyFor))
    {
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LoopbackServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (10000);
    }

    int port() const { return listener.getBoundPort(); }
    int requestsFor (const juce::String& prefix) const
    {
        const juce::ScopedLock l (lock);
        int n = 0;
        for (const auto& p : paths)
            n += p.startsWith (prefix) ? 1 : 0;
        return n;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, 100) != 1)
                continue;

            if (std::unique_ptr<juce::StreamingSocket> peer { listener.waitForNextConnection() })
                serve (*peer);
        }
    }

    void serve (juce::StreamingSocket& peer)
    {
        juce::MemoryOutputStream request;
        char buffer[4096];

        while (! request.toString().contains ("\r\n\r\n") && peer.waitUntilReady (true, 5000) == 1)
        {
            const int n = peer.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                return;
            request.write (buffer, (size_t) n);
        }

        const auto path = request.toString().fromFirstOccurrenceOf ("GET ", false, false).upToFirstOccurrenceOf (" ", false, false);
        {
            const juce::ScopedLock l (lock);
            paths.add (path);
        }

        const auto body = reply (path);
        const auto head = juce::String (body.getSize() > 0 ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found")
                          + "\r\nContent-Length: " + juce::String ((juce::int64) body.getSize())
                          + "\r\nConnection: close\r\n\r\n";
        juce::MemoryBlock out (head.toRawUTF8(), head.getNumBytesAsUTF8());
        out.append (body.getData(), body.getSize());

        // One send takes what fits in the socket's buffer.
        for (size_t sent = 0; sent < out.getSize();)
        {
            if (peer.waitUntilReady (false, 10000) != 1)
                return;
            const int n = peer.write (static_cast<const char*> (out.getData()) + sent, (int) (out.getSize() - sent));
            if (n <= 0)
                return;
            sent += (size_t) n;
        }

        // Closed only once the client has closed: a socket closed with bytes still
        // unsent would reset the connection and cut the reply short.
        while (peer.waitUntilReady (true, 10000) == 1 && peer.read (buffer, (int) sizeof (buffer), false) > 0)
        {}
    }

    juce::StreamingSocket listener;
    std::function<juce::MemoryBlock (const juce::String&)> reply;
    juce::CriticalSection lock;
    juce::StringArray paths;
};

struct WinCheckerRig
{
    WinCheckerRig()
        : server ([this] (const juce::String& path) { return path == "/updates/manifest.json" ? bytesOf (manifest)
                                                             : path == "/dl/setup.exe"        ? installerBytes
                                                                                              : juce::MemoryBlock(); })
    {
        const auto setup = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("qn_fake_setup.exe");
        setup.loadFileAsData (installerBytes);

        const auto origin = "http://127.0.0.1:" + juce::String (server.port());
        const auto payload = "{\"schema\":1,\"issued\":\"x\",\"allowed_hosts\":[\"127.0.0.1\"],\"products\":{\"LustrelDemo\":"
                             "{\"name\":\"QN-R38 Enhancer\",\"notes\":\"\",\"page\":\"https://quarnel.test/r38\",\"version\":\"1.0.3\","
                             "\"platforms\":{\"win-x64\":{\"url\":\""
                             + origin + "/dl/setup.exe\",\"size\":"
                             + juce::String ((juce::int64) installerBytes.getSize()) + ",\"sha256\":\"" + sha256Hex (installerBytes) + "\"}}}}}";
        manifest = signedDocument (keys, payload);

        config = UpdateConfig::fromBuild ("Quarnel");
        config.manifestUrl = origin + "/updates/manifest.json";
        config.publicKey = keys.publicKey;
        config.allowLoopback = true;
        config.manifestTimeoutMs = 20000;
        config.fallbackPage = "https://quarnel.test/download";
        config.pageOpener = [] (const juce::String&) { return true; };
        window.setSize (800, 500);
    }

    ~WinCheckerRig() { checker.reset(); }

    UpdateChecker& make()
    {
        checker = std::make_unique<UpdateChecker> ("Lustrel", "1.0.2", window, &lookAndFeel, config);
        return *checker;
    }

    /** The card shows `state` and no job is left to post into it; false as soon as
            it shows a failure instead. */
    bool waitFor (State state)
    {
        runUntil ([this, state] {
            const auto s = checker->getCardState();
            return (s == state || s == State::failed) && ! (checker->hasJob() && UpdateChecker::jobWorksIn (s));
        },
                  60000);
        return checker->getCardState() == state;
    }

    WideTemp temp; // first: the checker reads the temporary folder when it downloads
    TestKeys keys;
    juce::MemoryBlock installerBytes;
    juce::String manifest;
    LoopbackServer server;
    UpdateConfig config;
    juce::Component window;
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<UpdateChecker> checker;
};
}

TEST (WinChecker, DownloadsVerifiesAndStartsTheInstallerFromANonAsciiTemp)
{
    WinCheckerRig rig;
    ASSERT_GT (rig.installerBytes.getSize(), 0u);
    ASSERT_GT (rig.server.port(), 0);
    EXPECT_EQ (rig.config.platformKey, "win-x64");

    auto& c = rig.make();
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::available)) << inside (c).failTitle << ": " << inside (c).failMessage;
    c.primaryClicked(); // Download and install
    ASSERT_TRUE (rig.waitFor (State::readyToInstall)) << inside (c).failTitle << ": " << inside (c).failMessage;

    const juce::File installer (inside (c).installerPath);
    const auto updates = rig.temp.tmp.getChildFile ("Quarnel Updates");
    EXPECT_EQ (installer.getFileName(), "LustrelDemo-1.0.3-Setup.exe");
    EXPECT_EQ (installer.getParentDirectory().getParentDirectory(), updates);
    EXPECT_TRUE (installer.getParentDirectory().getFileName().startsWith ("LustrelDemo-"));
    expectPrivate (updates);
    expectPrivate (installer.getParentDirectory());
    expectPrivate (installer);

    c.primaryClicked(); // Open the installer
    ASSERT_TRUE (rig.waitFor (State::installerOpened)) << inside (c).failTitle << ": " << inside (c).failMessage;

    // A hang guard only: the stand-in reports within a moment when it runs.
    const auto report = installer.getSiblingFile (installer.getFileName() + ".ran");
    runUntil ([&] { return report.existsAsFile(); }, 60000);
    juce::StringArray lines;
    lines.addLines (report.loadFileAsString());
    lines.removeEmptyStrings();
    EXPECT_EQ (lines.joinIntoString ("\n"), installer.getFullPathName() + "\n" + installer.getFullPathName());
}

TEST (WinChecker, AnUpdatesFolderOpenToOthersEndsTheDownloadWithItsReason)
{
    WinCheckerRig rig;
    const auto updates = rig.temp.tmp.getChildFile ("Quarnel Updates");
    ASSERT_TRUE (prepareUpdatesFolder (updates));
    ASSERT_TRUE (openToEveryone (updates));

    auto& c = rig.make();
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::available)) << inside (c).failTitle << ": " << inside (c).failMessage;
    c.primaryClicked();
    ASSERT_TRUE (rig.waitFor (State::failed));
    EXPECT_EQ (inside (c).failTitle, "The download didn't finish");
    EXPECT_TRUE (inside (c).failMessage.contains ("(" + updates.getFullPathName() + " is open to other users)")) << inside (c).failMessage;
    EXPECT_EQ (rig.server.requestsFor ("/dl/"), 0);
    EXPECT_EQ (updates.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (WinConnection, KeepsTheLibraryThatHoldsLibcurlLoadedOnceItRan)
{
    // A resolver thread that a quick-exit cleanup leaves behind runs on in that code.
    const auto probe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("qn_connection_probe.dll");
    const auto path = probe.getFullPathName();
    using Fetch = int (*) (const char*);

    // Unloaded when nothing ran: the host may free it.
    auto* module = ::LoadLibraryW (path.toWideCharPointer());
    ASSERT_NE (module, nullptr) << path;
    ASSERT_TRUE (::FreeLibrary (module));
    ASSERT_EQ (::GetModuleHandleW (path.toWideCharPointer()), nullptr);

    LoopbackServer server ([] (const juce::String& p) { return p == "/x" ? bytesOf ("hello") : juce::MemoryBlock(); });
    module = ::LoadLibraryW (path.toWideCharPointer());
    ASSERT_NE (module, nullptr);
    const auto fetch = reinterpret_cast<Fetch> (reinterpret_cast<void*> (::GetProcAddress (module, "qnProbeFetch")));
    ASSERT_NE (fetch, nullptr);
    EXPECT_EQ (fetch (("http://127.0.0.1:" + juce::String (server.port()) + "/x").toRawUTF8()), 200);
    ASSERT_TRUE (::FreeLibrary (module));
    EXPECT_NE (::GetModuleHandleW (path.toWideCharPointer()), nullptr) << "unloaded after libcurl ran in it";
}
