#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

namespace quarnel::hw::test
{

/** Points HOME (and so the user's documents folder, HOME/Documents) and
    XDG_DOCUMENTS_DIR at a fresh temporary folder for the life of the object,
    and puts the old values back afterwards. The folder's name carries the
    process id: test processes run in parallel, and two of them must never pick
    the same free name and share (and delete) one folder. */
class TempHome
{
public:
    TempHome()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("qn-home-" + juce::String ((int) ::getpid()), "", false))
    {
        root.createDirectory();
        documents = root.getChildFile ("Documents");
        documents.createDirectory();
        save ("HOME", oldHome, hadHome);
        save ("XDG_DOCUMENTS_DIR", oldXdg, hadXdg);
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DOCUMENTS_DIR", documents.getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome()
    {
        restore ("HOME", oldHome, hadHome);
        restore ("XDG_DOCUMENTS_DIR", oldXdg, hadXdg);
        root.deleteRecursively();
    }

    juce::File root, documents;

private:
    static void save (const char* name, juce::String& value, bool& had)
    {
        const char* v = std::getenv (name);
        had = v != nullptr;
        value = had ? juce::String (v) : juce::String();
    }

    static void restore (const char* name, const juce::String& value, bool had)
    {
        if (had)
            ::setenv (name, value.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    juce::String oldHome, oldXdg;
    bool hadHome = false, hadXdg = false;
};

} // namespace quarnel::hw::test
