#include "update/UpdateFiles.h"

#include "client/hw/HwOpener.h"

#include <sodium.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::update
{

namespace
{
    const char* const updatesFolderName = "Quarnel Updates";

    bool isPrivateFolder (const juce::File& folder)
    {
        struct stat info {};
        return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0
            && S_ISDIR (info.st_mode)
            && info.st_uid == ::geteuid()
            && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

    /** mkdir -p with mode 0700 for what is made; existing parents stay as they are. */
    bool makeFolders (const juce::File& folder)
    {
        struct stat info {};

        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0)
            return true;

        const auto parent = folder.getParentDirectory();

        if (parent != folder && ! makeFolders (parent))
            return false;

        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || errno == EEXIST;
    }

    /** Deletes a folder's content and the folder, never following a link: a link
        is unlinked as it is. */
    void deleteTree (const juce::File& item)
    {
        const auto path = item.getFullPathName();
        struct stat info {};

        if (::lstat (path.toRawUTF8(), &info) != 0)
            return;

        if (S_ISDIR (info.st_mode))
        {
            if (auto* dir = ::opendir (path.toRawUTF8()))
            {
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

juce::File updatesFolder()
{
#if JUCE_LINUX || JUCE_BSD
    const char* cache = std::getenv ("XDG_CACHE_HOME");

    if (cache != nullptr && cache[0] == '/')
        return juce::File (juce::String::fromUTF8 (cache)).getChildFile (updatesFolderName);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache")
                                                                       .getChildFile (updatesFolderName);
#else
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (updatesFolderName);
#endif
}

bool prepareUpdatesFolder (const juce::File& folder)
{
    return folder != juce::File() && makeFolders (folder) && isPrivateFolder (folder);
}

void removeOldDownloads (const juce::File& folder, const juce::String& productKey)
{
    if (! isPrivateFolder (folder))
        return;

    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return;

    juce::StringArray names;

    while (auto* entry = ::readdir (dir))
    {
        const juce::String name (juce::CharPointer_UTF8 (entry->d_name));

        if (name.startsWith (productKey + "-"))
            names.add (name);
    }

    ::closedir (dir);

    for (const auto& name : names)
    {
        const auto item = folder.getChildFile (name);
        struct stat info {};

        if (::lstat (item.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
            deleteTree (item);
    }
}

juce::File makeDownloadFolder (const juce::File& folder, const juce::String& productKey)
{
    if (! isPrivateFolder (folder))
        return {};

    juce::Random random;
    random.setSeedRandomly();
    const auto name = productKey + "-" + juce::String::toHexString (random.nextInt64());
    auto target = folder.getChildFile (name);

    if (target.exists() || target.isSymbolicLink())
        target = folder.getNonexistentChildFile (name, "", false);

    if (::mkdir (target.getFullPathName().toRawUTF8(), 0700) != 0)
        return {};

    return target;
}

juce::File makeDownloadFolder (const juce::String& productKey)
{
    const auto folder = updatesFolder();
    return prepareUpdatesFolder (folder) ? makeDownloadFolder (folder, productKey) : juce::File();
}

juce::String installerFileName (const juce::String& productKey, const Version& version, const juce::String& platform)
{
    const auto stem = productKey + "-" + version.toString();

    if (platform.startsWith ("mac"))
        return stem + ".pkg";

    if (platform.startsWith ("linux"))
        return stem + ".tar.gz";

    return stem + "-Setup.exe";
}

juce::String sha256Of (const juce::File& file, const std::function<bool()>& shouldStop)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return {};

    if (sodium_init() < 0)
    {
        ::close (fd);
        return {};
    }

    crypto_hash_sha256_state state;
    crypto_hash_sha256_init (&state);
    juce::HeapBlock<unsigned char> buffer (1 << 20);
    bool ok = true;

    for (;;)
    {
        if (shouldStop && shouldStop())
        {
            ok = false;
            break;
        }

        const auto got = ::read (fd, buffer.get(), 1 << 20);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            ok = false;
            break;
        }

        if (got == 0)
            break;

        crypto_hash_sha256_update (&state, buffer.get(), (unsigned long long) got);
    }

    ::close (fd);

    if (! ok)
        return {};

    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final (&state, digest);
    return juce::String::toHexString (digest, (int) sizeof (digest), 0).toLowerCase();
}

bool installerMatches (const juce::File& file, const Installer& installer, const std::function<bool()>& shouldStop)
{
    struct stat info {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || (juce::int64) info.st_size != installer.size)
        return false;

    const auto digest = sha256Of (file, shouldStop);
    return digest.isNotEmpty() && digest == installer.sha256.toLowerCase();
}

juce::String launchInstaller (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    return hw::openExternally (file.getParentDirectory().getFullPathName())
             ? juce::String() : juce::String ("Linux would not open the download folder");
#elif JUCE_MAC
    juce::ChildProcess child;
    return juce::File ("/usr/bin/open").existsAsFile()
            && child.start (juce::StringArray { "/usr/bin/open", "-b", "com.apple.installer", file.getFullPathName() }, 0)
             ? juce::String() : juce::String ("macOS would not open the installer");
#else
    return file.existsAsFile() && file.startAsProcess()
             ? juce::String() : juce::String ("Windows would not start the installer");
#endif
}

} // namespace quarnel::update
