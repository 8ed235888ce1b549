// The file system as the INI store and the parameter files meet it when reading, one source per
// system (FileAccessPosix.cpp, FileAccessWindows.cpp), so that the text rules above it are written
// once. Writing is the safe writer's (SafeFileWriter.h), never in place.
// Paths are in the file-name encoding (UTF-8 on Windows); reasons are the system's own, in UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnello {

enum class FileKind { RegularFile, Folder, Other };

// What the name leads to, links followed. std::nullopt with the system's reason in *reason when it
// leads nowhere (no such file, a loop of links) or the system cannot tell. A device name of the
// system (NUL, COM1 on Windows) is Other, as a FIFO or a device node is. Nothing is read, and
// nothing that would wait (a FIFO, a pipe) is opened.
std::optional<FileKind> KindOfFile(const std::string& fileName, std::string* reason);

enum class WholeFileRead { Read, Missing, Failed };

// Reads the regular file whole into *text, stopping after `limit` bytes (the caller judges a text
// that long). Missing when nothing leads there (no file, a dangling link, a folder on the way
// that is missing or cannot be searched). Failed, with *reason, when it exists but is not a
// regular file or cannot be read; a FIFO, pipe or device is refused without waiting on it.
WholeFileRead ReadWholeFile(const std::string& fileName, std::size_t limit, std::string* text,
                            std::string* reason);

} // namespace varnello
