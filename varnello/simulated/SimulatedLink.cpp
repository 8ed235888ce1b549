/*
 * Runs the servo on each send and queues its echo and answers until read.
 */
#include "varnello/simulated/SimulatedLink.h"

#include <algorithm>

namespace varnello {

void SimulatedLink::SendString(const std::string& bytes) {
    FPending += FServo.Receive(bytes, FRate, SimulatedServo::Clock::now());
}

std::int32_t SimulatedLink::Read(char* buffer, std::int32_t count) {
    // A negative count becomes 0, so nothing is copied or removed.
    const auto n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), FPending.size());
    std::copy_n(FPending.data(), n, buffer);
    FPending.erase(0, n);
    return static_cast<std::int32_t>(n);
}

} // namespace varnello
