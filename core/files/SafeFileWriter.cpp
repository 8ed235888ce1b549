// SafeFileWriter on POSIX: O_EXCL creation of the temporary, fsync before the rename, and the
// folder synced after it so that the rename itself survives a power cut.
#include "core/files/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString SystemReason(int code) {
    return qt_error_string(code);
}

// A symbolic link is followed, also one whose file does not exist yet: the rename then goes to
// the file it names and the link stays. A relative link counts from the link's own folder. A loop
// ends at a link, where Prepare's stat reports it.
QByteArray ResolvedTarget(const QString& fileName) {
    if (fileName.isEmpty())
        return {};
    QByteArray path = QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
    for (int hops = 0; hops < 40; ++hops) { // the system's own limit
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (size <= 0)
            break;
        link.truncate(size);
        // Not cleaned up: ".." after a folder that is itself a link means what the system says.
        path = link.startsWith('/') ? link : path.left(path.lastIndexOf('/') + 1) + link;
    }
    return path;
}

// ".<name>.<6 random characters>.tmp" beside the target: hidden, and recognisable should a crash
// leave it behind. The name part is cut so that the whole stays within the 255-byte name limit.
QByteArray TemporaryName(const QByteArray& target) {
    static constexpr char kChars[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray name = target.left(slash + 1) + '.' + target.mid(slash + 1).left(200) + '.';
    for (int i = 0; i < 6; ++i)
        name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)];
    return name + ".tmp";
}

// Makes the rename durable. A folder that cannot be synced leaves the new file in place all the
// same, so a failure here is not the save's failure.
void SyncFolder(const QByteArray& target) {
    const QByteArray folder = target.left(qMax<qsizetype>(target.lastIndexOf('/'), 1));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

SafeFileWriter::SafeFileWriter(const QString& fileName)
    : fileName_(fileName), target_(ResolvedTarget(fileName)) {}

SafeFileWriter::~SafeFileWriter() {
    Discard();
}

bool SafeFileWriter::Prepare(QString* error) {
    // Otherwise the temporary would land in the working folder and only the rename would fail.
    if (fileName_.isEmpty())
        return Fail(error, QStringLiteral("no file name was given"));
    struct stat old {};
    const bool exists = ::stat(target_.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return Fail(error, SystemReason(errno));
    if (exists) {
        // Renaming over a device or a folder would replace it, not write into it.
        if (!S_ISREG(old.st_mode))
            return Fail(error, QStringLiteral("not a regular file"));
        if ((old.st_mode & 0222) == 0)
            return Fail(error, QStringLiteral("the file is read-only"));
        // Without O_TRUNC: the test must not change the file it tests.
        const int probe = ::open(target_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return Fail(error, SystemReason(errno));
        ::close(probe);
    }
    for (int attempt = 0; fd_ < 0; ++attempt) {
        if (attempt == 100)
            return Fail(error, QStringLiteral("no free name for a temporary file"));
        temporary_ = TemporaryName(target_);
        // Mode 0666 less the umask, as a plain creation of the target would have had.
        fd_ = ::open(temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            temporary_.clear();
            return Fail(error, SystemReason(errno));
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

bool SafeFileWriter::Commit(const QByteArray& text, QString* error,
                            const std::function<QString()>& beforeReplace) {
    if (fd_ < 0)
        return Fail(error, QStringLiteral("the write test has not passed"));
    const char* data = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(error, SystemReason(errno));
        }
        data += written;
        left -= written;
    }
    if (::fsync(fd_) != 0)
        return Fail(error, SystemReason(errno));
    if (::close(std::exchange(fd_, -1)) != 0)
        return Fail(error, SystemReason(errno));
    if (beforeReplace)
        if (const QString reason = beforeReplace(); !reason.isEmpty())
            return Fail(error, reason);
    if (::rename(temporary_.constData(), target_.constData()) != 0)
        return Fail(error, SystemReason(errno));
    temporary_.clear();
    SyncFolder(target_);
    return true;
}

bool SafeFileWriter::Fail(QString* error, const QString& reason) {
    Discard();
    if (error)
        *error = QStringLiteral("cannot save \"%1\": %2")
                     .arg(QDir::toNativeSeparators(fileName_), reason);
    return false;
}

void SafeFileWriter::Discard() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporary_.isEmpty())
        ::unlink(std::exchange(temporary_, {}).constData());
}
