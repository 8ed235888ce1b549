// FileAccess on POSIX systems.
#include "varnello/system/FileAccess.h"
#include "varnello/system/SystemReason.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace varnello {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// Anything the name does not lead to (no such file, a dangling link, a folder on the way that
// cannot be searched) reads as a missing file.
bool Exists(const std::string& fileName) {
    std::error_code error;
    return std::filesystem::exists(fileName, error);
}

} // namespace

std::optional<FileKind> KindOfFile(const std::string& fileName, std::string* reason) {
    struct stat status {};
    if (::stat(fileName.c_str(), &status) != 0) {
        if (reason)
            *reason = SystemReason(errno);
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode))
        return FileKind::RegularFile;
    return S_ISDIR(status.st_mode) ? FileKind::Folder : FileKind::Other;
}

WholeFileRead ReadWholeFile(const std::string& fileName, std::size_t limit, std::string* text,
                            std::string* reason) {
    if (!Exists(fileName))
        return WholeFileRead::Missing;
    const auto fail = [reason](const std::string& why) {
        *reason = why;
        return WholeFileRead::Failed;
    };
    // Opened without waiting: a FIFO without a writer would hold the open (and the window) for
    // good. Only a regular file is a settings or parameter file; a FIFO or a device is refused.
    const int descriptor = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return fail(SystemReason(errno));
    struct stat status {};
    const int statCode = ::fstat(descriptor, &status) == 0 ? 0 : errno;
    if (statCode != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        if (statCode == 0 && S_ISDIR(status.st_mode))
            return fail("file to open is a directory");
        return fail(statCode != 0 ? SystemReason(statCode) : "not a regular file");
    }
    const OpenFile file(::fdopen(descriptor, "rb"));
    if (!file) {
        const int code = errno;
        ::close(descriptor);
        return fail(SystemReason(code));
    }
    // Read in pieces up to the limit: a device that slipped past the check (/dev/zero) never ends.
    text->clear();
    char piece[64 * 1024];
    while (text->size() < limit) {
        const std::size_t wanted = std::min(sizeof piece, limit - text->size());
        errno = 0;
        const std::size_t got = std::fread(piece, 1, wanted, file.get());
        if (std::ferror(file.get()))
            return fail(SystemReason(errno));
        if (got == 0)
            break;
        text->append(piece, got);
    }
    return WholeFileRead::Read;
}

} // namespace varnello
