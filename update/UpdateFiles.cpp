/*
 * Gives downloaded installers a private place on disk, compares them with the expected size and
 * SHA-256, and hands them to the platform. prepareUpdatesFolder() creates and checks the folder
 * named by updatesFolder(); makeDownloadFolder() then adds a randomly named folder whose prefix
 * removeOldDownloads() later looks for. The POSIX half examines entries with lstat and opens files
 * with O_NOFOLLOW, so a link as the last part of a path is not followed. The reader and the writer
 * each own one descriptor, with -1 for none. launchInstaller() compares neither size nor digest,
 * so installerMatches() has to come first.
 */
#include "update/UpdateFiles.h"

#include "base/HwOpener.h"

#include <sodium.h>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

// The Windows forms of the folder, reader, writer and hand-over functions are in
// UpdateFilesWindows.cpp.

namespace quarnel::update
{

juce::File updatesFolder (const juce::String& maker)
{
    const auto name = maker + " Updates";
#if JUCE_LINUX || JUCE_BSD
    const char* cache = std::getenv ("XDG_CACHE_HOME");

    // A relative value is ignored, as the XDG rules ask. With "/data/cache" and the maker "Foo"
    // the result is "/data/cache/Foo Updates".
    if (cache != nullptr && cache[0] == '/')
        return juce::File (juce::String::fromUTF8 (cache)).getChildFile (name);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache").getChildFile (name);
#else
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
#endif
}

juce::String downloadFolderName (const juce::String& productKey)
{
    juce::Random random;
    random.setSeedRandomly();
    // A negative number is printed as its 64-bit pattern, so -1 gives sixteen f's and no second
    // minus sign.
    return productKey + "-" + juce::String::toHexString (random.nextInt64());
}

juce::File makeDownloadFolder (const juce::String& maker, const juce::String& productKey)
{
    const auto folder = updatesFolder (maker);
    // folder is a File, so this calls the overload that takes one, not this function again.
    return prepareUpdatesFolder (folder) ? makeDownloadFolder (folder, productKey) : juce::File();
}

juce::String installerFileName (const juce::String& productKey, const Version& version, const juce::String& platform)
{
    const auto stem = productKey + "-" + version.toString();

    if (platform.startsWith ("mac"))
        return stem + ".pkg";

    if (platform.startsWith ("linux"))
        return stem + ".tar.gz";

    // Only the start of the platform key counts, and a key that is neither mac nor linux ends up
    // here.
    return stem + "-Setup.exe";
}

namespace
{
    juce::String sha256Of (RegularFileReader& reader, const std::function<bool()>& shouldStop)
    {
        // sodium_init() returns 1 when the library is already set up, so only a negative value is
        // a failure and repeated calls are fine.
        if (! reader.isOpen() || sodium_init() < 0)
            return {};

        crypto_hash_sha256_state state;
        crypto_hash_sha256_init (&state);
        juce::HeapBlock<unsigned char> buffer (1 << 20);

        for (;;)
        {
            if (shouldStop && shouldStop())
                return {};

            const auto got = reader.read (buffer.get(), 1 << 20);

            // A read error must not yield the digest of the part read so far. The empty result is
            // the same as for a stop, so callers cannot tell the two apart.
            if (got < 0)
                return {};

            if (got == 0)
                break;

            crypto_hash_sha256_update (&state, buffer.get(), (unsigned long long) got);
        }

        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final (&state, digest);
        return juce::String::toHexString (digest, (int) sizeof (digest), 0).toLowerCase();
    }
}

juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop)
{
    RegularFileReader reader (file);
    return sha256Of (reader, shouldStop);
}

bool installerMatches (const juce::File& file, const Installer& installer, const std::function<bool()>& shouldStop)
{
    // Size and digest of one open file: what is measured is what is hashed.
    RegularFileReader reader (file);

    // The cheap size test spares hashing a file that cannot match.
    if (! reader.isOpen() || reader.size() != installer.size)
        return false;

    const auto digest = sha256Of (reader, shouldStop);
    // Without the test for empty, a stopped or failed hash would match an installer entry whose
    // digest is empty.
    return digest.isNotEmpty() && digest == installer.sha256.toLowerCase();
}

#if ! JUCE_WINDOWS
namespace
{
    juce::String folderProblem (const juce::File& folder)
    {
        const auto path = folder.getFullPathName();
        struct stat info
        {};

        // lstat describes a link itself, where stat would describe its target and the link test
        // below could never succeed.
        if (::lstat (path.toRawUTF8(), &info) != 0)
            return "could not create " + path;

        if (S_ISLNK (info.st_mode))
            return path + " is a link, not a folder";

        if (! S_ISDIR (info.st_mode))
            return path + " is not a folder";

        if (info.st_uid != ::geteuid())
            return path + " belongs to another user";

        // Only write access counts: mode 0755 passes, 0775 is refused because the group may write.
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return path + " is open to other users";

        return {};
    }

    /** mkdir -p with mode 0700 for what is made; existing parents stay as they are. */
    bool makeFolders (const juce::File& folder)
    {
        struct stat info
        {};

        // Any entry ends the recursion, even a file or a link; folderProblem() judges the final
        // folder afterwards.
        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0)
            return true;

        const auto parent = folder.getParentDirectory();

        // The root is its own parent in JUCE, which is where the recursion has to stop.
        if (parent != folder && ! makeFolders (parent))
            return false;

