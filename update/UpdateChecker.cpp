#include "update/UpdateChecker.h"

#include "update/UpdateOverlay.h"
#include "update/UpdateUrlPolicy.h"

namespace quarnel::update
{

//==============================================================================
Verdict evaluate (const Manifest& manifest, const juce::String& productKey, const Version& ownVersion,
                  const juce::String& platform, const std::optional<Version>& osVersion)
{
    Verdict v;
    v.kind = Verdict::notListed;
    v.current = ownVersion;

    const auto product = manifest.products.find (productKey);

    if (product == manifest.products.end())
        return v;

    v.release = product->second;

    if (v.release.version.compare (ownVersion) <= 0)
    {
        v.kind = Verdict::upToDate;
        return v;
    }

    const auto inst = v.release.platforms.find (platform);

    if (inst == v.release.platforms.end())
    {
        v.kind = Verdict::noInstaller;
        return v;
    }

    v.installer = inst->second;
    const auto minOs = Version::parse (v.installer.minOs);
    v.kind = osVersion && v.installer.minOs.isNotEmpty() && minOs && osVersion->compare (*minOs) < 0
                 ? Verdict::osTooOld
                 : Verdict::available;
    return v;
}

std::optional<Version> osVersionFromName (const juce::String& name)
{
    juce::StringArray words;
    words.addTokens (name, " ", "");

    for (int i = words.size(); --i >= 0;)
        if (juce::CharacterFunctions::isDigit (words[i][0]))
            return Version::parse (words[i]);

    return std::nullopt;
}

std::optional<Version> thisOsVersion()
{
#if JUCE_LINUX || JUCE_BSD
    return std::nullopt;
#else
    return osVersionFromName (juce::SystemStats::getOperatingSystemName());
#endif
}

juce::String fetchFailureMessage (const juce::String& phrase)
{
    // A phrase that already says there was no answer leads the text itself.
    const juce::String lead = "no answer from the update server";
    const auto opening = phrase.startsWith (lead) ? "N" + phrase.substring (1)
                                                  : "No answer from the update server (" + phrase + ")";
    return opening + ". Check your internet connection and try again, or get the latest version from the download page.";
}

//==============================================================================
UpdateChecker::Job::Job (std::function<void (Job&)> w, int i, juce::WeakReference<UpdateChecker> c,
                         Connection::Options options)
    : juce::Thread (options.userAgent), id (i), checker (std::move (c)), work (std::move (w)),
      connection (std::move (options))
{
}

UpdateChecker::Job::~Job()
{
    // The owner has already waited for the thread; nothing is ever killed.
    jassert (! isThreadRunning());
}

void UpdateChecker::Job::run()
{
    if (work)
        work (*this);
}

//==============================================================================
UpdateChecker::UpdateChecker (const juce::String& codeName, const juce::String& version,
                              juce::Component& h, juce::LookAndFeel* lf, UpdateConfig c)
    : productKey (codeName + "Demo"), ownVersion (version), host (h), lookAndFeel (lf), config (std::move (c))
{
    host.addComponentListener (this);
}

UpdateChecker::~UpdateChecker()
{
    stopJob();
    host.removeComponentListener (this);

    if (card != nullptr)
    {
        host.removeChildComponent (card.get());
        card->setLookAndFeel (nullptr);
    }
}

bool UpdateChecker::urlAllowedForManifest (const juce::String& url, bool allowLoopback)
{
    return urlAllowed (url, juce::StringArray (asciiLowerCase (juce::URL (url).getDomain())), allowLoopback);
}

Connection::Options UpdateChecker::connectionOptions() const
{
    return { config.allowLoopback, config.caFile, config.manifestTimeoutMs, config.updaterName() };
}

void UpdateChecker::fail (const juce::String& title, const juce::String& message)
{
    failTitle = title;
    failMessage = message;
    cardState = CardState::failed;
    showCard();
}

void UpdateChecker::checkNow()
{
    if (jobWorksIn (cardState))
    {
        showCard();
        return;
    }

    const auto own = Version::parse (ownVersion);

    if (! own)
    {
        fail ("Couldn't check for updates", "This build's version (" + ownVersion + ") is not a version number.");
        return;
    }

    release = {};
    allowedHosts.clear();
    installerPath = {};

    // A build made without an update address has nothing to ask: it says so, rather
    // than sending the user to a connection that is fine.
    if (config.manifestUrl.isEmpty())
    {
        fail ("No update server", "This build has no update server, so it cannot check for updates."
                                      + juce::String (hasDownloadPage() ? " You can get the latest version from the download page." : ""));
        return;
    }

    cardState = CardState::checking;
    showCard();

    startJob ([url = config.manifestUrl, key = config.publicKey, loopback = config.allowLoopback,
               platform = config.platformKey, os = thisOsVersion(), product = productKey, version = *own] (Job& j) {
        const auto fetchFailed = [&j] (const juce::String& phrase) {
            post (j, [phrase] (UpdateChecker& c) {
                c.fail ("Couldn't check for updates", fetchFailureMessage (phrase));
            });
        };

        if (! urlAllowedForManifest (url, loopback))
        {
            fetchFailed ("the update address is not https");
            return;
        }

        const auto got = j.getConnection().get (url, Connection::manifestLimit);

        if (j.getConnection().isCancelled() || j.threadShouldExit())
            return;

        if (got.status != 200 || got.error.isNotEmpty())
        {
            fetchFailed (got.error.isNotEmpty() ? got.error
                                                : "the update server answered " + juce::String (got.status));
            return;
        }

        const auto opened = openManifest (got.body.getData(), got.body.getSize(), key, loopback);

        if (opened.refusal != Refusal::none)
        {
            post (j, [message = opened.message] (UpdateChecker& c) {
                c.fail ("Couldn't check for updates",
                        "The update information could not be verified (" + message + "), so nothing was "
                                                                                     "downloaded. Please get the latest version from the download page.");
            });
            return;
        }

        const auto verdict = evaluate (opened.manifest, product, version, platform, os);

        post (j, [verdict, hosts = opened.manifest.allowedHosts, platform, os] (UpdateChecker& c) {
            c.allowedHosts = hosts;
            c.checked (verdict, platform, os);
        });
    });
}

void UpdateChecker::checked (const Verdict& verdict, const juce::String& platform, const std::optional<Version>& osVersion)
{
    release = verdict.release;
    installer = verdict.installer;

    const juce::String os = platform.startsWith ("mac") ? "macOS" : platform.startsWith ("linux") ? "Linux"
                                                                                                  : "Windows";
    const auto v = release.version.toString();

    switch (verdict.kind)
    {
        case Verdict::upToDate:
        case Verdict::notListed:
            cardState = CardState::upToDate;
            break;
        case Verdict::available:
            cardState = CardState::available;
            break;
        case Verdict::noInstaller:
            failTitle = "Version " + v + " is available";
            failMessage = "There is no installer for " + os + " in this update yet. Please get it from the download page.";
            cardState = CardState::failed;
            break;
        case Verdict::osTooOld:
            failTitle = "Version " + v + " needs a newer " + os;
            failMessage = "It needs " + os + " " + installer.minOs + " or later"
                          + (osVersion ? ", and this computer has " + osVersion->toString() : juce::String())
                          + ". The version you have keeps working.";
            cardState = CardState::failed;
            break;
        default:
            return;
    }

    showCard();
}

//==============================================================================
void UpdateChecker::startJob (std::function<void (Job&)> work)
{
    stopJob();
    ++jobId;
    job = std::make_unique<Job> (std::move (work), jobId, juce::WeakReference<UpdateChecker> (this),
                                 connectionOptions());
    job->startThread();
}

void UpdateChecker::stopJob()
{
    if (job == nullptr)
        return;

    job->signalThreadShouldExit();
    job->getConnection().cancel();

    // Every step of a job ends within one network poll or one MiB of hashing once
    // cancelled, so this wait is short; a thread is never killed.
    job->waitForThreadToExit (-1);
    job.reset();
    ++jobId;
}

void UpdateChecker::post (Job& j, std::function<void (UpdateChecker&)> fn)
{
    juce::MessageManager::callAsync ([checker = j.checker, id = j.id, fn = std::move (fn)] {
        if (auto* c = checker.get())
            if (c->jobId == id)
                fn (*c);
    });
}

//==============================================================================
void UpdateChecker::showCard()
{
    if (card == nullptr)
    {
        card = std::make_unique<Overlay> (*this);

        if (lookAndFeel != nullptr)
            card->setLookAndFeel (lookAndFeel);
    }

    if (cardState == CardState::none)
    {
        card->setVisible (false);
        return;
    }

    if (card->getParentComponent() != &host)
    {
        card->setVisible (false);
        host.addChildComponent (card.get());
    }

    card->setBounds (host.getLocalBounds());
    card->setVisible (true);
    card->toFront (false);
    card->configure();
}

void UpdateChecker::hide()
{
    cardState = CardState::none;

    if (card != nullptr)
        card->setVisible (false);
}

void UpdateChecker::primaryClicked()
{
    switch (cardState)
    {
        case CardState::available: startDownload(); return;
        case CardState::readyToInstall: openInstaller(); return;
        case CardState::failed: openDownloadPage(); return;
        case CardState::none:
        case CardState::checking:
        case CardState::upToDate:
        case CardState::downloading:
        case CardState::verifying:
        case CardState::installerOpened: break;
    }

    if (jobWorksIn (cardState))
        stopJob();

    hide();
}

void UpdateChecker::secondaryClicked()
{
    if (jobWorksIn (cardState))
        stopJob();

    hide();
}

void UpdateChecker::escapePressed()
{
    if (cardState == CardState::verifying)
        return;

    if (cardState == CardState::checking || cardState == CardState::downloading)
        stopJob();

    hide();
}

void UpdateChecker::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && card != nullptr)
        card->setBounds (host.getLocalBounds());
}

} // namespace quarnel::update
