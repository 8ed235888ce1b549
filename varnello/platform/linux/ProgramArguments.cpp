/*
 * Hands over the arguments and the program's short name as the system gives them, with no
 * conversion.
 */
#include "varnello/platform/ProgramArguments.h"

#include <errno.h> // program_invocation_short_name (GNU)

namespace varnello {

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string ExecutableName() {
    return program_invocation_short_name;
}

} // namespace varnello
