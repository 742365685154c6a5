#include "CheckerRig.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
Manifest manifestWith (const juce::String& version, const juce::String& platform, const juce::String& minOs)
{
    Manifest m;
    Release r;
    r.key = "LustrelDemo";
    r.name = "QN-R38 Enhancer";
    r.version = *Version::parse (version);
    Installer i;
    i.url = "https://dl.test/x";
    i.size = 5;
    i.minOs = minOs;
    r.platforms[platform] = i;
    m.products["LustrelDemo"] = r;
    return m;
}

std::optional<Version> v (const char* text) { return Version::parse (text); }
}

TEST (Evaluate, ComparesVersionsPlatformsAndSystems)
{
    struct Case
    {
        const char* release;
        const char* platform;
        const char* minOs;
        std::optional<Version> os;
        int kind;
    };
    const Case cases[] = {
        { "1.0.2", "linux-x64", "", {}, Verdict::upToDate },
        { "1.0.2.0", "linux-x64", "", {}, Verdict::upToDate },
        { "1.0.1", "linux-x64", "", {}, Verdict::upToDate },
        { "1.0.3", "linux-x64", "", {}, Verdict::available },
        { "1.0.3", "win-x64", "", {}, Verdict::noInstaller },
        { "1.0.3", "linux-x64", "14.2", v ("13.6.1"), Verdict::osTooOld },
        { "1.0.3", "linux-x64", "14.2", v ("14.2.0"), Verdict::available },
        { "1.0.3", "linux-x64", "14.2", {}, Verdict::available }, // no known system: not enforced
    };

    for (const auto& c : cases)
    {
        const auto verdict = evaluate (manifestWith (c.release, c.platform, c.minOs), "LustrelDemo", *v ("1.0.2"), "linux-x64", c.os);
        EXPECT_EQ (verdict.kind, c.kind) << c.release << " " << c.platform;
        EXPECT_EQ (verdict.current.toString(), "1.0.2");
        EXPECT_EQ (verdict.installer.url.isNotEmpty(), c.kind == Verdict::available || c.kind == Verdict::osTooOld);
    }

    EXPECT_EQ (evaluate (manifestWith ("9", "linux-x64", ""), "Other", *v ("1"), "linux-x64", {}).kind, Verdict::notListed);

    EXPECT_EQ (osVersionFromName ("Mac OSX 14.2.1")->toString(), "14.2.1");
    EXPECT_EQ (osVersionFromName ("Windows 10")->toString(), "10");
    EXPECT_FALSE (osVersionFromName ("Linux").has_value());
    EXPECT_FALSE (thisOsVersion().has_value()); // Linux names no version
}

TEST (Checker, TellsEachVerdictInItsWords)
{
    CheckerRig rig;
    auto& c = rig.make();
    const auto v103 = *v ("1.0.3");
    Verdict verdict;
    verdict.release.version = v103;

    verdict.kind = Verdict::noInstaller;
    c.checked (verdict, "linux-x64", {});
    EXPECT_EQ (c.getCardState(), State::failed);
    EXPECT_EQ (inside (c).failTitle, "Version 1.0.3 is available");
    EXPECT_EQ (inside (c).failMessage, "There is no installer for Linux in this update yet. Please get it from the download page.");
    c.checked (verdict, "mac-universal", {});
    EXPECT_TRUE (inside (c).failMessage.contains ("for macOS"));
    c.checked (verdict, "win-x64", {});
    EXPECT_TRUE (inside (c).failMessage.contains ("for Windows"));

    verdict.kind = Verdict::osTooOld;
    verdict.installer.minOs = "14.2";
    c.checked (verdict, "mac-universal", v ("13.6"));
    EXPECT_EQ (inside (c).failTitle, "Version 1.0.3 needs a newer macOS");
    EXPECT_EQ (inside (c).failMessage, "It needs macOS 14.2 or later, and this computer has 13.6. The version you have keeps working.");
    c.checked (verdict, "win-x64", {});
    EXPECT_EQ (inside (c).failMessage, "It needs Windows 14.2 or later. The version you have keeps working.");

    verdict.kind = Verdict::notListed;
    c.checked (verdict, "linux-x64", {});
    EXPECT_EQ (c.getCardState(), State::upToDate);
    verdict.kind = 99;
    inside (c).cardState = State::available;
    c.checked (verdict, "linux-x64", {});
    EXPECT_EQ (c.getCardState(), State::available);
}

