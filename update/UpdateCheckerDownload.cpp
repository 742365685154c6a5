// The installer's download, its verification and the hand-over to the platform.
#include "update/UpdateChecker.h"

#include "base/HwOpener.h"
#include "update/UpdateFiles.h"
#include "update/UpdateOverlay.h"
#include "update/UpdateUrlPolicy.h"

namespace quarnel::update
{

void UpdateChecker::hashRefused()
{
    fail ("The download could not be verified",
          "It did not match the signed update information, so it was deleted and not opened. "
          "Try again, or get the installer from the download page.");
}

void UpdateChecker::startDownload()
{
    const bool allowed = urlAllowed (installer.url, allowedHosts, config.allowLoopback);
    progress = 0.0;
    receivedBytes = 0;
    cardState = CardState::downloading;
    showCard();

    startJob ([allowed, inst = installer, product = productKey, version = release.version,
               platform = config.platformKey, folder = updatesFolder (config.maker)] (Job& j) {
        if (! allowed)
        {
            post (j, [] (UpdateChecker& c) { c.fail ("Download refused", "The installer's address is not one we trust."); });
            return;
        }

        const auto didNotFinish = [&j] (const juce::String& phrase) {
            post (j, [phrase] (UpdateChecker& c) {
                c.fail ("The download didn't finish",
                        "The update could not be downloaded (" + phrase + "). Nothing was installed. "
                                                                          "Try again, or get the installer from the download page.");
            });
        };

        juce::String folderProblem;

        if (! prepareUpdatesFolder (folder, &folderProblem))
        {
            didNotFinish (folderProblem);
            return;
        }

        removeOldDownloads (folder, product);
        const auto downloadFolder = makeDownloadFolder (folder, product);

        if (downloadFolder == juce::File())
        {
            didNotFinish (folderProblem);
            return;
        }

        const auto target = downloadFolder.getChildFile (installerFileName (product, version, platform));
        auto lastReport = juce::Time::getMillisecondCounter() - 1000;
        const auto size = inst.size;

        const auto got = j.getConnection().download (inst.url, target, size, [&j, &lastReport, size] (juce::int64 count) {
            if (j.threadShouldExit())
                return false;

            const auto now = juce::Time::getMillisecondCounter();

            if (now - lastReport > 79 || count == size)
            {
                lastReport = now;
                post (j, [count] (UpdateChecker& c) {
                    c.receivedBytes = count;
                    c.progress = c.installer.size < 1 ? 0.0 : (double) count / (double) c.installer.size;

                    if (c.card != nullptr)
                        c.card->refreshProgress();
                });
            }

            return true;
        });

        if (j.getConnection().isCancelled() || j.threadShouldExit())
        {
            downloadFolder.deleteRecursively();
            return;
        }

        if (got.status != 200 || got.error.isNotEmpty())
        {
            downloadFolder.deleteRecursively();
            didNotFinish (got.error.isNotEmpty() ? got.error : "the update server answered " + juce::String (got.status));
            return;
        }

        post (j, [] (UpdateChecker& c) { c.cardState = CardState::verifying; c.showCard(); });

        const bool verified = installerMatches (target, inst, [&j] { return j.threadShouldExit(); });

        if (j.threadShouldExit())
        {
            downloadFolder.deleteRecursively();
            return;
        }

        if (! verified)
        {
            downloadFolder.deleteRecursively();
            post (j, [] (UpdateChecker& c) { c.hashRefused(); });
            return;
        }

        post (j, [path = target.getFullPathName()] (UpdateChecker& c) {
            c.installerPath = path;
            c.cardState = CardState::readyToInstall;
            c.showCard();
        });
    });
}

void UpdateChecker::openInstaller()
{
    cardState = CardState::verifying;
    showCard();

    startJob ([path = installerPath, inst = installer] (Job& j) {
        const juce::File file (path);
        const bool verified = installerMatches (file, inst, [&j] { return j.threadShouldExit(); });

        if (j.threadShouldExit())
            return;

        post (j, [path, verified] (UpdateChecker& c) {
            const juce::File f (path);

            if (! verified)
            {
                if (path.isNotEmpty())
                    f.getParentDirectory().deleteRecursively();

                c.installerPath = {};
                c.hashRefused();
                return;
            }

            const auto failure = c.config.launcher ? c.config.launcher (f) : launchInstaller (f);

            if (failure.isEmpty())
            {
                c.cardState = CardState::installerOpened;
                c.showCard();
            }
            else
            {
                c.fail ("The installer didn't open",
                        failure + ". It is saved at " + path + " -- you can open it from there, or get it from the download page.");
            }
        });
    });
}

bool UpdateChecker::hasDownloadPage() const
{
    return isPlainHttpsAddress (release.page) || isPlainHttpsAddress (config.fallbackPage);
}

void UpdateChecker::openDownloadPage()
{
    const auto page = isPlainHttpsAddress (release.page) ? release.page : config.fallbackPage;
    const bool opened = isPlainHttpsAddress (page)
                        && (config.pageOpener ? config.pageOpener (page) : hw::openExternally (page));

    if (opened)
    {
        hide();
        return;
    }

    fail ("The download page didn't open",
          page.isEmpty() ? juce::String ("This build names no download page.")
                         : "The system would not open " + page + " in a browser. You can open it there yourself.");
}

} // namespace quarnel::update
