#include "client/hw/HwOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace quarnel::hw
{

juce::String findOnPath (const juce::String& program)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    if (program.isEmpty() || program.containsChar ('/'))
        return {};

    const char* path = std::getenv ("PATH");

    if (path == nullptr)
        return {};

    juce::StringArray folders;
    folders.addTokens (juce::String::fromUTF8 (path), ":", "");

    for (const auto& folder : folders)
    {
        if (! folder.startsWithChar ('/'))
            continue;   // an empty or relative entry would search the working folder

        const auto candidate = folder.trimCharactersAtEnd ("/") + "/" + program;
        struct stat info {};

        if (::stat (candidate.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
            && ::access (candidate.toRawUTF8(), X_OK) == 0)
            return candidate;
    }
#else
    juce::ignoreUnused (program);
#endif
    return {};
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** Starts `program` with the one argument, detached: an intermediate child
        forks the opener and exits at once, so the host reaps the intermediate at
        once and the opener is adopted by init. A close-on-exec pipe reports
        whether the exec succeeded. Only async-signal-safe calls run between fork
        and exec, and everything they use is prepared before the fork. */
    bool spawnDetached (const juce::String& program, const juce::String& argument)
    {
        const std::string programBytes (program.toRawUTF8());
        const std::string argumentBytes (argument.toRawUTF8());
        char* argv[] = { const_cast<char*> (programBytes.c_str()),
                         const_cast<char*> (argumentBytes.c_str()), nullptr };

        int report[2];

        if (::pipe2 (report, O_CLOEXEC) != 0)
            return false;

        const pid_t intermediate = ::fork();

        if (intermediate < 0)
        {
            ::close (report[0]);
            ::close (report[1]);
            return false;
        }

        if (intermediate == 0)
        {
            ::close (report[0]);
            const pid_t opener = ::fork();

            if (opener == 0)
            {
                ::setsid();
                ::execve (argv[0], argv, environ);
                const int error = errno;
                [[maybe_unused]] auto written = ::write (report[1], &error, sizeof (error));
                ::_exit (127);
            }

            if (opener < 0)
            {
                const int error = errno;
                [[maybe_unused]] auto written = ::write (report[1], &error, sizeof (error));
            }

            ::_exit (0);
        }

        ::close (report[1]);

        int status = 0;
        while (::waitpid (intermediate, &status, 0) < 0 && errno == EINTR) {}

        // The write end closes on a successful exec (close-on-exec) or when the
        // opener exits after a failed one, so this read ends either way.
        int childError = 0;
        ssize_t got = 0;
        do { got = ::read (report[0], &childError, sizeof (childError)); }
        while (got < 0 && errno == EINTR);

        ::close (report[0]);
        return got == 0 && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
}
#endif

bool openExternally (const juce::String& fileOrAddress)
{
    if (fileOrAddress.isEmpty())
        return false;

#if JUCE_LINUX || JUCE_BSD
    const auto opener = findOnPath ("xdg-open");
    return opener.isNotEmpty() && spawnDetached (opener, fileOrAddress);
#elif JUCE_MAC
    juce::ChildProcess child;
    return juce::File ("/usr/bin/open").existsAsFile()
        && child.start (juce::StringArray { "/usr/bin/open", fileOrAddress }, 0);
#else
    return juce::Process::openDocument (fileOrAddress, {});
#endif
}

} // namespace quarnel::hw
