// Puts an INI store's text in its file the way the parameter files are saved: whole, through a
// temporary file beside the target that takes its place only once it is complete. A full disk or
// a crash mid-write then leaves the old file as it was, and a symbolic link keeps pointing at the
// file it names, which gets the new text. Paths are in the file-name encoding; reasons are UTF-8.
#pragma once

#include "varnello/ini/IniStore.h"

#include <string>

namespace varnello {

// Writes store.Text() to store.FileName(). The write test and its refusals are SafeFileWriter's:
// an existing file must be a regular file with a write permission bit (on Windows: not
// read-only). Returns false with the reason and the path in *error (if given); the file is then
// as it was.
bool WriteIniFile(const IniStore& store, std::string* error = nullptr);

} // namespace varnello
