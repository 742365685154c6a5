// Windows test support for the update checker: who owns a file and whom its access
// list lets in, an access list opened to everyone, and a temporary folder whose
// name holds non-ASCII letters.
#pragma once

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
 #define NOMINMAX 1
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace quarnel::update::test
{

inline const wchar_t* wide (const juce::File& f) { return f.getFullPathName().toWideCharPointer(); }

inline std::vector<unsigned char> userSid()
{
    HANDLE token = nullptr;
    if (! ::OpenProcessToken (::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation (token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> info (size);
    const bool ok = size > 0 && ::GetTokenInformation (token, TokenUser, info.data(), size, &size);
    ::CloseHandle (token);
    if (! ok)
        return {};
    const auto sid = reinterpret_cast<TOKEN_USER*> (info.data())->User.Sid;
    return { static_cast<unsigned char*> (sid), static_cast<unsigned char*> (sid) + ::GetLengthSid (sid) };
}

inline juce::String sidText (PSID sid)
{
    LPWSTR text = nullptr;
    if (sid == nullptr || ! ::ConvertSidToStringSidW (sid, &text))
        return "?";
    const juce::String s (text);
    ::LocalFree (text);
    return s;
}

/** Who owns a file or folder and whom its access list lets in, read back from
    the system by name. */
struct Access
{
    juce::String owner;
    juce::StringArray allowed, denied; // SID texts, one per entry
    bool hasList = false;
};

inline Access accessOf (const juce::File& f)
{
    Access a;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;

    if (::GetNamedSecurityInfoW (wide (f), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                 &owner, nullptr, &dacl, nullptr, &sd)
        != ERROR_SUCCESS)
        return a;

    a.owner = sidText (owner);
    a.hasList = dacl != nullptr;

    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i)
    {
        void* ace = nullptr;
        ::GetAce (dacl, i, &ace);
        const auto type = static_cast<ACE_HEADER*> (ace)->AceType;
        const auto sid = static_cast<PSID> (&static_cast<ACCESS_ALLOWED_ACE*> (ace)->SidStart);
        (type == ACCESS_DENIED_ACE_TYPE ? a.denied : a.allowed).add (type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE ? sidText (sid) : "type " + juce::String (type));
    }

    ::LocalFree (sd);
    return a;
}

inline const juce::String systemSid = "S-1-5-18";

/** Owned by this user, and every entry that lets anyone in names this user or
    the system. Real Windows reads back the one entry the code set; Wine adds
    the system's entry to every access list it reports. */
inline void expectPrivate (const juce::File& f)
{
    auto me = userSid();
    ASSERT_FALSE (me.empty());
    const auto user = sidText (me.data());
    const auto a = accessOf (f);
    EXPECT_EQ (a.owner, user) << f.getFullPathName();
    EXPECT_TRUE (a.hasList) << f.getFullPathName();
    EXPECT_TRUE (a.allowed.contains (user)) << f.getFullPathName();

    for (const auto& sid : a.allowed)
        EXPECT_TRUE (sid == user || sid == systemSid) << f.getFullPathName() << " lets in " << sid;
}

/** Adds an entry that grants everyone full control to the object's access list. */
inline bool openToEveryone (const juce::File& f)
{
    PACL old = nullptr, updated = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;

    if (::GetNamedSecurityInfoW (wide (f), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old, nullptr, &sd) != ERROR_SUCCESS)
        return false;

    wchar_t everyone[] = L"EVERYONE";
    EXPLICIT_ACCESSW grant {};
    grant.grfAccessPermissions = GENERIC_ALL;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.grfInheritance = NO_INHERITANCE;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    grant.Trustee.ptstrName = everyone;

    const bool ok = ::SetEntriesInAclW (1, &grant, old, &updated) == ERROR_SUCCESS
                    && ::SetNamedSecurityInfoW (const_cast<wchar_t*> (wide (f)), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, updated, nullptr)
                           == ERROR_SUCCESS;
    ::LocalFree (updated);
    ::LocalFree (sd);
    return ok;
}

inline juce::String environment (const wchar_t* name)
{
    wchar_t value[32768] {};
    const auto n = ::GetEnvironmentVariableW (name, value, 32768);
    return n > 0 && n < 32768 ? juce::String (value) : juce::String();
}

/** A private folder of the real temporary folder whose name holds non-ASCII
    letters, with TMP and TEMP pointing into it while the object lives, as a
    user named Jürgen or Пётр has them. */
struct WideTemp
{
    WideTemp()
    {
        const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
        // The process id keeps test programs that run at once out of each other's
        // folder: two of them once took the same name and one removed it under the other.
        root = base.getNonexistentChildFile (juce::String (L"qn-files-J\u00fcrgen-\u041f\u0451\u0442\u0440-")
                                                 + juce::String ((int) ::GetCurrentProcessId()),
                                             "", false);
        tmp = root.getChildFile ("Temp");
        oldTmp = environment (L"TMP");
        oldTemp = environment (L"TEMP");

        if (root.createDirectory() && tmp.createDirectory())
        {
            ::SetEnvironmentVariableW (L"TMP", wide (tmp));
            ::SetEnvironmentVariableW (L"TEMP", wide (tmp));
        }
    }

    ~WideTemp()
    {
        ::SetEnvironmentVariableW (L"TMP", oldTmp.isEmpty() ? nullptr : oldTmp.toWideCharPointer());
        ::SetEnvironmentVariableW (L"TEMP", oldTemp.isEmpty() ? nullptr : oldTemp.toWideCharPointer());
        root.deleteRecursively();
    }

    juce::File root, tmp;
    juce::String oldTmp, oldTemp;
};

} // namespace quarnel::update::test
