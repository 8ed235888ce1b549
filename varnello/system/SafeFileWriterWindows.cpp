// The safe save on Windows: the temporary is created new, flushed to the disk, and takes the
// target's place with ReplaceFileW (which keeps the old file's attributes and security) or, for a
// new file, with a write-through move.
#include "varnello/system/SafeFileSystem.h"
#include "varnello/system/WindowsText.h"

#include <algorithm>

namespace varnello {

namespace safe_save {

namespace {

using windows_text::SystemErrorText;
using windows_text::SystemPath;
using windows_text::SystemPathFor;
using windows_text::Utf8FromWide;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string LastError() {
    return SystemErrorText(::GetLastError());
}

HANDLE AsHandle(FileId file) {
    return reinterpret_cast<HANDLE>(file);
}

// The path a symbolic link leads to; the path itself when it is no link or its file is missing.
std::wstring FollowedLink(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return path;
    const HANDLE file = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = 0;
    while (
        (length = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                              FILE_NAME_NORMALIZED)) >= final.size())
        final.resize(length + 1);
    ::CloseHandle(file);
    if (length == 0)
        return path;
    final.resize(length);
    return final;
}

} // namespace

// A device name stays as given, so that the write test sees it again and refuses it.
std::string ResolvedTarget(const std::string& fileName) {
    const SystemPath path = SystemPathFor(fileName);
    return path.device ? fileName : Utf8FromWide(FollowedLink(path.path));
}

std::string TestTarget(const std::string& target, bool* exists) {
    const SystemPath path = SystemPathFor(target);
    *exists = true;
    // Replacing a device or a pipe would not write into it; a device would be opened for real.
    if (path.device)
        return "not a regular file";
    const HANDLE look = ::CreateFileW(path.path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (look == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // A missing folder on the way, or a file in its place, shows when the temporary cannot be
        // created there.
        *exists =
            code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_DIRECTORY;
        return *exists ? SystemErrorText(code) : std::string();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = ::GetFileType(look) == FILE_TYPE_DISK;
    const bool known = ::GetFileInformationByHandle(look, &info) != 0;
    const DWORD code = ::GetLastError();
    ::CloseHandle(look);
    if (!disk || (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0))
        return "not a regular file";
    if (!known)
        return SystemErrorText(code);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return "the file is read-only";
    // Opened for writing as it is, not truncated: the test must not change the file it tests. A
    // file another program holds open without sharing fails here.
    const HANDLE probe = ::CreateFileW(path.path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return LastError();
    ::CloseHandle(probe);
    return {};
}

// The temporary's attributes and security come from its folder; ReplaceFileW gives it the old
// file's when it takes its place.
FileId CreateTemporary(const std::string& temporary, const std::string&, bool, bool* nameTaken,
                       std::string* reason) {
    const HANDLE file = ::CreateFileW(SystemPathFor(temporary).path.c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        *nameTaken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        *reason = SystemErrorText(code);
        return kNoFile;
    }
    return reinterpret_cast<FileId>(file);
}

std::string WriteSyncAndClose(FileId file, std::string_view text) {
    const HANDLE handle = AsHandle(file);
    std::string reason;
    std::size_t done = 0;
    while (done < text.size() && reason.empty()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, text.data() + done, wanted, &written, nullptr))
            reason = LastError();
        else if (written == 0)
            reason = "only " + std::to_string(done) + " of " + std::to_string(text.size()) +
                     " bytes written";
        done += written;
    }
    if (reason.empty() && !::FlushFileBuffers(handle))
        reason = LastError();
    if (!::CloseHandle(handle) && reason.empty())
        reason = LastError();
    return reason;
}

std::string ReplaceTarget(const std::string& temporary, const std::string& target) {
    const std::wstring from = SystemPathFor(temporary).path;
    const std::wstring to = SystemPathFor(target).path;
    if (::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (!::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                            nullptr, nullptr))
            return LastError();
        return {};
    }
    // Without MOVEFILE_REPLACE_EXISTING: a file made there meanwhile is not overwritten unasked.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return LastError();
    return {};
}

void CloseFile(FileId file) {
    ::CloseHandle(AsHandle(file));
}

void RemoveFile(const std::string& path) {
    ::DeleteFileW(SystemPathFor(path).path.c_str());
}

} // namespace safe_save

} // namespace varnello