TEST (Checker, RefusesWithoutTheNetworkWhenItCannotAsk)
{
    CheckerRig rig;
    rig.make ("1.0-beta").checkNow();
    EXPECT_EQ (rig.checker->getCardState(), State::failed);
    EXPECT_EQ (inside (*rig.checker).failMessage, "This build's version (1.0-beta) is not a version number.");
    EXPECT_FALSE (rig.checker->hasJob());

    // The build's default: no manifest address (its card: Card.ABuildWithoutAnUpdateServerSaysSo).
    rig.config.manifestUrl = {};
    rig.make().checkNow();
    ASSERT_TRUE (rig.waitFor (State::failed));
    EXPECT_EQ (inside (*rig.checker).failTitle, "No update server");
    EXPECT_FALSE (rig.checker->hasJob());
    EXPECT_EQ (rig.server.connections(), 0);
    EXPECT_TRUE (UpdateConfig::fromBuild ("Quarnel").manifestUrl.isEmpty());
}

TEST (Checker, ChecksDownloadsVerifiesAndHandsOver)
{
    CheckerRig rig;
    auto& c = rig.make();

    // Old downloads of this product go; other folders stay.
    const auto updates = updatesFolder ("Quarnel");
    ASSERT_TRUE (prepareUpdatesFolder (updates));
    updates.getChildFile ("LustrelDemo-old").createDirectory();
    updates.getChildFile ("LustrelDemo-old/x").replaceWithText ("x");
    updates.getChildFile ("Other-1").createDirectory();

    c.checkNow();
    EXPECT_EQ (c.getCardState(), State::checking);
    c.checkNow(); // while checking: only shows the card again
    ASSERT_TRUE (rig.waitFor (State::available));
    EXPECT_EQ (rig.server.connections(), 1);
    EXPECT_EQ (inside (c).release.version.toString(), "1.0.3");
    EXPECT_EQ (inside (c).allowedHosts, juce::StringArray ("127.0.0.1"));

    c.primaryClicked(); // Download and install
    EXPECT_EQ (c.getCardState(), State::downloading);
    ASSERT_TRUE (rig.waitFor (State::readyToInstall));
    EXPECT_EQ (inside (c).receivedBytes, 300000);
    EXPECT_DOUBLE_EQ (inside (c).progress, 1.0);
    const juce::File installer (inside (c).installerPath);
    EXPECT_EQ (installer.getFileName(), "LustrelDemo-1.0.3.tar.gz");
    EXPECT_EQ (installer.getParentDirectory().getParentDirectory(), updates);
    EXPECT_FALSE (updates.getChildFile ("LustrelDemo-old").exists());
    EXPECT_TRUE (updates.getChildFile ("Other-1").isDirectory());
    EXPECT_EQ (rig.downloadFolders().size(), 1);

    c.primaryClicked(); // Open the installer
    EXPECT_EQ (c.getCardState(), State::verifying);
    ASSERT_TRUE (rig.waitFor (State::installerOpened));
    EXPECT_EQ (rig.launched, juce::StringArray (installer.getFullPathName()));

    // A launcher that fails says where the file is.
    inside (c).cardState = State::readyToInstall;
    rig.launchResult = "Linux would not open the download folder";
    c.primaryClicked();
    ASSERT_TRUE (rig.waitFor (State::failed));
    EXPECT_EQ (inside (c).failTitle, "The installer didn't open");
    EXPECT_EQ (inside (c).failMessage, "Linux would not open the download folder. It is saved at " + installer.getFullPathName()
                                           + " -- you can open it from there, or get it from the download page.");

    // A file changed while the card waits is refused, deleted and never launched.
    inside (c).cardState = State::readyToInstall;
    installer.appendText ("x");
    c.primaryClicked();
    ASSERT_TRUE (rig.waitFor (State::failed));
    EXPECT_EQ (inside (c).failTitle, "The download could not be verified");
    EXPECT_EQ (inside (c).installerPath, "");
    EXPECT_EQ (rig.launched.size(), 2);
    EXPECT_EQ (rig.downloadFolders().size(), 0);

    // The failure card's main button opens the release's page.
    c.primaryClicked();
    EXPECT_EQ (rig.opened, juce::StringArray ("https://quarnel.test/r38"));
    EXPECT_EQ (c.getCardState(), State::none);
}

TEST (Checker, NamesItsServerAndFolderAfterTheMaker)
{
    CheckerRig rig;
    rig.config.maker = "Acme";
    auto& c = rig.make();

    c.checkNow();
    ASSERT_NE (c.getCard(), nullptr);
    EXPECT_EQ (insideCard (*c.getCard()).message.getText(), "Asking the Acme update server for the latest version.");
    ASSERT_TRUE (rig.waitFor (State::available));
    c.primaryClicked();
    ASSERT_TRUE (rig.waitFor (State::readyToInstall));
    const auto updates = juce::File (inside (c).installerPath).getParentDirectory().getParentDirectory();
    EXPECT_EQ (updates, updatesFolder ("Acme"));
    EXPECT_EQ (updates.getFileName(), "Acme Updates");
}

