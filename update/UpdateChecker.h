#pragma once

#include "update/UpdateConfig.h"
#include "update/UpdateConnection.h"
#include "update/UpdateManifest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace quarnel::update
{

/** The outcome of comparing the manifest with this plug-in. */
struct Verdict
{
    enum Kind : int
    {
        upToDate = 0,
        available = 1,
        notListed = 2,
        noInstaller = 3,
        osTooOld = 4
    };

    int kind = notListed;
    Version current;
    Release release;     // empty for notListed
    Installer installer; // empty for upToDate, notListed and noInstaller
};

/** Compares a manifest's entry for productKey with ownVersion. Without a known OS
    version an installer's minimum OS is not enforced. Pure. */
Verdict evaluate (const Manifest& manifest, const juce::String& productKey, const Version& ownVersion,
                  const juce::String& platform, const std::optional<Version>& osVersion);

/** The failure text of a manifest request that ended with the phrase: each
    phrase once, so "no answer from the update server (are you online?)" is not
    wrapped in its own words again. */
juce::String fetchFailureMessage (const juce::String& phrase);

/** The last word of an operating-system name that begins with a digit, as a
    Version ("Mac OSX 14.2.1" gives 14.2.1); nothing when there is none. */
std::optional<Version> osVersionFromName (const juce::String& name);

/** The running system's version; always nothing on Linux, whose system name
    carries none, so no minimum OS is enforced there. */
std::optional<Version> thisOsVersion();

/** The update checker: "Check for updates…" from the editor's menu, one job thread
    at a time for the check, the download and the installer check, and the update
    card laid over the host component. Message thread only, but for the jobs. */
class UpdateChecker : private juce::ComponentListener
{
public:
    /** The checker of a product (its code name and version) with the settings of
        `config`: the product's own takes UpdateConfig::fromBuild. */
    UpdateChecker (const juce::String& codeName, const juce::String& version,
                   juce::Component& host, juce::LookAndFeel* lookAndFeel, UpdateConfig config);

    /** Stops the job (it ends within one network poll or one MiB of hashing, and
        deletes what it was downloading), removes the card, and drops whatever
        the job had still queued. */
    ~UpdateChecker() override;

    UpdateChecker (const UpdateChecker&) = delete;
    UpdateChecker& operator= (const UpdateChecker&) = delete;

    /** Starts a check, or only shows the card again while a job works. */
    void checkNow();

    /** Whether the address may serve the manifest: https on its own host. */
    static bool urlAllowedForManifest (const juce::String& url, bool allowLoopback);

    class Overlay;

    /** What the card shows. */
    enum class CardState : int
    {
        none = 0,     // no card
        checking = 1, // checking for updates
        upToDate = 2,
        available = 3, // a newer version is available
        downloading = 4,
        verifying = 5,      // checking the download
        readyToInstall = 6, // the download verified
        installerOpened = 7,
        failed = 8 // failTitle and failMessage say what went wrong
    };

    /** Whether a job is working in the state: checking, downloading or verifying. */
    static constexpr bool jobWorksIn (CardState s) noexcept
    {
        return s == CardState::checking || s == CardState::downloading || s == CardState::verifying;
    }

    //==========================================================================
    // What the card and the editor call.

    /** A background job: one thread named as the connection's user agent (the config's
        updaterName) running its work. */
    class Job : public juce::Thread
    {
    public:
        Job (std::function<void (Job&)> work, int id, juce::WeakReference<UpdateChecker> checker,
             Connection::Options options);
        ~Job() override;

        void run() override;

        /** The job's connection: its work's requests, and the checker's cancel. */
        Connection& getConnection() noexcept { return connection; }

        const int id;
        const juce::WeakReference<UpdateChecker> checker; // copied when the job is made

    private:
        const std::function<void (Job&)> work;
        Connection connection;
    };

    /** What the card shows now. */
    CardState getCardState() const noexcept { return cardState; }

    /** Brings the card in line with the state. */
    void showCard();
    void primaryClicked();
    void secondaryClicked();
    /** Escape on the card: nothing while the download is checked, otherwise the
        running job stops and the card goes. */
    void escapePressed();
    void hide();

    void checked (const Verdict& verdict, const juce::String& platform, const std::optional<Version>& osVersion);
    void startDownload();
    void openInstaller();
    void openDownloadPage();
    /** Whether "Open download page" has a page to open: the release's or the build's. */
    bool hasDownloadPage() const;
    void hashRefused();

    void startJob (std::function<void (Job&)> work);
    void stopJob();

    /** From the job thread: runs fn on the message thread with the checker, only if
        the checker still exists and the job is still its current one. */
    static void post (Job& job, std::function<void (UpdateChecker&)> fn);

    Overlay* getCard() const noexcept { return card.get(); }
    const UpdateConfig& getConfig() const noexcept { return config; }
    bool hasJob() const noexcept { return job != nullptr; }

    /** For tests that set the checker's fields by hand or read them; defined in the tests. */
    struct TestAccess;
    friend struct TestAccess;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void fail (const juce::String& title, const juce::String& message);
    Connection::Options connectionOptions() const;

    juce::String productKey, ownVersion;
    juce::Component& host;
    juce::LookAndFeel* lookAndFeel = nullptr;
    CardState cardState = CardState::none;
    Release release;
    Installer installer;
    juce::StringArray allowedHosts;
    juce::String installerPath;
    double progress = 0.0;
    juce::int64 receivedBytes = 0;
    juce::String failTitle, failMessage;

    UpdateConfig config;
    std::unique_ptr<Overlay> card;
    std::unique_ptr<Job> job;
    int jobId = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
};

} // namespace quarnel::update
