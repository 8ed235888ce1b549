// FileAccess on Windows: UTF-8 names through the wide calls, the system's own error texts.
#include "varnello/system/FileAccess.h"
#include "varnello/system/WindowsText.h"

#include <algorithm>

namespace varnello {

namespace {

using windows_text::SystemErrorText;
using windows_text::SystemPath;
using windows_text::SystemPathFor;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (IsOpen())
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// The name leads nowhere: no file, no folder on the way (or a file in a folder's place), no such
// drive or share.
bool LeadsNowhere(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
        return true;
    default:
        return false;
    }
}

DWORD AttributesOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes : 0;
}

// The kind of an open object: a folder opens only with backup semantics, and a device or pipe
// that slipped past the name check shows here.
FileKind KindOfHandle(HANDLE handle) {
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        return FileKind::Other;
    return (AttributesOf(handle) & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder
                                                                  : FileKind::RegularFile;
}

} // namespace

std::optional<FileKind> KindOfFile(const std::string& fileName, std::string* reason) {
    const SystemPath path = SystemPathFor(fileName);
    if (path.device)
        return FileKind::Other;
    // No access asked: this only looks at the object.
    const Handle file(::CreateFileW(path.path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.IsOpen()) {
        if (reason)
            *reason = SystemErrorText(::GetLastError());
        return std::nullopt;
    }
    return KindOfHandle(file.Get());
}

WholeFileRead ReadWholeFile(const std::string& fileName, std::size_t limit, std::string* text,
                            std::string* reason) {
    const auto fail = [reason](const std::string& why) {
        *reason = why;
        return WholeFileRead::Failed;
    };
    const SystemPath path = SystemPathFor(fileName);
    // A device would be opened for real (a serial port), and a pipe read would wait for good.
    if (path.device)
        return fail("not a regular file");
    const Handle file(::CreateFileW(path.path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.IsOpen()) {
        const DWORD code = ::GetLastError();
        return LeadsNowhere(code) ? WholeFileRead::Missing : fail(SystemErrorText(code));
    }
    switch (KindOfHandle(file.Get())) {
    case FileKind::Folder:
        return fail("file to open is a directory");
    case FileKind::Other:
        return fail("not a regular file");
    case FileKind::RegularFile:
        break;
    }
    text->clear();
    char piece[64 * 1024];
    while (text->size() < limit) {
        const DWORD wanted = static_cast<DWORD>(std::min(sizeof piece, limit - text->size()));
        DWORD got = 0;
        if (!::ReadFile(file.Get(), piece, wanted, &got, nullptr))
            return fail(SystemErrorText(::GetLastError()));
        if (got == 0)
            break;
        text->append(piece, got);
    }
    return WholeFileRead::Read;
}

} // namespace varnello