TEST (Checker, RefusesBadDownloadsAndLeavesNothing)
{
    CheckerRig rig;
    auto& c = rig.make();

    struct Case
    {
        juce::String name;
        std::function<void()> arrange;
        juce::String title;
        juce::String messagePart;
    };
    const std::vector<Case> cases = {
        { "right size, wrong content", [&] { rig.setRelease ("1.0.3", "/dl/r", "linux-x64", "https://quarnel.test/r38",
                                                             juce::String::repeatedString ("ab", 32)); },
          "The download could not be verified", "did not match" },
        { "one byte more", [&] { rig.setRelease ("1.0.3");
                                 rig.script ([&] (Reply&, Reply& i) { i.body = rig.installerBytes; i.body.append ("x", 1); }); },
          "The download didn't finish", "(the download is larger than the update list says)" },
        { "a 500", [&] { rig.script ([] (Reply&, Reply& i) { i = {}; i.status = 500; }); },
          "The download didn't finish", "(the update server answered 500)" },
        { "a host not on the list", [&] { rig.script ([] (Reply&, Reply& i) { i = {}; }); rig.setRelease ("1.0.3"); },
          "Download refused", "The installer's address is not one we trust." },
        { "an updates folder open to others", [&] { ASSERT_TRUE (prepareUpdatesFolder (updatesFolder ("Quarnel")));
                                                    ::chmod (updatesFolder ("Quarnel").getFullPathName().toRawUTF8(), 0777); },
          "The download didn't finish", "(" + updatesFolder ("Quarnel").getFullPathName() + " is open to other users)" },
    };

    for (const auto& k : cases)
    {
        k.arrange();
        c.checkNow();
        ASSERT_TRUE (rig.waitFor (State::available)) << k.name;
        if (k.title == "Download refused")
            inside (c).installer.url = "https://evil.test/r38.tar.gz"; // loopback http passes any list
        const auto before = rig.server.connections();
        c.primaryClicked();
        ASSERT_TRUE (rig.waitFor (State::failed)) << k.name;
        EXPECT_EQ (inside (c).failTitle, k.title) << k.name;
        EXPECT_TRUE (inside (c).failMessage.contains (k.messagePart)) << k.name << ": " << inside (c).failMessage;
        EXPECT_EQ (rig.downloadFolders().size(), 0) << k.name;
        if (k.title == "Download refused")
            EXPECT_EQ (rig.server.connections(), before);
        c.secondaryClicked();
        EXPECT_EQ (c.getCardState(), State::none);
    }
}

TEST (Checker, ShowsFetchAndRefusalFailures)
{
    CheckerRig rig;
    auto& c = rig.make();

    rig.script ([] (Reply& m, Reply&) { m.status = 404; });
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::failed));
    EXPECT_TRUE (inside (c).failMessage.startsWith ("No answer from the update server (the update server answered 404)."));

    const auto malformed = bytesOf (rig.manifest.replace ("\"signature\":\"", "\"signature\":\"AA"));
    rig.script ([&] (Reply& m, Reply&) { m = {}; m.body = malformed; });
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::failed));
    EXPECT_EQ (inside (c).failMessage, "The update information could not be verified (the update list's signature is malformed), "
                                       "so nothing was downloaded. Please get the latest version from the download page.");

    // An installer address with a control character, a NUL too, is refused with the
    // list: no download is offered that the transport would refuse unsent.
    rig.script ([] (Reply& m, Reply&) { m = {}; });
    for (const char* path : { "/dl/r38\\u0001.tar.gz", "/dl/r38\\u007f.tar.gz", "/dl/r38\\u0000.tar.gz" })
    {
        rig.setRelease ("1.0.3", path);
        c.checkNow();
        ASSERT_TRUE (rig.waitFor (State::failed)) << path;
        EXPECT_EQ (inside (c).failMessage, "The update information could not be verified (LustrelDemo linux-x64: the installer is "
                                           "not https on an allowed host), so nothing was downloaded. Please get the latest "
                                           "version from the download page.")
            << path;
    }

    // Up to date, and a product the list does not name.
    rig.setRelease ("1.0.2.0");
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::upToDate));
    EXPECT_EQ (inside (c).release.name, "QN-R38 Enhancer");
    CheckerRig other;
    auto& d = other.make();
    inside (d).productKey = "Elsewhere";
    d.checkNow();
    ASSERT_TRUE (other.waitFor (State::upToDate));
    EXPECT_TRUE (inside (d).release.name.isEmpty());
}

