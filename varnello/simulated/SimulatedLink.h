// A byte link to a simulated line inside the program (varnello-cli --simulate, SimulatedBus): what
// is sent goes onto the line at the link's rate, and the echo and the answers wait to be read.
// A read takes what has arrived; it waits only for bytes that are on their way (wire time, an
// answer delay, the adapter's latency timer), at most kReadTimeOut (or a read's own deadline),
// so that a read which finds fewer bytes than it asks for with nothing more to come returns at
// once, as a read whose time-out had run out would. Bytes due after that time make the read
// run it out, as on a port, so that they arrive behind it.
#pragma once

#include "varnello/protocol/ByteLink.h"
#include "varnello/simulated/SimulatedLine.h"
#include "varnello/simulated/SimulatedServo.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace varnello {

class SimulatedLink : public ByteLink {
public:
    static constexpr auto kReadTimeOut = std::chrono::milliseconds(1000);

    // A line with this one servo on it; the servo must outlive the link.
    explicit SimulatedLink(SimulatedServo& servo);
    // The line given (std::invalid_argument when null). Touch it only through WithLine while
    // the link is in use.
    explicit SimulatedLink(std::shared_ptr<SimulatedLine> line);

    void PurgeReceive() override;
    void SendString(const std::string& bytes) override;
    std::int32_t Read(char* buffer, std::int32_t count) override;
    std::int32_t ReadUntil(char* buffer, std::int32_t count,
                           std::chrono::steady_clock::time_point deadline) override;
    bool IsOpen() const override { return true; }
    std::int32_t BitRate() const override { return FRate; }
    void SetBitRate(std::int32_t rate) override { FRate = rate; }

    // Runs `use` on the line under the link's lock.
    template <class Use> auto WithLine(Use&& use) {
        const std::lock_guard lock(FMutex);
        return use(*FLine);
    }

private:
    std::shared_ptr<SimulatedLine> FLine;
    std::mutex FMutex;
    std::int32_t FRate = 115200;
    std::string FPending;
};

} // namespace varnello
