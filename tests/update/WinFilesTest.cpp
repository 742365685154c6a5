// The update files on Windows: the private updates and download folders (owner,
// access list, no reparse point followed), wide-character paths, the installer's
// name, digest and hand-over to the shell. Run under Wine through
// tests/update/wine-fixtures.sh, which makes the Unix links that Wine shows as
// reparse points (Wine makes none itself) and, as root, a folder of another owner.
#include "WinTestSupport.h"
#include "InstallerHashChecks.h"

#include "update/UpdateFiles.h"

#include <winioctl.h>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
/** Makes `link` a junction to `target` (a folder); false where the system cannot
        (Wine), then the tests take the links the fixture script made. */
bool makeJunction (const juce::File& link, const juce::File& target)
{
    // The reparse point is set on an existing, empty folder, so that folder has to be made first.
    if (! link.createDirectory())
        return false;

    // Windows opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, and
    // FILE_FLAG_OPEN_REPARSE_POINT addresses the link itself and not what it leads to. The zero
    // share mode keeps others out until the handle is closed.
    const auto h = ::CreateFileW (wide (link), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;

    const auto substitute = juce::String ("\\??\\") + target.getFullPathName();
    const auto print = target.getFullPathName();
    const auto subBytes = (WORD) (substitute.length() * 2), printBytes = (WORD) (print.length() * 2);
    // Eight bytes of header, eight for the four WORDs that locate the names, then each name with a
    // two-byte terminator. The vector starts zeroed, which supplies the terminators and the
    // reserved header field. For the target C:\t, substitute takes 16 bytes and print 8, so the
    // buffer has 8 + 8 + 16 + 2 + 8 + 2 = 44 bytes.
    std::vector<unsigned char> buffer ((size_t) (8 + 8 + subBytes + 2 + printBytes + 2));
    auto* words = reinterpret_cast<WORD*> (buffer.data() + 8);
    *reinterpret_cast<DWORD*> (buffer.data()) = IO_REPARSE_TAG_MOUNT_POINT;
    // The data length leaves out the eight header bytes: 36 in the example of 44.
    reinterpret_cast<WORD*> (buffer.data())[2] = (WORD) (buffer.size() - 8);
    // Offsets count from the start of the names at byte 16, and lengths leave out the terminators.
    // In the same example the four values are 0, 16, 18 and 8, so the print name starts at byte 16
    // + 18 = 34.
    words[0] = 0;
    words[1] = subBytes;
    words[2] = (WORD) (subBytes + 2);
    words[3] = printBytes;
    std::memcpy (buffer.data() + 16, substitute.toWideCharPointer(), subBytes);
    std::memcpy (buffer.data() + 16 + subBytes + 2, print.toWideCharPointer(), printBytes);

    // DeviceIoControl requires this pointer when no OVERLAPPED is passed, even though nothing is
    // read back.
    DWORD returned = 0;
    const bool ok = ::DeviceIoControl (h, FSCTL_SET_REPARSE_POINT, buffer.data(), (DWORD) buffer.size(),
                                       nullptr, 0, &returned, nullptr);
    ::CloseHandle (h);

    // Without its reparse data the link is just an ordinary folder, so it is removed. This comes
    // after CloseHandle, since the unshared handle would block the deletion.
    if (! ok)
        link.deleteFile();

    return ok;
}

/** A tree with links in the places the tests need them:
          updates/                   a private updates folder
          updates/LustrelDemo-1/a/link -> outside
          updates/LustrelDemo-2        -> outside
          linked/Quarnel Updates       -> elsewhere
          outside/precious             "keep"
        made here with junctions, or taken from the fixture script under Wine. An
        invalid File when neither can give one. */
struct LinkTree
{
    LinkTree()
    {
        // Links from the fixture script take precedence over making any. made stays empty on this
        // path, so the destructor leaves the script's folder alone.
        if (const auto fixtures = environment (L"QN_WINE_FIXTURES"); fixtures.isNotEmpty())
        {
            root = juce::File (fixtures);
            return;
        }

        made = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qn-links-" + juce::String ((int) ::GetCurrentProcessId()), "", false);
        const auto updates = made.getChildFile ("updates");
        // The chain stops at the first failure, and its order matters: the updates folder is made
        // private before anything goes into it, and each junction comes after its target and its
        // parent folder.
        const bool ok = made.createDirectory()
                        && prepareUpdatesFolder (updates)
                        && made.getChildFile ("outside").createDirectory()
                        && made.getChildFile ("outside/precious").replaceWithText ("keep")
                        && made.getChildFile ("elsewhere").createDirectory()
                        && made.getChildFile ("linked").createDirectory()
                        && updates.getChildFile ("LustrelDemo-1/a").createDirectory()
                        && makeJunction (updates.getChildFile ("LustrelDemo-1/a/link"), made.getChildFile ("outside"))
                        && makeJunction (updates.getChildFile ("LustrelDemo-2"), made.getChildFile ("outside"))
                        && makeJunction (made.getChildFile ("linked/Quarnel Updates"), made.getChildFile ("elsewhere"));
        // A half-built tree leaves root empty, which the tests check for, while made still names
        // it for the clean-up.
        if (ok)
            root = made;
    }

    ~LinkTree()
    {
        // deleteRecursively does not follow links by default, and the junctions' targets lie
        // inside this tree anyway.
        if (made != juce::File())
            made.deleteRecursively();
    }

    // root is what the tests read; made is set only for a tree that this object built and has to
    // delete.
    juce::File root, made;
};
}

