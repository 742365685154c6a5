#include "client/hw/HwOpener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using quarnel::hw::openExternally;

namespace
{
    /** mkdtemp: no parallel test process picks the same folder. */
    juce::File makeFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qn-opener-XXXXXX")
                           .getFullPathName().toStdString();
        return ::mkdtemp (pattern.data()) != nullptr ? juce::File (juce::String (pattern)) : juce::File();
    }

    /** A folder with a recording xdg-open, put first... in fact alone, on PATH for
        the life of the object. The script writes its argument count and then each
        argument, NUL-terminated, into a FIFO that the test reads. */
    class FakeOpener
    {
    public:
        explicit FakeOpener (bool install = true)
            : folder (makeFolder())
        {
            fifo = folder.getChildFile ("record");
            EXPECT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

            if (install)
            {
                const auto script = folder.getChildFile ("xdg-open");
                script.replaceWithText ("#!/bin/sh\n{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
                                        + fifo.getFullPathName() + "'\n", false, false, "\n");
                ::chmod (script.getFullPathName().toRawUTF8(), 0700);
            }

            if (const char* p = std::getenv ("PATH"))
                oldPath = p;
            ::setenv ("PATH", ("/nonexistent::relative:" + folder.getFullPathName()).toRawUTF8(), 1);
        }

        ~FakeOpener()
        {
            ::setenv ("PATH", oldPath.c_str(), 1);
            folder.deleteRecursively();
        }

        /** What the fake wrote, split at the NULs; empty when nothing came within 10 s. */
        juce::StringArray record() const
        {
            const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
            std::string bytes;
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;
            bool writerSeen = false;

            while (fd >= 0 && juce::Time::getMillisecondCounter() < deadline)
            {
                pollfd p { fd, POLLIN, 0 };
                if (::poll (&p, 1, 100) <= 0)
                    continue;

                char buffer[4096];
                const auto got = ::read (fd, buffer, sizeof (buffer));

                if (got > 0) { bytes.append (buffer, (size_t) got); writerSeen = true; }
                else if (got == 0 && writerSeen) break;   // the writer closed the FIFO
            }

            if (fd >= 0) ::close (fd);

            juce::StringArray parts;
            size_t start = 0;
            for (size_t i = 0; i < bytes.size(); ++i)
                if (bytes[i] == '\0')
                {
                    parts.add (juce::String::fromUTF8 (bytes.data() + start, (int) (i - start)));
                    start = i + 1;
                }
            return parts;
        }

        juce::File folder, fifo;
        std::string oldPath;
    };

    bool hasChildren()
    {
        return ! (::waitpid (-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
    }
}

TEST (Opener, HandsHostileTextOverAsOneArgumentWithoutAShell)
{
    FakeOpener fake;
    const auto marker = fake.folder.getChildFile ("ran");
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
    EXPECT_FALSE (hasChildren());
}

TEST (Opener, FindsOnlyExecutableFilesOnAbsolutePathEntries)
{
    FakeOpener fake;
    EXPECT_EQ (quarnel::hw::findOnPath ("xdg-open"), fake.folder.getChildFile ("xdg-open").getFullPathName());
    EXPECT_EQ (quarnel::hw::findOnPath ("record"), "");        // a FIFO, not a program
    EXPECT_EQ (quarnel::hw::findOnPath ("/bin/sh"), "");       // names with a slash are not searched

    const auto plain = fake.folder.getChildFile ("plain");
    plain.replaceWithText ("x");                                 // not executable
    EXPECT_EQ (quarnel::hw::findOnPath ("plain"), "");
}
