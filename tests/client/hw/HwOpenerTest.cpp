/*
 * Runs openExternally and findOnPath against a FakeOpener, checking the text recorded by the
 * launched program, the result returned and that no child process stays behind.
 */
#include "FakeOpener.h"

#include "client/hw/HwOpener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using quarnel::hw::openExternally;
using quarnel::hw::test::FakeOpener;

namespace
{
    // True while the test process has a child, running or exited. Only -1 with ECHILD means none;
    // WNOHANG gives 0 for a running child instead of blocking. An exited child is reaped by the
    // call itself, so a second call may answer differently.
    bool hasChildren()
    {
        return ! (::waitpid (-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
    }
}

TEST (Opener, HandsHostileTextOverAsOneArgumentWithoutAShell)
{
    FakeOpener fake;
    const auto marker = fake.folder.getChildFile ("ran");
    // A shell would expand either touch form and create the marker, so its absence below shows
    // that none parsed the text.
    const juce::String hostile = fake.folder.getFullPathName() + "/my file \" $(touch " + marker.getFullPathName()
                               + ") `touch " + marker.getFullPathName() + "` ' ; x";

    ASSERT_TRUE (openExternally (hostile));
    EXPECT_FALSE (hasChildren());   // the intermediate is reaped; the opener belongs to init

    const auto record = fake.record();
    ASSERT_EQ (record.size(), 2);
    EXPECT_EQ (record[0], "1");
    EXPECT_EQ (record[1], hostile);
    EXPECT_FALSE (marker.exists());

    const juce::String address = "https://example.invalid/a page?q=1&r='2'";
    ASSERT_TRUE (openExternally (address));
    EXPECT_EQ (fake.record(), juce::StringArray (juce::String ("1"), address));
    EXPECT_FALSE (hasChildren());
}

TEST (Opener, ReportsFailureWithoutAnOpener)
{
    FakeOpener none (false);
    EXPECT_FALSE (openExternally ("/tmp"));
    EXPECT_FALSE (openExternally ({}));
    // A failed call must not leave a child either.
    EXPECT_FALSE (hasChildren());
}

TEST (Opener, FindsOnlyExecutableFilesOnAbsolutePathEntries)
{
    FakeOpener fake;
    EXPECT_EQ (quarnel::hw::findOnPath ("xdg-open"), fake.folder.getChildFile ("xdg-open").getFullPathName());
    EXPECT_EQ (quarnel::hw::findOnPath ("record"), "");        // a FIFO, not a program
    EXPECT_EQ (quarnel::hw::findOnPath ("/bin/sh"), "");       // names with a slash are not searched

    // Sits beside the xdg-open found above, so only the missing execute permission can rule it
    // out.
    const auto plain = fake.folder.getChildFile ("plain");
    plain.replaceWithText ("x");                                 // not executable
    EXPECT_EQ (quarnel::hw::findOnPath ("plain"), "");
}
