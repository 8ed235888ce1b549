// The system's port driver for a serial component whose owner handles no line events (the Bus
// assigns no OnReceive, OnBreak or OnError). Every call goes to the driver's own connection but
// the line-event wait, which waits only for the component's wake: on Linux the receive worker then
// sleeps from the opening to Close instead of waking for every byte that arrives, which cost each
// exchange a thread switch and the worker's calls to the driver for nothing. (On Windows the
// connection's wake also tells of each chunk its reader takes in, so the worker still wakes then,
// briefly, and goes back to its wait without a call to the driver.) The reads, writes,
// settings, purges and the hang-up are the driver's own.
#pragma once

#include "varnello/serial/PortDriver.h"

#include <memory>
#include <string>

namespace varnello {

class QuietPortDriver final : public PortDriver {
public:
    explicit QuietPortDriver(std::shared_ptr<PortDriver> driver) : FDriver(std::move(driver)) {}

    std::shared_ptr<PortConnection> Open(const std::string& path,
                                         PortOpenFailure& failure) override;
    // The connection the last Open gave, for as long as its owner holds it; null after.
    std::shared_ptr<PortConnection> Opened() const { return FOpened.lock(); }

private:
    const std::shared_ptr<PortDriver> FDriver;
    std::weak_ptr<PortConnection> FOpened;
};

} // namespace varnello
