// The port driver of the system the program is built for (PosixPortDriver on Linux). Owners of a
// TCommX pass it; the serial component itself never names a backend.
#pragma once

#include "core/serial/PortDriver.h"

#include <memory>

std::shared_ptr<PortDriver> SystemPortDriver();
