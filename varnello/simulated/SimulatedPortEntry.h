// The simulated servo's port beside the machine's own: one more entry of the port register, and a
// driver that opens that entry's path through the simulated port and every other path through
// the system's driver, so that a front end lists and opens it as any other port.
#pragma once

#include "varnello/platform/PortRegister.h"
#include "varnello/serial/PortDriver.h"
#include "varnello/simulated/SimulatedPortDriver.h"

#include <cstdint>
#include <memory>

namespace varnello {

// The number the simulated port is listed under unless another port has it. The register's rule
// on Linux gives no device a number from COM600 to COM99999, and Windows numbers its ports far
// lower; a fixed number lets a front end remember the choice like any other port.
inline constexpr std::int32_t kSimulatedPortNumber = 999;

// `ports` with the simulated port added as COM<n>, its device path kSimulatedPortPath: n is
// kSimulatedPortNumber, or the first number above it that `ports` does not list.
PortRegister WithSimulatedPort(const PortRegister& ports);

// A driver that opens kSimulatedPortPath through `simulated` and every other path through
// `system`. std::invalid_argument when either is null.
std::shared_ptr<PortDriver> WithSimulatedPort(std::shared_ptr<PortDriver> system,
                                              std::shared_ptr<SimulatedPortDriver> simulated);

} // namespace varnello
