// A byte link to a simulated servo inside the program (varnello-cli --simulate, SimulatedBus): what
// is sent goes to the servo at the link's rate, and its echo and answer wait to be read. There is
// no line to wait for, so a read that finds fewer bytes than it asks for returns at once, as a read
// whose time-out had run out would.
#pragma once

#include "varnello/protocol/ByteLink.h"
#include "varnello/simulated/SimulatedServo.h"

#include <string>

namespace varnello {

class SimulatedLink : public ByteLink {
public:
    // The servo must outlive the link.
    explicit SimulatedLink(SimulatedServo& servo) : FServo(servo) {}

    void PurgeReceive() override { FPending.clear(); }
    void SendString(const std::string& bytes) override;
    std::int32_t Read(char* buffer, std::int32_t count) override;
    bool IsOpen() const override { return true; }
    std::int32_t BitRate() const override { return FRate; }
    void SetBitRate(std::int32_t rate) override { FRate = rate; }

private:
    SimulatedServo& FServo;
    std::int32_t FRate = 115200;
    std::string FPending;
};

} // namespace varnello
