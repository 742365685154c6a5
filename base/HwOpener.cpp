#include "base/HwOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <algorithm>
 #include <cerrno>
 #include <cstdint>
 #include <dlfcn.h>
 #include <pthread.h>
 #include <signal.h>
 #include <spawn.h>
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
            continue; // an empty or relative entry would search the working folder

        const auto candidate = folder.trimCharactersAtEnd ("/") + "/" + program;
        struct stat info
        {};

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
    void* waitForChild (void* pid)
    {
        while (::waitpid ((pid_t) (std::intptr_t) pid, nullptr, 0) < 0 && errno == EINTR)
        {}
        return nullptr;
    }

    /** Reaps the child when it ends, on a small detached thread that blocks no signal
        of the host's and holds nobody up. The thread runs this library's code for as
        long as the opened application runs, so the library stays loaded for the life
        of the process from then on. */
    void reapWhenFinished (pid_t pid)
    {
        static const bool keptLoaded = [] {
            Dl_info info {};

            if (::dladdr (reinterpret_cast<const void*> (&waitForChild), &info) != 0 && info.dli_fname != nullptr)
                if (auto* handle = ::dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
                    ::dlclose (handle);

            return true;
        }();
        juce::ignoreUnused (keptLoaded);

        pthread_attr_t attributes;

        if (::pthread_attr_init (&attributes) != 0)
            return;

        ::pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
        ::pthread_attr_setstacksize (&attributes, std::max<size_t> (65536, (size_t) PTHREAD_STACK_MIN));

        sigset_t all, previous;
        ::sigfillset (&all);
        ::pthread_sigmask (SIG_SETMASK, &all, &previous);

        pthread_t thread;
        ::pthread_create (&thread, &attributes, waitForChild, reinterpret_cast<void*> ((std::intptr_t) pid));

        ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        ::pthread_attr_destroy (&attributes);
    }

    /** Starts `program` with the one argument, in a session of its own. posix_spawn,
        not fork: a fork marks all of the host's memory copy-on-write until the child
        has called exec, and every write of the host's audio threads meanwhile takes a
        page fault; posix_spawn (clone with CLONE_VM | CLONE_VFORK on glibc) copies
        nothing and reports a failed exec as its own failure. */
    bool spawnDetached (const juce::String& program, const juce::String& argument)
    {
        const std::string programBytes (program.toRawUTF8());
        const std::string argumentBytes (argument.toRawUTF8());
        char* argv[] = { const_cast<char*> (programBytes.c_str()),
                         const_cast<char*> (argumentBytes.c_str()), nullptr };

        posix_spawnattr_t attributes;

        if (::posix_spawnattr_init (&attributes) != 0)
            return false;

        sigset_t none;
        ::sigemptyset (&none);
        ::posix_spawnattr_setsigmask (&attributes, &none);
        ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

        pid_t opener = 0;
        const bool started = ::posix_spawn (&opener, argv[0], nullptr, &attributes, argv, environ) == 0;
        ::posix_spawnattr_destroy (&attributes);

        if (started)
            reapWhenFinished (opener);

        return started;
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
