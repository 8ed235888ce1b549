// SafeFileWriter on POSIX: O_EXCL creation of the temporary, fsync before the rename, and the
// folder synced after it so that the rename itself survives a power cut. A Windows build needs
// its own version of this file (a replace that keeps the old file until the new one is complete).
#include "core/files/SafeFileWriter.h"

#if defined(_WIN32)
#error "SafeFileWriter has no Windows backend yet"
#else

#include "core/ini/DisplayPath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

std::string SystemReason(int code) {
    return std::strerror(code);
}

// A symbolic link is followed, also one whose file does not exist yet: the rename then goes to
// the file it names and the link stays. A relative link counts from the link's own folder. A loop
// ends at a link, where Prepare's stat reports it.
std::string ResolvedTarget(const std::string& fileName) {
    if (fileName.empty())
        return {};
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

// ".<name>.<6 random characters>.tmp" beside the target: hidden, and recognisable should a crash
// leave it behind. The name part is cut so that the whole stays within the 255-byte name limit.
std::string TemporaryName(const std::string& target) {
    static constexpr char kChars[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    const std::size_t nameAt = target.rfind('/') + 1; // npos + 1 is 0: no folder part
    std::string name = target.substr(0, nameAt) + '.' + target.substr(nameAt, 200) + '.';
    for (int i = 0; i < 6; ++i)
        name += kChars[pick(engine)];
    return name + ".tmp";
}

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

SafeFileWriter::SafeFileWriter(const std::string& fileName)
    : fileName_(fileName), target_(ResolvedTarget(fileName)) {}

SafeFileWriter::~SafeFileWriter() {
    Discard();
}

bool SafeFileWriter::Prepare(std::string* error) {
    // Otherwise the temporary would land in the working folder and only the rename would fail.
    if (fileName_.empty())
        return Fail(error, "no file name was given");
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return Fail(error, SystemReason(errno));
    if (exists) {
        // Renaming over a device or a folder would replace it, not write into it.
        if (!S_ISREG(old.st_mode))
            return Fail(error, "not a regular file");
        if ((old.st_mode & 0222) == 0)
            return Fail(error, "the file is read-only");
        // Without O_TRUNC: the test must not change the file it tests.
        const int probe = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return Fail(error, SystemReason(errno));
        ::close(probe);
    }
    for (int attempt = 0; fd_ < 0; ++attempt) {
        if (attempt == 100)
            return Fail(error, "no free name for a temporary file");
        temporary_ = TemporaryName(target_);
        // Mode 0666 less the umask, as a plain creation of the target would have had.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            const int code = errno;
            temporary_.clear();
            return Fail(error, SystemReason(code));
        }
    }
    if (exists) {
        // Best effort: only root may give a file away, and some filesystems (FAT) keep no owner
        // or mode at all. Owner first: changing it clears the set-ID bits that the mode restores.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // the file gets the saving user's ownership
        }
        if (::fchmod(fd_, old.st_mode & 07777) != 0) {
            // the filesystem decides the mode
        }
    }
    return true;
}

bool SafeFileWriter::Commit(const std::string& text, std::string* error,
                            const std::function<std::string()>& beforeReplace) {
    if (fd_ < 0)
        return Fail(error, "the write test has not passed");
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(error, SystemReason(errno));
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd_) != 0)
        return Fail(error, SystemReason(errno));
    if (::close(std::exchange(fd_, -1)) != 0)
        return Fail(error, SystemReason(errno));
    if (beforeReplace)
        if (const std::string reason = beforeReplace(); !reason.empty())
            return Fail(error, reason);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        return Fail(error, SystemReason(errno));
    temporary_.clear();
    SyncFolder(target_);
    return true;
}

bool SafeFileWriter::Fail(std::string* error, const std::string& reason) {
    Discard();
    if (error)
        *error = "cannot save \"" + DisplayPath(fileName_) + "\": " + reason;
    return false;
}

void SafeFileWriter::Discard() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporary_.empty())
        ::unlink(std::exchange(temporary_, {}).c_str());
}

#endif