TEST (Checker, EndsATrickledCheckWithNoAnswerAtItsBound)
{
    const juce::String noAnswer = "No answer from the update server (are you online?). Check your internet connection "
                                  "and try again, or get the latest version from the download page.";

    // Nothing listens on the port: the phrase that says so is not wrapped in itself.
    {
        CheckerRig rig;
        const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (a);
        ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)), 0);
        ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &length);
        ::close (fd);
        rig.config.manifestUrl = "http://127.0.0.1:" + juce::String (ntohs (a.sin_port)) + "/updates/manifest.json";
        auto& c = rig.make();
        c.checkNow();
        ASSERT_TRUE (rig.waitFor (State::failed));
        EXPECT_EQ (inside (c).failMessage, noAnswer);
    }

    // A manifest trickled at 150 bytes a second (above the low-speed rule's 100),
    // padded to last about 45 s: the check ends at its bound, while the trickle still
    // runs. A slow machine only makes the trickle longer.
    CheckerRig rig;
    constexpr int boundMs = 1500;
    rig.config.manifestTimeoutMs = boundMs;
    auto padded = bytesOf (rig.manifest);
    padded.append (juce::String::repeatedString (" ", 6000).toRawUTF8(), 6000);
    rig.script ([&] (Reply& m, Reply&) { m.body = padded; m.pieceBytes = 15; m.pieceGapMs = 100; });
    auto& c = rig.make();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::failed));
    EXPECT_GT (juce::Time::getMillisecondCounterHiRes() - start, boundMs - 100.0);
    EXPECT_EQ (rig.server.repliesSent(), 0) << "the check ran to the end of the reply";
    EXPECT_EQ (inside (c).failTitle, "Couldn't check for updates");
    EXPECT_EQ (inside (c).failMessage, noAnswer);
}

TEST (Checker, DropsTheResultOfAStoppedJob)
{
    CheckerRig rig;
    rig.script ([] (Reply& m, Reply&) { m.stall = Reply::beforeReply; });
    auto& c = rig.make();
    c.checkNow();
    ASSERT_TRUE (runUntil ([&] { return rig.server.connections() == 1; }));
    c.secondaryClicked(); // Cancel
    EXPECT_EQ (c.getCardState(), State::none);
    EXPECT_FALSE (c.hasJob());

    rig.script ([] (Reply& m, Reply&) { m = {}; });
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::available));
    drainMessages();
    EXPECT_EQ (c.getCardState(), State::available);

    // A result posted by a job that is no longer current is dropped on arrival.
    UpdateChecker::Job stale ({}, -5, juce::WeakReference<UpdateChecker> (&c), {});
    bool ran = false;
    UpdateChecker::post (stale, [&ran] (UpdateChecker&) { ran = true; });
    drainMessages();
    EXPECT_FALSE (ran);
}

namespace
{
/** Bytes the process has read through read() and pread(), from files above all. */
juce::int64 processReadBytes()
{
    const auto io = juce::File ("/proc/self/io").loadFileAsString();
    return io.fromFirstOccurrenceOf ("rchar:", false, false).trim().getLargeIntValue();
}

/** Destroys the checker once `stage` holds and checks what the close must give;
        `closeMs` gets the close's time on the clock.
        The job sees the cancel within one poll or one MiB of hashing, then deletes
        what it downloaded: the bytes read during the close show a hash that ran on
        to the end, however slow the machine. That the close never waits on the
        network each case shows by its hung peer. What the close costs is no matter
        for a test; the reading it may wait for is bench_update's. */
void closeDuring (CheckerRig& rig, const std::function<bool()>& stage, const char* name, double& closeMs)
{
    ASSERT_TRUE (runUntil (stage)) << name;
    const auto readBefore = processReadBytes();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    rig.checker.reset();
    closeMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (processReadBytes() - readBefore, 3 << 20) << name << ", " << closeMs << " ms";
    drainMessages (50); // anything still queued lands on nothing
    EXPECT_EQ (rig.downloadFolders().size(), 0) << name;
    EXPECT_EQ (rig.window.getNumChildComponents(), 0) << name;
    EXPECT_TRUE (rig.launched.isEmpty()) << name;
}

/** A connect into a full backlog and a query to a resolver that never answers
        end by themselves only at the transport's 20 s connect timeout: a close that
        waited on them would take that long. */
constexpr double hangEndsByItselfMs = 20000.0;
}

