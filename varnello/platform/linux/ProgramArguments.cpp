#include "varnello/platform/ProgramArguments.h"

namespace varnello {

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace varnello
