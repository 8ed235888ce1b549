#include "varnello/platform/ProgramArguments.h"

#include <mutex>
#include <utility>

namespace varnello {

namespace {

// Set once by main, but read by whichever thread complains first.
std::mutex nameMutex;
std::string programName;

} // namespace

void SetProgramName(std::string name) {
    const std::lock_guard lock(nameMutex);
    programName = std::move(name);
}

std::string ProgramName() {
    {
        const std::lock_guard lock(nameMutex);
        if (!programName.empty())
            return programName;
    }
    return ExecutableName();
}

} // namespace varnello