TEST (WinUpdatesFolder, IsInTheTemporaryFolderAndPrivateToTheUser)
{
    WideTemp temp;
    ASSERT_TRUE (temp.tmp.isDirectory());
    // Stops the test if JUCE looks elsewhere for the temporary folder, as the paths below would
    // then be made outside this scope's folder.
    ASSERT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory), temp.tmp);

    const auto folder = updatesFolder ("Quarnel");
    EXPECT_EQ (folder, temp.tmp.getChildFile ("Quarnel Updates"));
    juce::String problem;
    ASSERT_TRUE (prepareUpdatesFolder (folder, &problem)) << problem;
    EXPECT_EQ (problem, "");
    expectPrivate (folder);

    const auto download = makeDownloadFolder ("Quarnel", "LustrelDemo");
    ASSERT_TRUE (download.isDirectory());
    EXPECT_EQ (download.getParentDirectory(), folder);
    EXPECT_TRUE (download.getFileName().startsWith ("LustrelDemo-"));
    // The product name has no hyphen, so the first one separates it from the suffix.
    EXPECT_TRUE (download.getFileName().fromFirstOccurrenceOf ("-", false, false).containsOnly ("0123456789abcdef"));
    expectPrivate (download);
    // The same arguments give another folder each time, so two downloads do not share one.
    EXPECT_NE (makeDownloadFolder ("Quarnel", "LustrelDemo"), download);

    const auto file = download.getChildFile ("LustrelDemo-1.0.10-Setup.exe");
    PrivateFileWriter writer;
    ASSERT_TRUE (writer.create (file));
    EXPECT_TRUE (writer.write ("MZ", 2));
    EXPECT_TRUE (writer.close());
    EXPECT_EQ (file.getSize(), 2);
    expectPrivate (file);

    // A second create replaces a stale file with a new one.
    ASSERT_TRUE (writer.create (file));
    EXPECT_TRUE (writer.close());
    // The first round left two bytes here, so a size of zero shows that create did not keep the
    // old content.
    EXPECT_EQ (file.getSize(), 0);
}

