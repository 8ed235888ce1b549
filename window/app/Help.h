// What "varnello --help" and "varnello --version" print, and how the program refuses an option
// it does not know. Help and version are answered before any display is looked for, so that the
// man page can be made from them on a machine without one.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The text to print for the command line, if it asks for help or the version.
std::optional<std::string> HelpOrVersion(int argc, char** argv);

// The refusal of the first option on the command line that the program does not know: one line
// naming it, then the usage. `arguments` is the command line without "--lang <code>", program
// name first. A word without a leading "-" is no option and is left alone, as is "-V" in either
// case anywhere; on the Qt widget set so are Qt's own options (-platform NAME, --style=NAME, ...).
std::optional<std::string> UnknownOptionRefusal(const std::vector<std::string>& arguments);
