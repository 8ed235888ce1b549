/*
 * Copies all argc arguments into strings, the program name at index 0 included.
 */
#include "core/platform/ProgramArguments.h"

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    return std::vector<std::string>(argv, argv + argc);
}