TEST (WinUpdatesFolder, RefusesAFolderOpenToOthersAndMakesNothingInIt)
{
    WideTemp temp;
    const auto folder = updatesFolder ("Quarnel");
    // The folder starts out acceptable, so the refusal below can only come from the access list
    // changed on the next line.
    ASSERT_TRUE (prepareUpdatesFolder (folder));
    ASSERT_TRUE (openToEveryone (folder));
    // S-1-1-0 is the well-known SID of Everyone.
    ASSERT_TRUE (accessOf (folder).allowed.contains ("S-1-1-0")) << "the folder did not open up";

    juce::String problem;
    // A folder that is already there with a wide access list is refused, not quietly repaired.
    EXPECT_FALSE (prepareUpdatesFolder (folder, &problem));
    EXPECT_EQ (problem, folder.getFullPathName() + " is open to other users");
    // Both overloads are tried, the one given a folder and the one that finds it by name; each
    // reports failure as an invalid File.
    EXPECT_EQ (makeDownloadFolder (folder, "LustrelDemo"), juce::File());
    EXPECT_EQ (makeDownloadFolder ("Quarnel", "LustrelDemo"), juce::File());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (WinUpdatesFolder, RefusesAReparsePointAndMakesNothingBehindIt)
{
    LinkTree tree;
    ASSERT_NE (tree.root, juce::File()) << "no way to make a junction here: run through tests/update/wine-fixtures.sh";

    const auto linked = tree.root.getChildFile ("linked/Quarnel Updates");
    const auto elsewhere = tree.root.getChildFile ("elsewhere");
    ASSERT_TRUE (linked.isSymbolicLink());

    juce::String problem;
    EXPECT_FALSE (prepareUpdatesFolder (linked, &problem));
    EXPECT_EQ (problem, linked.getFullPathName() + " is a link or junction, not a folder");
    EXPECT_EQ (makeDownloadFolder (linked, "LustrelDemo"), juce::File());
    // Anything created through the link would turn up in its target, so that is where to count.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // Neither is a folder link taken for the installer, nor a folder for a file.
    EXPECT_EQ (sha256Of (linked), "");
    EXPECT_EQ (sha256Of (elsewhere), "");
}

TEST (WinUpdatesFolder, RefusesAFolderOfAnotherOwner)
{
    const auto fixtures = environment (L"QN_WINE_FIXTURES");
    const juce::File foreign = fixtures.isNotEmpty() ? juce::File (fixtures).getChildFile ("foreign") : juce::File();

    // A missing fixture skips the test and does not fail it, since giving a folder to another
    // owner needs rights that a normal run lacks.
    if (foreign == juce::File() || ! foreign.isDirectory())
        GTEST_SKIP() << "needs a folder of another owner, which tests/update/wine-fixtures.sh makes when run as root";

    // Makes sure that the fixture really has another owner, without which the refusal would have a
    // different cause.
    ASSERT_NE (accessOf (foreign).owner, sidText (userSid().data()));
    juce::String problem;
    EXPECT_FALSE (prepareUpdatesFolder (foreign, &problem));
    EXPECT_EQ (problem, foreign.getFullPathName() + " belongs to another user");
    EXPECT_EQ (makeDownloadFolder (foreign, "LustrelDemo"), juce::File());
}

TEST (WinUpdatesFolder, RemovesOnlyThisProductsDownloadsAndNeverFollowsALink)
{
    LinkTree tree;
    ASSERT_NE (tree.root, juce::File()) << "no way to make a junction here: run through tests/update/wine-fixtures.sh";

    const auto folder = tree.root.getChildFile ("updates");
    const auto outside = tree.root.getChildFile ("outside");
    ASSERT_TRUE (prepareUpdatesFolder (folder));
    ASSERT_TRUE (folder.getChildFile ("LustrelDemo-1/a/link").isSymbolicLink());
    ASSERT_TRUE (folder.getChildFile ("LustrelDemo-2").isSymbolicLink());

    // The entries below each test one condition of the removal. LustrelDemo-1 is a real download
    // with nested and read-only content, Other-1 has another product's name, LustrelDemo lacks the
    // hyphen, and LustrelDemo-file fits the name but is a file.
    ASSERT_TRUE (folder.getChildFile ("LustrelDemo-1/a/b").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("LustrelDemo-1/a/b/f").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("LustrelDemo-1/a/b/read-only").replaceWithText ("x"));
    // Windows refuses to delete a read-only file as it stands, so the removal has to cope with the
    // attribute.
    ASSERT_TRUE (folder.getChildFile ("LustrelDemo-1/a/b/read-only").setReadOnly (true));
    ASSERT_TRUE (folder.getChildFile ("Other-1").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("LustrelDemo").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("LustrelDemo-file").replaceWithText ("a file, not a download"));

    removeOldDownloads (folder, "LustrelDemo");

    // Its absence shows that the removal got past the read-only file. The link beside it in
    // LustrelDemo-1/a led outside, which the last two checks cover.
    EXPECT_FALSE (folder.getChildFile ("LustrelDemo-1/a/b").exists());
    EXPECT_TRUE (folder.getChildFile ("LustrelDemo-2").isSymbolicLink()); // a link is not a download folder
    EXPECT_TRUE (folder.getChildFile ("Other-1").isDirectory());
    EXPECT_TRUE (folder.getChildFile ("LustrelDemo").isDirectory());
    EXPECT_TRUE (folder.getChildFile ("LustrelDemo-file").existsAsFile());
    EXPECT_EQ (outside.getChildFile ("precious").loadFileAsString(), "keep");
    // Only precious may be there: a lower count means something was deleted through a link, a
    // higher one that something was added.
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (WinInstallerFiles, AreNamedHashedAndMatched)
{
    const auto v = *Version::parse ("1.0.10");
    EXPECT_EQ (installerFileName ("LustrelDemo", v, "win-x64"), "LustrelDemo-1.0.10-Setup.exe");

    WideTemp temp;
    ASSERT_TRUE (prepareUpdatesFolder (updatesFolder ("Quarnel")));
    const auto download = makeDownloadFolder ("Quarnel", "LustrelDemo");
    const auto file = download.getChildFile (installerFileName ("LustrelDemo", v, "win-x64"));
    const auto data = installerTestBytes();

    PrivateFileWriter writer;
    ASSERT_TRUE (writer.create (file));
    ASSERT_TRUE (writer.write (static_cast<const char*> (data.getData()), data.getSize()));
    ASSERT_TRUE (writer.close());

    // The last argument names a file that was never made, for the case of an absent installer.
    expectInstallerHashChecks (file, data, download.getChildFile ("missing"));

    // A folder is no installer.
    EXPECT_EQ (sha256Of (download), "");
    // Size and digest are those of the real file in this folder, so the mismatch comes from
    // passing the folder itself.
    Installer inst;
    inst.size = (juce::int64) data.getSize();
    inst.sha256 = sha256Hex (data);
    EXPECT_FALSE (installerMatches (download, inst));
}

TEST (WinInstallerLaunch, TheShellStartsTheVerifiedFileByItsPathAlone)
{
    const auto setup = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("qn_fake_setup.exe");
    juce::MemoryBlock bytes;
    // The program's bytes are read and written out again through PrivateFileWriter, so the file
    // that is started was created the way the writer creates files and not merely copied.
    ASSERT_TRUE (setup.loadFileAsData (bytes)) << setup.getFullPathName();

    WideTemp temp;
    ASSERT_TRUE (prepareUpdatesFolder (updatesFolder ("Quarnel")));
    const auto download = makeDownloadFolder ("Quarnel", "LustrelDemo");
    ASSERT_TRUE (download.isDirectory());
    const auto file = download.getChildFile (installerFileName ("LustrelDemo", *Version::parse ("1.0.10"), "win-x64"));
    PrivateFileWriter writer;
    ASSERT_TRUE (writer.create (file));
    ASSERT_TRUE (writer.write (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    // The file has to be closed before the launch, as Windows does not start a program that is
    // still open for writing.
    ASSERT_TRUE (writer.close());

    Installer inst;
    inst.size = (juce::int64) bytes.getSize();
    inst.sha256 = sha256Hex (bytes);
    ASSERT_TRUE (installerMatches (file, inst));
    // launchInstaller returns an empty text on success and the message for the user otherwise.
    ASSERT_EQ (launchInstaller (file), "");

    // A hang guard only: the stand-in reports within a moment when it runs.
    const auto report = file.getSiblingFile (file.getFileName() + ".ran");
    // 1200 rounds of 50 ms make at most about 60 seconds, and the loop ends as soon as the report
    // exists.
    for (int i = 0; i < 1200 && ! report.existsAsFile(); ++i)
        ::Sleep (50);
    ASSERT_TRUE (report.existsAsFile()) << "the installer did not start";

    juce::StringArray lines;
    lines.addLines (report.loadFileAsString());
    lines.removeEmptyStrings();
    // Empty lines are already gone, so a third line here would mean that the program was given
    // something besides its path.
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString (" | ");
    EXPECT_EQ (juce::File (lines[0]), file); // the very file, found by its wide path
    EXPECT_EQ (juce::File (lines[1]), file); // and the command line holds nothing else

    EXPECT_EQ (launchInstaller (download.getChildFile ("missing-Setup.exe")), "Windows would not start the installer");
    // The shell can open a folder too, so a folder must be turned away and not reported as a
    // started installer.
    EXPECT_EQ (launchInstaller (download), "Windows would not start the installer");
}
