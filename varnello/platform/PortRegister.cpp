// The part of the port register that is the same on every system: an extra port added by the
// program.
#include "varnello/platform/PortRegister.h"

#include "varnello/platform/ExtraPorts.h"

#include <stdexcept>

namespace varnello {

PortRegister PortRegister::WithExtraPort(std::int32_t number, const std::string& devicePath) const {
    if (number < 1)
        throw std::invalid_argument("port number " + std::to_string(number) +
                                    " cannot be listed: it must be 1 or more");
    if (devicePath.empty() || devicePath.find(';') != std::string::npos ||
        port_list::Trimmed(devicePath).size() != devicePath.size())
        throw std::invalid_argument("device path \"" + devicePath +
                                    "\" cannot be listed: it is empty, holds \";\" or has blanks "
                                    "at an end");
    PortRegister added = *this;
    added.extraPorts_ += ";COM" + std::to_string(number) + "=" + devicePath;
    return added;
}

} // namespace varnello
