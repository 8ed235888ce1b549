// Where the program keeps its settings file. Run from its build folder or a portable folder, the
// program keeps the file beside its executable. Installed where it cannot write (/usr/bin), it
// keeps the same file in the user's configuration folder instead, as the system names it (on
// Linux $XDG_CONFIG_HOME/varnello, ~/.config/varnello when that is unset or relative).
#pragma once

#include <string>

namespace varnello {

// The full path of the settings file `fileName` (e.g. "Varnello.ini"), in the file-name encoding.
// The folder is created when it is the configuration folder and missing, since callers store
// the file right after asking for its name; a folder that cannot be created shows when the file
// is written.
std::string SettingsFilePath(const std::string& fileName);

} // namespace varnello
