// The safe save on POSIX systems: O_EXCL creation of the temporary, fsync before the rename, and
// the folder synced after it so that the rename itself survives a power cut.
#include "varnello/system/SafeFileSystem.h"
#include "varnello/system/SystemReason.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace varnello {

namespace safe_save {

namespace {

// Makes the rename durable. A folder that cannot be synced leaves the new file in place all the
// same, so a failure here is not the save's failure.
void SyncFolder(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        target.substr(0, slash == std::string::npos || slash == 0 ? 1 : slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// A symbolic link is followed, also one whose file does not exist yet: the rename then goes to
// the file it names and the link stays. A relative link counts from the link's own folder. A loop
// ends at a link, where the write test's stat reports it.
std::string ResolvedTarget(const std::string& fileName) {
    std::error_code noCurrentFolder;
    std::string path =
        std::filesystem::absolute(fileName, noCurrentFolder).lexically_normal().native();
    if (noCurrentFolder)
        path = fileName;
    for (int hops = 0; hops < 40; ++hops) { // the system's own limit
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::string link(PATH_MAX, '\0');
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size <= 0)
            break;
        link.resize(static_cast<std::size_t>(size));
        // Not cleaned up: ".." after a folder that is itself a link means what the system says.
        path = link.front() == '/' ? link : path.substr(0, path.rfind('/') + 1) + link;
    }
    return path;
}

std::string TestTarget(const std::string& target, bool* exists) {
    struct stat old {};
    *exists = ::stat(target.c_str(), &old) == 0;
    if (!*exists)
        return errno == ENOENT ? std::string() : SystemReason(errno);
    // Renaming over a device or a folder would replace it, not write into it.
    if (!S_ISREG(old.st_mode))
        return "not a regular file";
    // A file without any write bit is refused even where the caller could write it anyway
    // (root): read-only is how the operator protects a file.
    if ((old.st_mode & 0222) == 0)
        return "the file is read-only";
    // Without O_TRUNC: the test must not change the file it tests.
    const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0)
        return SystemReason(errno);
    ::close(probe);
    return {};
}

FileId CreateTemporary(const std::string& temporary, const std::string& target, bool targetExists,
                       bool* nameTaken, std::string* reason) {
    // Mode 0666 less the umask, as a plain creation of the target would have had.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *nameTaken = errno == EEXIST;
        *reason = SystemReason(errno);
        return kNoFile;
    }
    struct stat old {};
    if (targetExists && ::stat(target.c_str(), &old) == 0) {
        // Best effort: only root may give a file away, and some filesystems (FAT) keep no owner
        // or mode at all. Owner first: changing it clears the set-ID bits that the mode restores.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // the file gets the saving user's ownership
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            // the filesystem decides the mode
        }
    }
    return fd;
}

std::string WriteSyncAndClose(FileId file, std::string_view text) {
    const int fd = static_cast<int>(file);
    const char* data = text.data();
    std::size_t left = text.size();
    std::string reason;
    while (left > 0 && reason.empty()) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno != EINTR)
                reason = SystemReason(errno);
            continue;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (reason.empty() && ::fsync(fd) != 0)
        reason = SystemReason(errno);
    if (::close(fd) != 0 && reason.empty())
        reason = SystemReason(errno);
    return reason;
}

std::string ReplaceTarget(const std::string& temporary, const std::string& target) {
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return SystemReason(errno);
    SyncFolder(target);
    return {};
}

void CloseFile(FileId file) {
    ::close(static_cast<int>(file));
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

} // namespace safe_save

} // namespace varnello
