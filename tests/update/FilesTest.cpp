#include "InstallerHashChecks.h"

#include "update/UpdateFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
struct TempCache
{
    TempCache() : root (makeTempFolder ("qn-files"))
    {
        root.createDirectory();
        if (const char* old = std::getenv ("XDG_CACHE_HOME"))
        {
            oldValue = old;
            had = true;
        }
        ::setenv ("XDG_CACHE_HOME", root.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);
    }
    ~TempCache()
    {
        if (had)
            ::setenv ("XDG_CACHE_HOME", oldValue.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CACHE_HOME");
        root.deleteRecursively();
    }
    juce::File root;
    juce::String oldValue;
    bool had = false;
};

int modeOf (const juce::File& f)
{
    struct stat info
    {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return (int) (info.st_mode & 0777);
}
}

TEST (UpdatesFolder, IsPrivateToTheUser)
{
    TempCache temp;
    const auto folder = updatesFolder ("Quarnel");
    EXPECT_EQ (folder, temp.root.getChildFile ("cache/Quarnel Updates"));
    ASSERT_TRUE (prepareUpdatesFolder (folder));
    EXPECT_EQ (modeOf (folder), 0700);

    // A relative XDG_CACHE_HOME is ignored for ~/.cache.
    ::setenv ("XDG_CACHE_HOME", "relative", 1);
    EXPECT_EQ (updatesFolder ("Quarnel"), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache/Quarnel Updates"));
    ::setenv ("XDG_CACHE_HOME", temp.root.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);

    const auto download = makeDownloadFolder ("Quarnel", "LustrelDemo");
    ASSERT_TRUE (download.isDirectory());
    EXPECT_EQ (download.getParentDirectory(), folder);
    EXPECT_TRUE (download.getFileName().startsWith ("LustrelDemo-"));
    EXPECT_TRUE (download.getFileName().fromFirstOccurrenceOf ("-", false, false).containsOnly ("0123456789abcdef"));
    EXPECT_EQ (modeOf (download), 0700);
    EXPECT_NE (makeDownloadFolder ("Quarnel", "LustrelDemo"), download);

    // Writable by others, a link, another owner: refused, and nothing is made in it.
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    juce::String problem;
    EXPECT_FALSE (prepareUpdatesFolder (folder, &problem));
    EXPECT_EQ (problem, folder.getFullPathName() + " is open to other users");
    EXPECT_EQ (makeDownloadFolder ("Quarnel", "LustrelDemo"), juce::File());
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    const auto elsewhere = temp.root.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    ::chmod (elsewhere.getFullPathName().toRawUTF8(), 0700);
    const auto linked = temp.root.getChildFile ("linked/Quarnel Updates");
    linked.getParentDirectory().createDirectory();
    ASSERT_TRUE (elsewhere.createSymbolicLink (linked, true));
    EXPECT_FALSE (prepareUpdatesFolder (linked, &problem));
    EXPECT_EQ (problem, linked.getFullPathName() + " is a link, not a folder");
    EXPECT_EQ (makeDownloadFolder (linked, "LustrelDemo"), juce::File());
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    if (::geteuid() == 0)
    {
        const auto foreign = temp.root.getChildFile ("foreign");
        foreign.createDirectory();
        ::chmod (foreign.getFullPathName().toRawUTF8(), 0700);
        ASSERT_EQ (::chown (foreign.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        EXPECT_FALSE (prepareUpdatesFolder (foreign, &problem));
        EXPECT_EQ (problem, foreign.getFullPathName() + " belongs to another user");
    }
}

TEST (UpdatesFolder, RemovesOnlyThisProductsDownloadsAndNeverFollowsALink)
{
    TempCache temp;
    const auto folder = updatesFolder ("Quarnel");
    ASSERT_TRUE (prepareUpdatesFolder (folder));

    const auto outside = temp.root.getChildFile ("outside");
    outside.createDirectory();
    outside.getChildFile ("precious").replaceWithText ("keep");

    folder.getChildFile ("LustrelDemo-1/a/b").createDirectory();
    folder.getChildFile ("LustrelDemo-1/a/b/f").replaceWithText ("x");
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("LustrelDemo-1/a/link"), true));
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("LustrelDemo-2"), true));
    folder.getChildFile ("Other-1").createDirectory();
    folder.getChildFile ("LustrelDemo").createDirectory();
    folder.getChildFile ("LustrelDemo-file").replaceWithText ("a file, not a download");

    removeOldDownloads (folder, "LustrelDemo");

    EXPECT_FALSE (folder.getChildFile ("LustrelDemo-1").exists());
    EXPECT_TRUE (folder.getChildFile ("LustrelDemo-2").isSymbolicLink()); // a link is not a download folder
    EXPECT_TRUE (folder.getChildFile ("Other-1").isDirectory());
    EXPECT_TRUE (folder.getChildFile ("LustrelDemo").isDirectory());
    EXPECT_TRUE (folder.getChildFile ("LustrelDemo-file").existsAsFile());
    EXPECT_EQ (outside.getChildFile ("precious").loadFileAsString(), "keep");
}

TEST (InstallerFiles, AreNamedHashedAndMatched)
{
    const auto v = *Version::parse ("1.0.10");
    EXPECT_EQ (installerFileName ("LustrelDemo", v, "win-x64"), "LustrelDemo-1.0.10-Setup.exe");
    EXPECT_EQ (installerFileName ("LustrelDemo", v, "mac-universal"), "LustrelDemo-1.0.10.pkg");
    EXPECT_EQ (installerFileName ("LustrelDemo", v, "linux-x64"), "LustrelDemo-1.0.10.tar.gz");

    TempCache temp;
    const auto file = temp.root.getChildFile ("i.bin");
    const auto data = installerTestBytes();
    file.replaceWithData (data.getData(), data.getSize());
    expectInstallerHashChecks (file, data, temp.root.getChildFile ("missing"));

    // A link to the right file is not the file.
    Installer inst;
    inst.size = (juce::int64) data.getSize();
    inst.sha256 = sha256Hex (data);
    const auto link = temp.root.getChildFile ("link.bin");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    EXPECT_FALSE (installerMatches (link, inst));
}