        // EEXIST counts as success because another process may have made the folder since the
        // lstat.
        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || errno == EEXIST;
    }

    /** Deletes a folder's content and the folder, never following a link: a link
        is unlinked as it is. */
    void deleteTree (const juce::File& item)
    {
        const auto path = item.getFullPathName();
        struct stat info
        {};

        if (::lstat (path.toRawUTF8(), &info) != 0)
            return;

        if (S_ISDIR (info.st_mode))
        {
            if (auto* dir = ::opendir (path.toRawUTF8()))
            {
                // Names are collected first, so nothing is deleted while the directory is being
                // read and no directory stays open during the recursion.
                juce::StringArray names;

                while (auto* entry = ::readdir (dir))
                {
                    const juce::String name (juce::CharPointer_UTF8 (entry->d_name));
                    if (name != "." && name != "..")
                        names.add (name);
                }

                ::closedir (dir);

                for (const auto& name : names)
                    deleteTree (juce::File (path + "/" + name));
            }

            ::rmdir (path.toRawUTF8());
        }
        else
        {
            ::unlink (path.toRawUTF8());
        }
    }
}

bool prepareUpdatesFolder (const juce::File& folder, juce::String* problem)
{
    if (folder == juce::File())
    {
        if (problem != nullptr)
            *problem = "there is no folder for downloads";
        return false;
    }

    // The result can be ignored: if creation failed, the check below finds the folder missing and
    // says so.
    makeFolders (folder);
    const auto why = folderProblem (folder);

    if (problem != nullptr)
        *problem = why;

    return why.isEmpty();
}

void removeOldDownloads (const juce::File& folder, const juce::String& productKey)
{
    if (folderProblem (folder).isNotEmpty())
        return;

    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return;

    juce::StringArray names;

    while (auto* entry = ::readdir (dir))
    {
        const juce::String name (juce::CharPointer_UTF8 (entry->d_name));

        // The dash keeps similar keys apart: "synth" matches "synth-1a2b" but not "synth2-1a2b".
        if (name.startsWith (productKey + "-"))
            names.add (name);
    }

    ::closedir (dir);

    for (const auto& name : names)
    {
        const auto item = folder.getChildFile (name);
        struct stat info
        {};

        // Only real folders are deleted; a file or link with a matching name stays.
        if (::lstat (item.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
            deleteTree (item);
    }
}

juce::File makeDownloadFolder (const juce::File& folder, const juce::String& productKey)
{
    if (folderProblem (folder).isNotEmpty())
        return {};

    const auto name = downloadFolderName (productKey);
    auto target = folder.getChildFile (name);

    // exists() follows links and is false for a dangling one, hence the second test.
    if (target.exists() || target.isSymbolicLink())
        target = folder.getNonexistentChildFile (name, "", false);

    // mkdir fails on any existing entry, so a name taken since the test gives an invalid File,
    // never a shared folder.
    if (::mkdir (target.getFullPathName().toRawUTF8(), 0700) != 0)
        return {};

    return target;
}

juce::String launchInstaller (const juce::File& file)
{
 #if JUCE_MAC
    juce::ChildProcess child;
    // The arguments go as an array, so spaces in the path need no quoting. Success means that the
    // open command was started, not that the installer appeared.
    return juce::File ("/usr/bin/open").existsAsFile()
                   && child.start (juce::StringArray { "/usr/bin/open", "-b", "com.apple.installer", file.getFullPathName() }, 0)
               ? juce::String()
               : juce::String ("macOS would not open the installer");
 #else
    return hw::openExternally (file.getParentDirectory().getFullPathName())
               ? juce::String()
               : juce::String ("Linux would not open the download folder");
 #endif
}

RegularFileReader::RegularFileReader (const juce::File& file)
    : handle (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC))
{
    struct stat info
    {};

    // A folder can be opened read-only too, so the type is checked, on the descriptor itself
    // rather than by name again.
    if (handle >= 0 && (::fstat ((int) handle, &info) != 0 || ! S_ISREG (info.st_mode)))
    {
        ::close ((int) handle);
        handle = -1;
    }
}

RegularFileReader::~RegularFileReader()
{
    if (handle >= 0)
        ::close ((int) handle);
}

bool RegularFileReader::isOpen() const { return handle >= 0; }

juce::int64 RegularFileReader::size() const
{
    struct stat info
    {};
    return handle >= 0 && ::fstat ((int) handle, &info) == 0 ? (juce::int64) info.st_size : -1;
}

juce::int64 RegularFileReader::read (void* buffer, int bytes)
{
    if (handle < 0)
        return -1;

    for (;;)
    {
        const auto got = ::read ((int) handle, buffer, (size_t) bytes);

        // A signal that interrupts the read is not an error; the same read is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;

        return (juce::int64) got;
    }
}

// The result is dropped here, so a caller who needs to know of late write errors has to call
// close() itself.
PrivateFileWriter::~PrivateFileWriter() { close(); }

bool PrivateFileWriter::create (const juce::File& file)
{
    // Lets one writer be used for several files without leaking the earlier descriptor.
    close();
    const auto path = file.getFullPathName();
    ::unlink (path.toRawUTF8()); // a stale name goes; a link is removed, never followed
    handle = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return handle >= 0;
}

bool PrivateFileWriter::write (const char* data, size_t bytes)
{
    if (handle < 0)
        return false;

    // The system may take less than offered: if 40000 of 65536 bytes go out, the next round offers
    // the remaining 25536.
    for (size_t done = 0; done < bytes;)
    {
        const auto w = ::write ((int) handle, data + done, bytes - done);

        if (w < 0 && errno == EINTR)
            continue;

        if (w <= 0)
            return false;

        done += (size_t) w;
    }

    return true;
}

bool PrivateFileWriter::close()
{
    if (handle < 0)
        return true;

    const bool closed = ::close ((int) handle) == 0;
    // Cleared even after a failure, since the number may soon belong to another file. A second
    // close() therefore returns true: a failure is reported once.
    handle = -1;
    return closed;
}

bool PrivateFileWriter::isOpen() const { return handle >= 0; }
#endif

} // namespace quarnel::update
