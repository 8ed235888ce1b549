// Opening a servo's port by its device path, for the programs that speak English (varnello-cli
// and the library): the opening, the steps after it, and the cause when it fails.
#pragma once

#include "varnello/serial/CommX.h"

#include <optional>
#include <string>

namespace varnello {

// Opens `comm` (its line configured already, ConfigureServoLine) on `devicePath` and prepares the
// line. On failure the port is closed again and the cause comes back in English: the device's
// own (no such device, permission denied, in use, ...) or else the setting the port refused.
std::optional<std::string> OpenServoPort(TCustomCommX& comm, const std::string& devicePath);

} // namespace varnello
