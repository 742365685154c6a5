#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#if defined(_WIN32)
 #include <process.h>
 #include "../../support/WindowsApi.h"
#else
 #include <unistd.h>
#endif

namespace quarnel::hw::test
{

/** Points HOME (and so the user's documents folder, HOME/Documents) and
    XDG_DOCUMENTS_DIR at a fresh temporary folder for the life of the object,
    and puts the old values back afterwards. On Windows the documents folder is the
    user's shell folder "Personal", read from the registry on every lookup: that entry
    is pointed at the folder instead, for every program of the same user (under Wine,
    of the same prefix), so programs that use this must not run together there. The folder's name carries the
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
        set ("HOME", root.getFullPathName());
        set ("XDG_DOCUMENTS_DIR", documents.getFullPathName());
#if defined(_WIN32)
        redirectDocuments();
#endif
    }

    ~TempHome()
    {
        restore ("HOME", oldHome, hadHome);
        restore ("XDG_DOCUMENTS_DIR", oldXdg, hadXdg);
#if defined(_WIN32)
        restoreDocuments();
#endif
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
        ::_putenv_s (name, value.toRawUTF8()); // the C run-time's copy and the process's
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
            ::_putenv_s (name, ""); // an empty value removes it
#else
            ::unsetenv (name);
#endif
    }

#if defined(_WIN32)
    static constexpr const wchar_t* shellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

    void redirectDocuments()
    {
        HKEY key = nullptr;

        if (RegOpenKeyExW (HKEY_CURRENT_USER, shellFolders, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;

        DWORD size = sizeof (oldPersonal);
        hadPersonal = RegQueryValueExW (key, L"Personal", nullptr, &oldPersonalType, reinterpret_cast<BYTE*> (oldPersonal), &size)
                      == ERROR_SUCCESS;
        oldPersonalSize = size;
        const auto path = documents.getFullPathName();
        const auto* wide = path.toWideCharPointer();
        RegSetValueExW (key, L"Personal", 0, REG_SZ, reinterpret_cast<const BYTE*> (wide),
                        (DWORD) ((wcslen (wide) + 1) * sizeof (wchar_t)));
        RegCloseKey (key);
    }

    void restoreDocuments()
    {
        HKEY key = nullptr;

        if (RegOpenKeyExW (HKEY_CURRENT_USER, shellFolders, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;

        if (hadPersonal)
            RegSetValueExW (key, L"Personal", 0, oldPersonalType, reinterpret_cast<const BYTE*> (oldPersonal), oldPersonalSize);
        else
            RegDeleteValueW (key, L"Personal");

        RegCloseKey (key);
    }

    wchar_t oldPersonal[1024] {};
    DWORD oldPersonalType = REG_EXPAND_SZ, oldPersonalSize = 0;
    bool hadPersonal = false;
#endif

    juce::String oldHome, oldXdg;
    bool hadHome = false, hadXdg = false;
};

} // namespace quarnel::hw::test
