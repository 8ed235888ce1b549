// The command line as UTF-8 text, and the name the program goes by in its messages. On Linux the
// command line is argv as it is. On Windows argv holds the arguments in the ANSI code page, which
// loses every character it cannot show (a Japanese file name on an English system), so they are
// taken from the wide command line instead; the console is switched to UTF-8 output there too, so
// that messages and file names print as they are.
#pragma once

#include <string>
#include <vector>

namespace varnello {

std::vector<std::string> ProgramArguments(int argc, char* argv[]);

// The name at the start of the lines the core writes to standard error ("varnello-cli:
// VARNELLO_PORTS: ignoring ..."), so that the user sees which program complains. Each of
// Varnello's programs sets its own as it starts; until a program does (a user's own tool on the
// library may never), it goes by ExecutableName(). An empty name counts as none.
void SetProgramName(std::string name);
std::string ProgramName();

// The file name the program was started by, without its folder (and on Windows without ".exe").
std::string ExecutableName();

} // namespace varnello
