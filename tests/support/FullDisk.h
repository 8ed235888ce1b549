// Test helper (Linux): a real full disk. A tmpfs of a few kilobytes is mounted on a folder the
// test gives, and Fill() takes what space is left, so that the next write there fails with
// ENOSPC as on a full drive. Mounting needs root's mount rights (CAP_SYS_ADMIN); where they are
// missing, Mounted() is false and Reason() says why, for the test to skip with.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class FullDisk {
public:
    FullDisk(const std::string& folder, std::size_t bytes) : folder_(folder) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            reason_ = "cannot mount a small tmpfs on " + folder + " (" + std::strerror(errno) +
                      "): a full disk needs root's mount rights";
    }
    ~FullDisk() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }

    // Writes a filler file until the file system takes no byte more; true when it ended full.
    bool Fill() const {
        const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const char block[512] = {};
        for (std::size_t size = sizeof block; size > 0; size /= 2)
            while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
            }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    std::string folder_;
    std::string reason_;
    bool mounted_ = false;
};

// A valid settings file of 152 keys that fills one page (4091 bytes), its lines ended by LF alone:
// its normal form with CR LF is longer than the page, so a rewrite in place on a full disk
// would cut it at 4096 bytes.
inline std::string SettingsFileOf152Keys() {
    std::string text = "[Zepmor]\nCommPort=2\nCommPortNo=3\n[Bench]\n";
    for (int i = 0; i < 150; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "Fixture%04d=%014d\n", i, i * 7919);
        text += line;
    }
    return text;
}
