// Stands in for a downloaded setup program in the Windows tests: it writes how it
// was started (its own path, then each argument of its command line as Windows
// splits it), one per line in UTF-8, into a file named after itself plus ".ran".
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace
{
std::string utf8 (const wchar_t* text)
{
    const int n = ::WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out ((size_t) (n > 0 ? n - 1 : 0), '\0');
    if (n > 1)
        ::WideCharToMultiByte (CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}
}

int wmain()
{
    wchar_t self[32768] {};

    if (::GetModuleFileNameW (nullptr, self, 32768) == 0)
        return 1;

    std::string report = utf8 (self) + "\n";
    int count = 0;

    if (auto** args = ::CommandLineToArgvW (::GetCommandLineW(), &count))
    {
        for (int i = 0; i < count; ++i)
            report += utf8 (args[i]) + "\n";

        ::LocalFree (args);
    }

    // Written under a temporary name and renamed, so a reader never sees half of it.
    const std::wstring done = std::wstring (self) + L".ran", part = done + L".part";
    const auto file = ::CreateFileW (part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (file == INVALID_HANDLE_VALUE)
        return 2;

    DWORD written = 0;
    const bool ok = ::WriteFile (file, report.data(), (DWORD) report.size(), &written, nullptr) && written == report.size();
    ::CloseHandle (file);
    return ok && ::MoveFileExW (part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}
