#pragma once

#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::hw::test
{

/** mkdtemp: no parallel test process picks the same folder. */
inline juce::File makeOpenerFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qn-opener-XXXXXX").getFullPathName().toStdString();
    return ::mkdtemp (pattern.data()) != nullptr ? juce::File (juce::String (pattern)) : juce::File();
}

/** A folder with a recording xdg-open, put first... in fact alone, on PATH for
    the life of the object. The script writes its argument count and then each
    argument, NUL-terminated, into a FIFO that the test reads. */
class FakeOpener
{
public:
    explicit FakeOpener (bool install = true)
        : folder (makeOpenerFolder())
    {
        fifo = folder.getChildFile ("record");
        EXPECT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

        if (install)
        {
            const auto script = folder.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\n{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
                                        + fifo.getFullPathName() + "'\n",
                                    false, false, "\n");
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

    /** What the fake wrote, split at the NULs; empty when nothing came within the hang guard's time. */
    juce::StringArray record() const
    {
        const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
        std::string bytes;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) quarnel::test::hangGuardMs;
        bool writerSeen = false;

        while (fd >= 0 && juce::Time::getMillisecondCounter() < deadline)
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 100) <= 0)
                continue;

            char buffer[4096];
            const auto got = ::read (fd, buffer, sizeof (buffer));

            if (got > 0)
            {
                bytes.append (buffer, (size_t) got);
                writerSeen = true;
            }
            else if (got == 0 && writerSeen)
                break; // the writer closed the FIFO
        }

        if (fd >= 0)
            ::close (fd);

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

} // namespace quarnel::hw::test
