/*
 * Carries bytes between a caller and a SimulatedLine in the same program. Sending puts bytes on
 * the line and gathers in FPending what the line hands on at once; a read adds what has fallen due
 * since and takes its bytes from the front. FMutex guards the line and FPending, and a waiting
 * read lets go of it while it sleeps.
 */
#include "varnello/simulated/SimulatedLink.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace varnello {

namespace {
using Clock = SimulatedLine::Clock;
} // namespace

// The pointer's empty deleter leaves the servo to its owner.
SimulatedLink::SimulatedLink(SimulatedServo& servo)
    : SimulatedLink(std::make_shared<SimulatedLine>(
          std::shared_ptr<SimulatedServo>(&servo, [](SimulatedServo*) {}))) {}

SimulatedLink::SimulatedLink(std::shared_ptr<SimulatedLine> line) : FLine(std::move(line)) {
    if (!FLine)
        throw std::invalid_argument("a simulated link needs a line");
}

void SimulatedLink::PurgeReceive() {
    const std::lock_guard lock(FMutex);
    // Bytes already due are taken out of the line first, so that clearing FPending drops them too.
    FPending += FLine->Take(Clock::now());
    FLine->PurgeAdapter();
    FPending.clear();
}

void SimulatedLink::SendString(const std::string& bytes) {
    const std::lock_guard lock(FMutex);
    const auto now = Clock::now();
    FLine->Send(bytes, FRate, now);
    FPending += FLine->Take(now);
}

std::int32_t SimulatedLink::Read(char* buffer, std::int32_t count) {
    return ReadUntil(buffer, count, Clock::now() + kReadTimeOut);
}

std::int32_t SimulatedLink::ReadUntil(char* buffer, std::int32_t count,
                                      std::chrono::steady_clock::time_point deadline) {
    const auto wanted = static_cast<std::size_t>(std::max(count, 0));
    std::unique_lock lock(FMutex);
    for (;;) {
        FPending += FLine->Take(Clock::now());
        const auto due = FLine->NextDue();
        if (FPending.size() >= wanted || !due)
            break;
        // Bytes on their way that come too late: the read runs out its time, as on a port.
        const bool late = *due > deadline;
        // Other calls may send or purge during the sleep, so the loop asks the line again
        // afterwards.
        lock.unlock();
        std::this_thread::sleep_until(late ? deadline : *due);
        lock.lock();
        if (late) {
            FPending += FLine->Take(Clock::now());
            break;
        }
    }
    const auto n = std::min(wanted, FPending.size());
    std::copy_n(FPending.data(), n, buffer);
    FPending.erase(0, n);
    return static_cast<std::int32_t>(n);
}

} // namespace varnello
