// The system's part of the safe save, one source per system (SafeFileWriterPosix.cpp,
// SafeFileWriterWindows.cpp); SafeFileWriter.cpp holds the steps and their order. Paths are in
// the file-name encoding (UTF-8 on Windows); the reasons given back are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnello {

namespace safe_save {

// A file open for writing: a descriptor, or a handle on Windows (whose invalid value is -1 too).
using FileId = std::intptr_t;
inline constexpr FileId kNoFile = -1;

// The characters that end a folder's name in a path of this system.
#ifdef _WIN32
inline constexpr std::string_view kSeparators = "\\/";
#else
inline constexpr std::string_view kSeparators = "/";
#endif

// The path the new file is to take: made absolute, symbolic links followed.
std::string ResolvedTarget(const std::string& fileName);

// The write test of an existing target, which writes nothing: "" when there is no target
// (*exists false) or it is a regular file with write permission that opens for writing.
std::string TestTarget(const std::string& target, bool* exists);

// Creates the temporary, a name no file has yet. For an existing target it takes the target's
// owner and mode where the system lets it. kNoFile with *nameTaken when the name is in use, or
// with *reason.
FileId CreateTemporary(const std::string& temporary, const std::string& target, bool targetExists,
                       bool* nameTaken, std::string* reason);

// Writes `text` whole, gets it onto the disk and closes the file, which is closed also when this
// fails. "" or the reason.
std::string WriteSyncAndClose(FileId file, std::string_view text);

// Puts the complete temporary in the target's place in one step; the old target stays whole until
// then. "" or the reason; on failure the temporary is still there.
std::string ReplaceTarget(const std::string& temporary, const std::string& target);

void CloseFile(FileId file);
void RemoveFile(const std::string& path);

} // namespace safe_save

} // namespace varnello
