// The command line as UTF-8 text, for the programs without a window. On Linux that is argv as it
// is. On Windows argv holds the arguments in the ANSI code page, which loses every character it
// cannot show (a Japanese file name on an English system), so they are taken from the wide
// command line instead; the console is switched to UTF-8 output there too, so that messages and
// file names print as they are.
#pragma once

#include <string>
#include <vector>

namespace varnello {

std::vector<std::string> ProgramArguments(int argc, char* argv[]);

} // namespace varnello
