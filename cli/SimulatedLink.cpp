/*
 * Sending runs the servo at once and queues its answer for later reads.
 */
#include "cli/SimulatedLink.h"

#include <algorithm>

void SimulatedLink::SendString(const QByteArray& bytes) {
    FPending += QByteArray::fromStdString(
        FServo.Receive(bytes.toStdString(), FRate, SimulatedServo::Clock::now()));
}

std::int32_t SimulatedLink::Read(char* buffer, std::int32_t count) {
    // A negative count becomes 0; with 3 bytes pending, a count of 8 gives 3.
    const auto n = std::min<qsizetype>(std::max(count, 0), FPending.size());
    std::copy_n(FPending.constData(), n, buffer);
    FPending.remove(0, n);
    return static_cast<std::int32_t>(n);
}
