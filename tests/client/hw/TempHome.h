#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#if defined(_WIN32)
 #include <process.h>
#else
 #include <unistd.h>
#endif

namespace quarnel::hw::test
{

/** Points HOME (and so the user's documents folder, HOME/Documents) and
    XDG_DOCUMENTS_DIR at a fresh temporary folder for the life of the object,
    and puts the old values back afterwards. On Windows the documents folder is
    the user profile's (USERPROFILE\Documents), and USERPROFILE is pointed there too. The folder's name carries the
    process id: test processes run in parallel, and two of them must never pick
    the same free name and share (and delete) one folder. */
class TempHome
{
public:
    TempHome()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("qn-home-" + juce::String ((int) processId()), "", false))
    {
        root.createDirectory();
        documents = root.getChildFile ("Documents");
        documents.createDirectory();
        save ("HOME", oldHome, hadHome);
        save ("XDG_DOCUMENTS_DIR", oldXdg, hadXdg);
        save ("USERPROFILE", oldProfile, hadProfile);
        set ("HOME", root.getFullPathName());
        set ("XDG_DOCUMENTS_DIR", documents.getFullPathName());
       #if defined(_WIN32)
        set ("USERPROFILE", root.getFullPathName());
       #endif
    }

    ~TempHome()
    {
        restore ("HOME", oldHome, hadHome);
        restore ("XDG_DOCUMENTS_DIR", oldXdg, hadXdg);
        restore ("USERPROFILE", oldProfile, hadProfile);
        root.deleteRecursively();
    }

    juce::File root, documents;

private:
    static int processId()
    {
       #if defined(_WIN32)
        return ::_getpid();
       #else
        return (int) ::getpid();
       #endif
    }

    static void save (const char* name, juce::String& value, bool& had)
    {
        const char* v = std::getenv (name);
        had = v != nullptr;
        value = had ? juce::String (v) : juce::String();
    }

    static void set (const char* name, const juce::String& value)
    {
       #if defined(_WIN32)
        ::_putenv_s (name, value.toRawUTF8());   // the C run-time's copy and the process's
       #else
        ::setenv (name, value.toRawUTF8(), 1);
       #endif
    }

    static void restore (const char* name, const juce::String& value, bool had)
    {
        if (had)
            set (name, value);
        else
           #if defined(_WIN32)
            ::_putenv_s (name, "");                // an empty value removes it
           #else
            ::unsetenv (name);
           #endif
    }

    juce::String oldHome, oldXdg, oldProfile;
    bool hadHome = false, hadXdg = false, hadProfile = false;
};

} // namespace quarnel::hw::test