TEST (Checker, ClosesAtOnceWhileDownloadingOrHashing)
{
    {
        CheckerRig rig;
        rig.script ([&] (Reply&, Reply& i) { i.body = rig.installerBytes; i.stall = Reply::inBody; });
        auto& c = rig.make();
        c.checkNow();
        ASSERT_TRUE (rig.waitFor (State::available));
        c.primaryClicked();
        double ms = 0;
        closeDuring (
            rig, [&] { return inside (*rig.checker).receivedBytes > 0; }, "downloading", ms);
        // The server holds the body back for its whole lifetime: the checker hung
        // up on it, the server did not let it go.
        EXPECT_TRUE (runUntil ([&] { return rig.server.hungUpOnSilence() == 1; })) << ms << " ms";
    }
    {
        CheckerRig rig (false, 64 << 20); // about 250 ms of hashing, longer than the close may take
        auto& c = rig.make();
        c.checkNow();
        ASSERT_TRUE (rig.waitFor (State::available));
        c.primaryClicked();
        double ms = 0;
        closeDuring (
            rig, [&] { return rig.checker->getCardState() == State::verifying; }, "hashing", ms);
    }
}

TEST (Checker, ClosesAtOnceWhileReadingAHugeManifest)
{
    // Once the 131 066-member document is in, the job reads it; the close waits for
    // the job, so a read that took seconds would hold it.
    CheckerRig rig;
    const auto document = bytesOf (manyKeysDocument());
    rig.script ([&] (Reply& m, Reply&) { m.body = document; });
    rig.make().checkNow();

    // The reply is out; a moment later it has been read and is being parsed.
    double sentAt = 0;
    const auto reading = [&] {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (sentAt == 0 && rig.server.repliesSent() == 1)
            sentAt = now;
        return sentAt > 0 && now - sentAt > 300;
    };
    double ms = 0;
    closeDuring (rig, reading, "reading", ms);
}

TEST (Checker, RunsTheProductShapedPathOverHttps)
{
    if (privateNetworkRefusal.isNotEmpty())
        GTEST_SKIP() << "needs the private network namespace: " << privateNetworkRefusal;

    CheckerRig rig (true);
    ASSERT_TRUE (rig.server.listening());
    EXPECT_FALSE (rig.config.allowLoopback);
    EXPECT_EQ (rig.config.manifestUrl, "https://localhost/updates/manifest.json");
    auto& c = rig.make();

    rig.setRelease ("1.0.2");
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::upToDate));

    rig.setRelease ("1.0.3");
    c.checkNow();
    ASSERT_TRUE (rig.waitFor (State::available));
    EXPECT_EQ (inside (c).allowedHosts, juce::StringArray ("localhost"));
    c.primaryClicked();
    ASSERT_TRUE (rig.waitFor (State::readyToInstall));
    c.primaryClicked();
    ASSERT_TRUE (rig.waitFor (State::installerOpened));
    EXPECT_EQ (rig.launched.size(), 1);
    EXPECT_EQ (rig.server.paths(), juce::StringArray ({ "/updates/manifest.json", "/updates/manifest.json", "/dl/r38.tar.gz" }));
}

TEST (Checker, ProductShapedClosesAtOnceOnAHungServerOrResolver)
{
    if (privateNetworkRefusal.isNotEmpty())
        GTEST_SKIP() << "needs the private network namespace: " << privateNetworkRefusal;

    {
        CheckerRig rig (true);
        Reply hang;
        hang.neverAccept = true;
        rig.server.setReply (hang);
        quarnel::update::test::TestServer* s = &rig.server;
        juce::ignoreUnused (s);
        // Fill the queue so the checker's connect hangs.
        std::vector<int> fds;
        for (int i = 0; i < 3; ++i)
        {
            const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons (443);
            a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::connect (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a));
            fds.push_back (fd);
        }
        rig.make().checkNow();
        const auto until = juce::Time::getMillisecondCounter() + 50;
        double ms = 0;
        closeDuring (
            rig, [&] { return juce::Time::getMillisecondCounter() > until; }, "connecting", ms);
        EXPECT_LT (ms, hangEndsByItselfMs);
        for (auto fd : fds)
            ::close (fd);
    }
    {
        CheckerRig rig (true);
        HungResolver resolver;
        ASSERT_TRUE (resolver.ok());
        rig.config.manifestUrl = "https://updates.quarnel.test/updates/manifest.json";
        rig.make().checkNow();
        const auto until = juce::Time::getMillisecondCounter() + 50;
        double ms = 0;
        closeDuring (
            rig, [&] { return juce::Time::getMillisecondCounter() > until; }, "resolving", ms);
        EXPECT_LT (ms, hangEndsByItselfMs);
        EXPECT_EQ (rig.server.connections(), 0);
    }
}
