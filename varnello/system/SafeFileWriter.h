// Replaces a file's whole content so that a failure at any point leaves the old file as it was:
// the new text goes to a temporary file beside the target, is synced, and takes the target's place
// in one step (a rename; ReplaceFileW on Windows). Paths are in the file-name encoding (UTF-8 on
// Windows); the reasons given back are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace varnello {

class SafeFileWriter {
public:
    explicit SafeFileWriter(const std::string& fileName);
    ~SafeFileWriter(); // removes a temporary that was not committed
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // The write test, which writes nothing to the target. The name must not be empty; a symbolic
    // link stands for the file it names, existing or not (on Windows only an existing one). An
    // existing target must be a regular file (not a folder, a device such as NUL or COM1, or a
    // pipe), have at least one write permission bit (on Windows: not be read-only) and open for
    // writing; then the temporary is created in its folder. A file without any write bit is
    // refused even where the caller could write it anyway (root): read-only is how the operator
    // protects a file.
    bool Prepare(std::string* error);

    // Writes `text` (bytes) to the temporary, syncs and closes it, runs `beforeReplace` (a
    // non-empty reason fails here) and puts the temporary in the target's place. Call after
    // Prepare succeeded.
    bool Commit(const std::string& text, std::string* error,
                const std::function<std::string()>& beforeReplace = {});

    // Why the last step failed, without the file's name ("no such file or directory"), for a
    // caller that names the file itself; empty while nothing failed.
    const std::string& Reason() const { return reason_; }

private:
    bool Fail(std::string* error, const std::string& reason);
    void Discard();

    std::string fileName_; // as given, for messages
    std::string target_;
    std::string temporary_;
    std::string reason_;
    std::intptr_t file_ = -1; // the temporary while open: a descriptor, or a handle on Windows
};

} // namespace varnello
