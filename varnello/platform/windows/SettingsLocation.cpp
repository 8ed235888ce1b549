#include "varnello/platform/SettingsLocation.h"

#include "varnello/system/WindowsText.h"

// The folder's identifier is defined here rather than taken from a library of identifiers.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace varnello {

namespace {

using windows_text::Utf8FromWide;
using windows_text::WideFromUtf8;

// The folder of the running executable, any length; "" when the system does not say.
std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2); // cut short: the name is longer than the buffer
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// Whether a file can be made in the folder. A folder's attributes do not tell (its read-only
// attribute does not stop new files), and its rights depend on who runs the program (Program
// Files takes new files from an administrator only), so this makes a file of a name no one uses
// and lets the system delete it when it is closed.
bool CanCreateFileIn(const std::wstring& folder) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::wstring name =
            folder + L"\\.varnello-write-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt) + L".tmp";
        const HANDLE file = ::CreateFileW(
            windows_text::SystemPathFor(Utf8FromWide(name)).path.c_str(), GENERIC_WRITE, 0, nullptr,
            CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

// The user's roaming application data folder; "" when the system has none for this user.
std::wstring RoamingAppData() {
    wchar_t* path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &path)))
        folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

} // namespace

std::string SettingsFilePath(const std::string& fileName) {
    const std::wstring name = WideFromUtf8(fileName);
    const std::wstring programFolder = ProgramFolder();
    if (!programFolder.empty() && CanCreateFileIn(programFolder))
        return Utf8FromWide(programFolder + L"\\" + name);
    const std::wstring appData = RoamingAppData();
    if (appData.empty()) // nowhere better: the write fails there, silently
        return Utf8FromWide(programFolder.empty() ? name : programFolder + L"\\" + name);
    const std::wstring folder = appData + L"\\Varnello";
    // Already there, or cannot be made: either shows when the file is written.
    ::CreateDirectoryW(windows_text::SystemPathFor(Utf8FromWide(folder)).path.c_str(), nullptr);
    return Utf8FromWide(folder + L"\\" + name);
}

} // namespace varnello
