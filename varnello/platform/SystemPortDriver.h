// The port driver of the system the program is built for (PosixPortDriver on Linux). Owners of a
// TCommX pass it; the serial component itself never names a backend.
#pragma once

#include "varnello/serial/PortDriver.h"

#include <memory>

namespace varnello {

std::shared_ptr<PortDriver> SystemPortDriver();

} // namespace varnello
