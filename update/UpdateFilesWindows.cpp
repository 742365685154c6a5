// The Windows side of the update files: private folders by owner and access list,
// no reparse point followed, wide-character paths throughout.
#include "update/UpdateFiles.h"

#if JUCE_WINDOWS

 #ifndef NOMINMAX
  #define NOMINMAX 1
 #endif
 #include <windows.h>
 #include <aclapi.h>
 #include <shellapi.h>

 #include <vector>

namespace quarnel::update
{

namespace
{
    const wchar_t* wide (const juce::String& path) { return path.toWideCharPointer(); }

    bool isReparsePoint (DWORD attributes)
    {
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    /** A kernel handle, closed with its owner. */
    struct Handle
    {
        explicit Handle (HANDLE handle) : h (handle) {}
        ~Handle()
        {
            if (isOpen())
                ::CloseHandle (h);
        }
        Handle (const Handle&) = delete;
        Handle& operator= (const Handle&) = delete;
        bool isOpen() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
        HANDLE h;
    };

    /** The security identifier of the user this thread acts for (its impersonation
        token, else the process's), copied; empty when it cannot be read. */
    std::vector<unsigned char> currentUserSid()
    {
        HANDLE token = nullptr;

        if (! ::OpenThreadToken (::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)
            && ! ::OpenProcessToken (::GetCurrentProcess(), TOKEN_QUERY, &token))
            return {};

        const Handle owned (token);
        DWORD size = 0;
        ::GetTokenInformation (token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> info (size);

        if (size == 0 || ! ::GetTokenInformation (token, TokenUser, info.data(), size, &size))
            return {};

        const auto sid = reinterpret_cast<TOKEN_USER*> (info.data())->User.Sid;
        std::vector<unsigned char> copy (::GetLengthSid (sid));

        if (! ::CopySid ((DWORD) copy.size(), copy.data(), sid))
            return {};

        return copy;
    }

    /** Security attributes that make an object owned by the user, with a protected
        access list (nothing inherited from the parent) of one entry granting the
        user full control, inherited in turn by what is made inside. Handed to the
        call that creates the object, so it never exists with other rights. */
    struct PrivateSecurity
    {
        explicit PrivateSecurity (std::vector<unsigned char> userSid)
            : user (std::move (userSid))
        {
            if (user.empty())
                return;

            const auto sid = static_cast<PSID> (user.data());
            aclBytes.resize (sizeof (ACL) + sizeof (ACCESS_ALLOWED_ACE) + ::GetLengthSid (sid));
            const auto acl = reinterpret_cast<PACL> (aclBytes.data());

            ready = ::InitializeAcl (acl, (DWORD) aclBytes.size(), ACL_REVISION)
                    && ::AddAccessAllowedAceEx (acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                                FILE_ALL_ACCESS, sid)
                    && ::InitializeSecurityDescriptor (&descriptor, SECURITY_DESCRIPTOR_REVISION)
                    && ::SetSecurityDescriptorOwner (&descriptor, sid, FALSE)
                    && ::SetSecurityDescriptorDacl (&descriptor, TRUE, acl, FALSE)
                    && ::SetSecurityDescriptorControl (&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);

            attributes.nLength = sizeof (attributes);
            attributes.lpSecurityDescriptor = &descriptor;
            attributes.bInheritHandle = FALSE;
        }

        PrivateSecurity (const PrivateSecurity&) = delete;
        PrivateSecurity& operator= (const PrivateSecurity&) = delete;

        PSID userSid() { return user.empty() ? nullptr : static_cast<PSID> (user.data()); }
        SECURITY_ATTRIBUTES* get() { return ready ? &attributes : nullptr; }

        std::vector<unsigned char> user, aclBytes;
        SECURITY_DESCRIPTOR descriptor {};
        SECURITY_ATTRIBUTES attributes {};
        bool ready = false;
    };

    /** True when every entry of the access list that grants anything grants it to
        the user or to the system itself (which Windows never keeps out). No list
        at all grants everyone everything. */
    bool grantsOnly (const ACL* dacl, PSID user)
    {
        if (dacl == nullptr)
            return false;

        for (DWORD i = 0; i < dacl->AceCount; ++i)
        {
            void* ace = nullptr;

            if (! ::GetAce (const_cast<ACL*> (dacl), i, &ace))
                return false;

            const auto type = static_cast<const ACE_HEADER*> (ace)->AceType;

            if (type == ACCESS_DENIED_ACE_TYPE)
                continue;

            if (type != ACCESS_ALLOWED_ACE_TYPE)
                return false; // object and conditional entries grant in ways not looked into

            const auto sid = static_cast<PSID> (&static_cast<ACCESS_ALLOWED_ACE*> (ace)->SidStart);

            if (! ::EqualSid (sid, user) && ! ::IsWellKnownSid (sid, WinLocalSystemSid))
                return false;
        }

        return true;
    }

    /** Opens the folder itself, never what a reparse point at its place leads to.
        Delete sharing is not granted, so while the handle is open the folder can be
        neither renamed nor removed, nor replaced by a link. */
    HANDLE openFolder (const juce::String& path)
    {
        return ::CreateFileW (wide (path), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }

    /** Why the open folder may not hold downloads, or empty. Its attributes are read
        both by name and through the handle: either shows a reparse point. */
    juce::String folderProblem (const juce::String& path, const Handle& folder, PSID user)
    {
        FILE_ATTRIBUTE_TAG_INFO tag {};

        if (! folder.isOpen() || ! ::GetFileInformationByHandleEx (folder.h, FileAttributeTagInfo, &tag, sizeof (tag)))
            return "could not create " + path;

        if (isReparsePoint (::GetFileAttributesW (wide (path))) || isReparsePoint (tag.FileAttributes))
            return path + " is a link or junction, not a folder";

        if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return path + " is not a folder";

        PSID owner = nullptr;
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;

        if (user == nullptr
            || ::GetSecurityInfo (folder.h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  &owner, nullptr, &dacl, nullptr, &descriptor)
                   != ERROR_SUCCESS)
            return "could not read who may use " + path;

        const bool ownedByUser = owner != nullptr && ::EqualSid (owner, user);
        const bool privateToUser = grantsOnly (dacl, user);
        ::LocalFree (descriptor);

        if (! ownedByUser)
            return path + " belongs to another user";

        if (! privateToUser)
            return path + " is open to other users";

        return {};
    }

    /** Creates the folder and its missing parents, each private from its creation;
        existing parents stay as they are. */
    bool makeFolders (const juce::File& folder, PrivateSecurity& security)
    {
        const auto path = folder.getFullPathName();

        if (::GetFileAttributesW (wide (path)) != INVALID_FILE_ATTRIBUTES)
            return true;

        const auto parent = folder.getParentDirectory();

        if (parent != folder && ! makeFolders (parent, security))
            return false;

        return security.get() != nullptr
               && (::CreateDirectoryW (wide (path), security.get()) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    }

    /** The names of a folder's entries, without "." and "..". */
    juce::StringArray namesIn (const juce::String& path)
    {
        juce::StringArray names;
        WIN32_FIND_DATAW entry {};
        const auto search = ::FindFirstFileExW (wide (path + "\\*"), FindExInfoBasic, &entry,
                                                FindExSearchNameMatch, nullptr, 0);

        if (search == INVALID_HANDLE_VALUE)
            return names;

        do
        {
            const juce::String name (entry.cFileName);

            if (name != "." && name != "..")
                names.add (name);
        } while (::FindNextFileW (search, &entry));

        ::FindClose (search);
        return names;
    }

    /** Deletes a folder's content and the folder. A reparse point is removed as it
        is, never entered: a junction or a link to a folder goes with
        RemoveDirectoryW, one to a file with DeleteFileW; what they lead to stays. */
    void deleteTree (const juce::String& path)
    {
        const auto attributes = ::GetFileAttributesW (wide (path));

        if (attributes == INVALID_FILE_ATTRIBUTES)
            return;

        if (isReparsePoint (attributes))
        {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                ::RemoveDirectoryW (wide (path));
            else
                ::DeleteFileW (wide (path));
            return;
        }

        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        {
            if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
                ::SetFileAttributesW (wide (path), attributes & ~(DWORD) FILE_ATTRIBUTE_READONLY);

            ::DeleteFileW (wide (path));
            return;
        }

        for (const auto& name : namesIn (path))
            deleteTree (path + "\\" + name);

        ::RemoveDirectoryW (wide (path));
    }
}

bool prepareUpdatesFolder (const juce::File& folder, juce::String* problem)
{
    juce::String why;

    if (folder == juce::File())
    {
        why = "there is no folder for downloads";
    }
    else
    {
        PrivateSecurity security (currentUserSid());
        makeFolders (folder, security);
        const auto path = folder.getFullPathName();
        const Handle handle (openFolder (path));
        why = folderProblem (path, handle, security.userSid());
    }

    if (problem != nullptr)
        *problem = why;

    return why.isEmpty();
}

void removeOldDownloads (const juce::File& folder, const juce::String& productKey)
{
    const auto path = folder.getFullPathName();
    const Handle handle (openFolder (path));
    const auto user = currentUserSid();

    if (user.empty() || folderProblem (path, handle, (PSID) user.data()).isNotEmpty())
        return;

    for (const auto& name : namesIn (path))
    {
        // File names on Windows do not differ by case, so neither does the match.
        if (! name.startsWithIgnoreCase (productKey + "-"))
            continue;

        const auto item = path + "\\" + name;
        const auto attributes = ::GetFileAttributesW (wide (item));

        // A reparse point is not a download folder, whatever it leads to.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
            && ! isReparsePoint (attributes))
            deleteTree (item);
    }
}

juce::File makeDownloadFolder (const juce::File& folder, const juce::String& productKey)
{
    const auto path = folder.getFullPathName();
    const Handle handle (openFolder (path)); // held: the folder stays what was checked
    PrivateSecurity security (currentUserSid());

    if (security.get() == nullptr || folderProblem (path, handle, security.userSid()).isNotEmpty())
        return {};

    const auto name = downloadFolderName (productKey);
    auto target = folder.getChildFile (name);

    if (::GetFileAttributesW (wide (target.getFullPathName())) != INVALID_FILE_ATTRIBUTES)
        target = folder.getNonexistentChildFile (name, "", false);

    // Fails on any existing entry, a reparse point too: the folder made is new.
    if (! ::CreateDirectoryW (wide (target.getFullPathName()), security.get()))
        return {};

    return target;
}

juce::String launchInstaller (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto attributes = ::GetFileAttributesW (wide (path));

    if (attributes == INVALID_FILE_ATTRIBUTES || isReparsePoint (attributes)
        || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return "Windows would not start the installer";

    // The shell gets the file alone: no parameters, no command line to parse.
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof (info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = wide (path);
    info.lpParameters = nullptr;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;

    if (! ::ShellExecuteExW (&info))
        return "Windows would not start the installer";

    if (info.hProcess != nullptr)
        ::CloseHandle (info.hProcess); // not waited for, not watched

    return {};
}

RegularFileReader::RegularFileReader (const juce::File& file)
    : handle ((std::intptr_t) INVALID_HANDLE_VALUE)
{
    const auto path = file.getFullPathName();

    if (isReparsePoint (::GetFileAttributesW (wide (path))))
        return;

    const auto h = ::CreateFileW (wide (path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    FILE_ATTRIBUTE_TAG_INFO tag {};

    if (h == INVALID_HANDLE_VALUE)
        return;

    if (! ::GetFileInformationByHandleEx (h, FileAttributeTagInfo, &tag, sizeof (tag))
        || (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    {
        ::CloseHandle (h);
        return;
    }

    handle = (std::intptr_t) h;
}

RegularFileReader::~RegularFileReader()
{
    if (isOpen())
        ::CloseHandle ((HANDLE) handle);
}

bool RegularFileReader::isOpen() const { return (HANDLE) handle != INVALID_HANDLE_VALUE; }

juce::int64 RegularFileReader::size() const
{
    LARGE_INTEGER size {};
    return isOpen() && ::GetFileSizeEx ((HANDLE) handle, &size) ? (juce::int64) size.QuadPart : -1;
}

juce::int64 RegularFileReader::read (void* buffer, int bytes)
{
    DWORD got = 0;

    if (! isOpen() || ! ::ReadFile ((HANDLE) handle, buffer, (DWORD) juce::jmax (0, bytes), &got, nullptr))
        return -1;

    return (juce::int64) got;
}

PrivateFileWriter::~PrivateFileWriter() { close(); }

bool PrivateFileWriter::create (const juce::File& file)
{
    close();
    const auto path = file.getFullPathName();
    const auto attributes = ::GetFileAttributesW (wide (path));

    // A stale name goes; a reparse point is removed as itself, never followed.
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && isReparsePoint (attributes))
            ::RemoveDirectoryW (wide (path));
        else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            ::DeleteFileW (wide (path));
    }

    PrivateSecurity security (currentUserSid());

    if (security.get() == nullptr)
        return false;

    // CREATE_NEW fails on any entry at the name, a reparse point too.
    const auto h = ::CreateFileW (wide (path), GENERIC_WRITE, 0, security.get(), CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return false;

    handle = (std::intptr_t) h;
    return true;
}

bool PrivateFileWriter::write (const char* data, size_t bytes)
{
    if (! isOpen())
        return false;

    for (size_t done = 0; done < bytes;)
    {
        DWORD written = 0;
        const auto piece = (DWORD) juce::jmin (bytes - done, (size_t) 1 << 30);

        if (! ::WriteFile ((HANDLE) handle, data + done, piece, &written, nullptr) || written == 0)
            return false;

        done += written;
    }

    return true;
}

bool PrivateFileWriter::close()
{
    if (! isOpen())
        return true;

    const bool closed = ::CloseHandle ((HANDLE) handle) != 0;
    handle = (std::intptr_t) INVALID_HANDLE_VALUE;
    return closed;
}

bool PrivateFileWriter::isOpen() const { return (HANDLE) handle != INVALID_HANDLE_VALUE; }

} // namespace quarnel::update

#endif
