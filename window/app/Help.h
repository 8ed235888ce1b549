// What "varnello --help" and "varnello --version" print. They are answered before any display
// is looked for, so that the man page can be made from them on a machine without one.
#pragma once

#include <optional>
#include <string>

// The text to print for the command line, if it asks for help or the version.
std::optional<std::string> HelpOrVersion(int argc, char** argv);
