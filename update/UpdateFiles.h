#pragma once

#include "update/UpdateManifest.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace quarnel::update
{

/** The folder that downloads go into. On Linux it is the user's own:
    "Quarnel Updates" under $XDG_CACHE_HOME (when absolute), else under ~/.cache.
    Elsewhere it is "Quarnel Updates" in the user's temporary folder. */
juce::File updatesFolder();

/** Creates the updates folder (mode 0700, parents as needed) when it is missing
    and checks it: it must be a real folder, not a link, owned by this user and
    writable by nobody else. False when it cannot be made or fails a check. */
bool prepareUpdatesFolder (const juce::File& folder);

/** Deletes, with their content, the folders in `folder` named productKey + "-*".
    Links are removed as links and never followed. */
void removeOldDownloads (const juce::File& folder, const juce::String& productKey);

/** A new, created download folder (mode 0700) inside `folder`, named productKey,
    "-" and a random 64-bit number in hexadecimal; an invalid File when it cannot
    be made. */
juce::File makeDownloadFolder (const juce::File& folder, const juce::String& productKey);

/** The same inside updatesFolder(), which is prepared first. */
juce::File makeDownloadFolder (const juce::String& productKey);

/** productKey-version.pkg for mac keys, productKey-version.tar.gz for linux keys,
    productKey-version-Setup.exe otherwise. */
juce::String installerFileName (const juce::String& productKey, const Version& version, const juce::String& platform);

/** The lower-case hexadecimal SHA-256 of the file's content, read in 1 MiB pieces;
    empty when the file cannot be read, is a link, or shouldStop returns true
    between two pieces. */
juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop = {});

/** True when the file is a regular file (not a link) of the installer's exact size
    whose digest is the installer's. */
bool installerMatches (const juce::File& file, const Installer& installer, const std::function<bool()>& shouldStop = {});

/** Hands a verified installer to the platform; empty when that worked, else the
    platform's failure text. On Linux nothing downloaded is unpacked or run: the
    file's folder is shown in the file manager. */
juce::String launchInstaller (const juce::File& file);

} // namespace quarnel::update
