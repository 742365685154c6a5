#pragma once

#include "update/UpdateManifest.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace quarnel::update
{

/** The folder that downloads go into, named after the maker ("<maker> Updates"). On
    Linux it is the user's own: under $XDG_CACHE_HOME (when absolute), else under
    ~/.cache. Elsewhere it is in the user's temporary folder. */
juce::File updatesFolder (const juce::String& maker);

/** Creates the updates folder (parents as needed) when it is missing, private to
    this user from the moment it exists, and checks it: it must be a real folder,
    not a link, owned by this user and open to nobody else. False when it cannot be
    made or fails a check; then `problem`, when given, says why, as a phrase for
    the user ("<path> belongs to another user").

    POSIX: what is made has mode 0700; "open" means writable by group or others.
    Windows: what is made has this user as owner and a protected access list that
    grants this user alone (set by the call that creates it); a reparse point
    (junction, symbolic link) is refused, and "open" means the access list grants
    anyone but this user and the system itself. */
bool prepareUpdatesFolder (const juce::File& folder, juce::String* problem = nullptr);

/** Deletes, with their content, the folders in `folder` named productKey + "-*".
    Links (on Windows every reparse point) are removed as links and never followed. */
void removeOldDownloads (const juce::File& folder, const juce::String& productKey);

/** A new, created download folder inside `folder`, private as prepareUpdatesFolder
    makes folders, named productKey, "-" and a random 64-bit number in hexadecimal;
    an invalid File when it cannot be made or `folder` fails the checks. */
juce::File makeDownloadFolder (const juce::File& folder, const juce::String& productKey);

/** productKey, "-" and a random 64-bit number in lower-case hexadecimal, from a
    freshly seeded generator: the name of a new download folder. */
juce::String downloadFolderName (const juce::String& productKey);

/** The same inside updatesFolder (maker), which is prepared first. */
juce::File makeDownloadFolder (const juce::String& maker, const juce::String& productKey);

/** productKey-version.pkg for mac keys, productKey-version.tar.gz for linux keys,
    productKey-version-Setup.exe otherwise. */
juce::String installerFileName (const juce::String& productKey, const Version& version, const juce::String& platform);

/** The lower-case hexadecimal SHA-256 of the file's content, read in 1 MiB pieces;
    empty when the file cannot be read, is not a regular file (a link, a reparse
    point, a folder), or shouldStop returns true between two pieces. */
juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop = {});

/** True when the file is a regular file (not a link) of the installer's exact size
    whose digest is the installer's. */
bool installerMatches (const juce::File& file, const Installer& installer, const std::function<bool()>& shouldStop = {});

/** Hands a verified installer to the platform; empty when that worked, else the
    platform's failure text. On Linux nothing downloaded is unpacked or run: the
    file's folder is shown in the file manager. On Windows the shell is asked to
    start the file itself (ShellExecuteExW with the file's path and no parameters);
    no command line is ever put together. */
juce::String launchInstaller (const juce::File& file);

/** A regular file opened for reading; never opened through a link or reparse
    point at its place. */
class RegularFileReader
{
public:
    explicit RegularFileReader (const juce::File& file);
    ~RegularFileReader();
    RegularFileReader (const RegularFileReader&) = delete;
    RegularFileReader& operator= (const RegularFileReader&) = delete;

    /** True when the file was opened and is a regular file. */
    bool isOpen() const;

    /** The open file's size in bytes; -1 when it is not open. */
    juce::int64 size() const;

    /** Reads up to `bytes` bytes: the count read, 0 at the end, -1 on an error. */
    juce::int64 read (void* buffer, int bytes);

private:
    std::intptr_t handle;
};

/** A new file for a download, readable and writable by this user alone. A stale
    entry at the name is removed first (a link as a link); the file is then made
    with an exclusive create, so nothing that appears at the name in between is
    ever followed or written through. */
class PrivateFileWriter
{
public:
    PrivateFileWriter() = default;
    ~PrivateFileWriter();
    PrivateFileWriter (const PrivateFileWriter&) = delete;
    PrivateFileWriter& operator= (const PrivateFileWriter&) = delete;

    /** Makes the file; false when it could not be made. */
    bool create (const juce::File& file);

    /** Writes all the bytes; false when that failed (the disk is full). */
    bool write (const char* data, size_t bytes);

    /** Closes the file; false when the last writes failed. True when none was open. */
    bool close();

    bool isOpen() const;

private:
    std::intptr_t handle = -1;
};

} // namespace quarnel::update
