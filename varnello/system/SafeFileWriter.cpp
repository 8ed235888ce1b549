// SafeFileWriter: the steps of the save. What each step asks of the system is in
// SafeFileWriterPosix.cpp or SafeFileWriterWindows.cpp.
#include "varnello/system/SafeFileWriter.h"

#include "varnello/system/DisplayPath.h"
#include "varnello/system/SafeFileSystem.h"

#include <random>
#include <utility>

namespace varnello {

using namespace safe_save;

namespace {

// Cut to at most `bytes`, never inside a UTF-8 character.
std::string_view CutAtCharacter(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

// ".<name>.<6 random characters>.tmp" beside the target: hidden where a leading dot hides, and
// recognisable should a crash leave it behind. The name part is cut so that the whole stays
// within the 255-character name limit.
std::string TemporaryName(const std::string& target) {
    static constexpr char kChars[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    const std::size_t nameAt = target.find_last_of(kSeparators) + 1; // npos + 1 is 0
    std::string name = target.substr(0, nameAt) + '.';
    name += CutAtCharacter(std::string_view(target).substr(nameAt), 200);
    name += '.';
    for (int i = 0; i < 6; ++i)
        name += kChars[pick(engine)];
    return name + ".tmp";
}

} // namespace

SafeFileWriter::SafeFileWriter(const std::string& fileName)
    : fileName_(fileName), target_(fileName.empty() ? std::string() : ResolvedTarget(fileName)) {}

SafeFileWriter::~SafeFileWriter() {
    Discard();
}

bool SafeFileWriter::Prepare(std::string* error) {
    // Otherwise the temporary would land in the working folder and only the replace would fail.
    if (fileName_.empty())
        return Fail(error, "no file name was given");
    bool exists = false;
    if (const std::string reason = TestTarget(target_, &exists); !reason.empty())
        return Fail(error, reason);
    for (int attempt = 0; file_ == kNoFile; ++attempt) {
        if (attempt == 100)
            return Fail(error, "no free name for a temporary file");
        temporary_ = TemporaryName(target_);
        bool nameTaken = false;
        std::string reason;
        file_ = CreateTemporary(temporary_, target_, exists, &nameTaken, &reason);
        if (file_ == kNoFile && !nameTaken) {
            temporary_.clear();
            return Fail(error, reason);
        }
    }
    return true;
}

bool SafeFileWriter::Commit(const std::string& text, std::string* error,
                            const std::function<std::string()>& beforeReplace) {
    if (file_ == kNoFile)
        return Fail(error, "the write test has not passed");
    if (const std::string reason = WriteSyncAndClose(std::exchange(file_, kNoFile), text);
        !reason.empty())
        return Fail(error, reason);
    if (beforeReplace)
        if (const std::string reason = beforeReplace(); !reason.empty())
            return Fail(error, reason);
    if (const std::string reason = ReplaceTarget(temporary_, target_); !reason.empty())
        return Fail(error, reason);
    temporary_.clear();
    return true;
}

bool SafeFileWriter::Fail(std::string* error, const std::string& reason) {
    Discard();
    reason_ = reason;
    if (error)
        *error = "cannot save \"" + DisplayPath(fileName_) + "\": " + reason;
    return false;
}

void SafeFileWriter::Discard() {
    if (file_ != kNoFile)
        CloseFile(std::exchange(file_, kNoFile));
    if (!temporary_.empty())
        RemoveFile(std::exchange(temporary_, {}));
}

} // namespace varnello
