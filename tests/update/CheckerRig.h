#pragma once

#include "CheckerTestAccess.h"
#include "TestServer.h"
#include "UpdateTestSupport.h"

#include "update/UpdateChecker.h"
#include "update/UpdateFiles.h"
#include "update/UpdateOverlay.h"

#include <cstdlib>
#include <ostream>

namespace quarnel::update
{
/** The state's number, in a failed expectation's message. */
inline std::ostream& operator<< (std::ostream& os, UpdateChecker::CardState s) { return os << static_cast<int> (s); }
}

namespace quarnel::update::test
{
using State = UpdateChecker::CardState;

/** Every state in which a card shows. */
constexpr State allShownStates[] = { State::checking, State::upToDate, State::available, State::downloading,
                                     State::verifying, State::readyToInstall, State::installerOpened, State::failed };

/** A checker over a scripted server, with a private updates folder and recording
    openers. Plain http on a loopback port by default; productShaped serves
    https://localhost/updates/manifest.json on port 443 with loopback off, which
    needs the private network namespace. */
struct CheckerRig
{
    explicit CheckerRig (bool productShaped = false, juce::int64 installerSize = 300000)
        : cache (makeTempFolder ("qn-cache")),
          server (productShaped, productShaped ? 443 : 0)
    {
        cache.createDirectory();
        if (const char* old = std::getenv ("XDG_CACHE_HOME"))
        {
            oldCache = old;
            hadCache = true;
        }
        ::setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);

        installerBytes.setSize ((size_t) installerSize);
        installerBytes.fillWith (0x5a);
        for (size_t i = 0; i < installerBytes.getSize(); i += 4093)
            static_cast<char*> (installerBytes.getData())[i] = (char) (i * 7 + 3);

        origin = productShaped ? juce::String ("https://localhost") : server.base();
        host = productShaped ? juce::String ("localhost") : juce::String ("127.0.0.1");
        config.maker = "Quarnel";
        config.manifestUrl = origin + "/updates/manifest.json";
        config.publicKey = keys.publicKey;
        config.platformKey = "linux-x64";
        config.allowLoopback = ! productShaped;
        config.caFile = productShaped ? TestCertificates::shared().caFile.getFullPathName() : juce::String();
        config.fallbackPage = "https://quarnel.test/download";
        config.launcher = [this] (const juce::File& f) { launched.add (f.getFullPathName()); return launchResult; };
        config.pageOpener = [this] (const juce::String& page) { opened.add (page); return true; };

        setRelease ("1.0.3");
        server.setReply ([this] (const juce::String& path) { return reply (path); });
        window.setSize (800, 500);
    }

    ~CheckerRig()
    {
        checker.reset();
        server.stop();
        if (hadCache)
            ::setenv ("XDG_CACHE_HOME", oldCache.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CACHE_HOME");
        cache.deleteRecursively();
    }

    void setRelease (const juce::String& version, const juce::String& installerPath = "/dl/r38.tar.gz",
                     const juce::String& extraPlatformKey = "linux-x64", const juce::String& page = "https://quarnel.test/r38",
                     const juce::String& digest = {})
    {
        const auto sha = digest.isNotEmpty() ? digest : sha256Hex (installerBytes);
        const auto payload = "{\"schema\":1,\"issued\":\"x\",\"allowed_hosts\":[\"" + host + "\"],\"products\":{\"LustrelDemo\":"
                                                                                             "{\"name\":\"QN-R38 Enhancer\",\"notes\":\"Better bass.\",\"page\":\""
                             + page + "\",\"version\":\"" + version
                             + "\",\"platforms\":{\"" + extraPlatformKey + "\":{\"url\":\"" + origin + installerPath + "\",\"size\":"
                             + juce::String ((juce::int64) installerBytes.getSize()) + ",\"sha256\":\"" + sha + "\"}}}}}";
        const std::lock_guard<std::mutex> l (scriptMutex);
        manifest = signedDocument (keys, payload);
    }

    /** Changes the scripted replies; the server reads them on its own thread. */
    void script (const std::function<void (Reply& manifest, Reply& installer)>& change)
    {
        const std::lock_guard<std::mutex> l (scriptMutex);
        change (manifestReply, installerReply);
    }

    Reply reply (const juce::String& path)
    {
        const std::lock_guard<std::mutex> l (scriptMutex);
        Reply r = path.startsWith ("/dl/") ? installerReply : manifestReply;
        if (path == "/updates/manifest.json" && r.body.isEmpty() && r.status == 200)
            r.body = bytesOf (manifest);
        if (path.startsWith ("/dl/") && r.body.isEmpty() && r.status == 200)
            r.body = installerBytes;
        return r;
    }

    UpdateChecker& make (const juce::String& version = "1.0.2")
    {
        checker = std::make_unique<UpdateChecker> ("Lustrel", version, window, &lookAndFeel, config);
        return *checker;
    }

    bool waitFor (State state, int timeoutMs = hangGuardMs)
    {
        return runUntil ([this, state] { return checker->getCardState() == state && ! busy(); }, timeoutMs);
    }

    /** True while a job still runs, so that waitFor also lets its last closure land. */
    bool busy() const { return checker->hasJob() && UpdateChecker::jobWorksIn (checker->getCardState()); }

    juce::Array<juce::File> downloadFolders() const
    {
        return updatesFolder ("Quarnel").findChildFiles (juce::File::findDirectories, false, "LustrelDemo-*");
    }

    juce::File cache;
    TestKeys keys;
    TestServer server;
    juce::String origin, host, manifest;
    std::mutex scriptMutex;
    Reply manifestReply, installerReply;
    juce::MemoryBlock installerBytes;
    UpdateConfig config;
    juce::StringArray launched, opened;
    juce::String launchResult;
    juce::Component window;
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<UpdateChecker> checker;
    juce::String oldCache;
    bool hadCache = false;
};

} // namespace quarnel::update::test
