#include "tests/client/hw/FakeOpener.h"

#include "base/HwOpener.h"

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
/** Whether this process has a child, running or ended and not yet reaped (the
        question reaps nothing). */
bool hasChildren()
{
    siginfo_t info {};
    return ::waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

/** Waits until every child has ended and been reaped by the opener's own waiter. */
bool childrenReaped()
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) quarnel::test::hangGuardMs;

    while (hasChildren() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    return ! hasChildren();
}
}

TEST (Opener, HandsHostileTextOverAsOneArgumentWithoutAShell)
{
    FakeOpener fake;
    const auto marker = fake.folder.getChildFile ("ran");
    const juce::String hostile = fake.folder.getFullPathName() + "/my file \" $(touch " + marker.getFullPathName()
                                 + ") `touch " + marker.getFullPathName() + "` ' ; x";

    ASSERT_TRUE (openExternally (hostile));

    const auto record = fake.record();
    ASSERT_EQ (record.size(), 2);
    EXPECT_EQ (record[0], "1");
    EXPECT_EQ (record[1], hostile);
    EXPECT_FALSE (marker.exists());
    EXPECT_TRUE (childrenReaped()); // no zombie once the opener has ended

    const juce::String address = "https://example.invalid/a page?q=1&r='2'";
    ASSERT_TRUE (openExternally (address));
    EXPECT_EQ (fake.record(), juce::StringArray (juce::String ("1"), address));
    EXPECT_TRUE (childrenReaped());
}

TEST (Opener, ReportsFailureWithoutAnOpener)
{
    FakeOpener none (false);
    EXPECT_FALSE (openExternally ("/tmp"));
    EXPECT_FALSE (openExternally ({}));
    EXPECT_FALSE (hasChildren());

    // An xdg-open that cannot be run: its interpreter is missing.
    const auto broken = none.folder.getChildFile ("xdg-open");
    broken.replaceWithText ("#!/nonexistent/sh\n");
    ::chmod (broken.getFullPathName().toRawUTF8(), 0700);
    EXPECT_FALSE (openExternally ("/tmp"));
    EXPECT_FALSE (hasChildren());
}

TEST (Opener, FindsOnlyExecutableFilesOnAbsolutePathEntries)
{
    FakeOpener fake;
    EXPECT_EQ (quarnel::hw::findOnPath ("xdg-open"), fake.folder.getChildFile ("xdg-open").getFullPathName());
    EXPECT_EQ (quarnel::hw::findOnPath ("record"), "");  // a FIFO, not a program
    EXPECT_EQ (quarnel::hw::findOnPath ("/bin/sh"), ""); // names with a slash are not searched

    const auto plain = fake.folder.getChildFile ("plain");
    plain.replaceWithText ("x"); // not executable
    EXPECT_EQ (quarnel::hw::findOnPath ("plain"), "");
}

// JUCE's own openers as this build patches them: started with posix_spawn, through no
// shell, reaped when they end.
TEST (Opener, JucesOwnOpenerHandsHostileTextOverAsOneArgument)
{
    FakeOpener fake;
    const auto marker = fake.folder.getChildFile ("ran");
    const juce::String hostile = fake.folder.getFullPathName() + "/a \" $(touch " + marker.getFullPathName()
                                 + ") `touch " + marker.getFullPathName() + "` ' ; x";

    ASSERT_TRUE (juce::Process::openDocument (hostile, {}));
    EXPECT_EQ (fake.record(), juce::StringArray (juce::String ("1"), hostile));
    EXPECT_FALSE (marker.exists());
    EXPECT_TRUE (childrenReaped());

    juce::ChildProcess missing;
    EXPECT_FALSE (missing.start (juce::StringArray (fake.folder.getChildFile ("none").getFullPathName())));
}
