// The simulated servo's port as an entry of the port register and as a route of the port driver.
#include "varnello/simulated/SimulatedPortEntry.h"

#include "varnello/platform/ExtraPorts.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace varnello {

namespace {

// Chooses by the path alone and shares ownership of both drivers, so that neither goes away while
// the route is in use.
class SimulatedPortRoute final : public PortDriver {
public:
    SimulatedPortRoute(std::shared_ptr<PortDriver> system,
                       std::shared_ptr<SimulatedPortDriver> simulated)
        : system_(std::move(system)), simulated_(std::move(simulated)) {}

    std::shared_ptr<PortConnection> Open(const std::string& path,
                                         PortOpenFailure& failure) override {
        if (path == kSimulatedPortPath)
            return simulated_->Open(path, failure);
        return system_->Open(path, failure);
    }

private:
    const std::shared_ptr<PortDriver> system_;
    const std::shared_ptr<SimulatedPortDriver> simulated_;
};

// Whether a listed name is COM<number>, read as the port list reads it (COM in any case).
bool Names(const RegisteredPort& port, std::int32_t number) {
    // substr throws on a name shorter than three characters, so the prefix test has to stay first.
    return port_list::StartsWithCom(port.name) &&
           port_list::ParseDigits(std::string_view(port.name).substr(3)) == number;
}

} // namespace

PortRegister WithSimulatedPort(const PortRegister& ports) {
    // A register that gives no list counts as an empty one, and the simulated port then gets
    // kSimulatedPortNumber.
    const std::vector<RegisteredPort> listed =
        ports.Ports().value_or(std::vector<RegisteredPort>{});
    std::int32_t number = kSimulatedPortNumber;
    // With COM999 and COM1000 listed, two passes find a match and the number ends at 1001.
    while (std::any_of(listed.begin(), listed.end(),
                       [number](const RegisteredPort& port) { return Names(port, number); }))
        ++number;
    return ports.WithExtraPort(number, kSimulatedPortPath);
}

std::shared_ptr<PortDriver> WithSimulatedPort(std::shared_ptr<PortDriver> system,
                                              std::shared_ptr<SimulatedPortDriver> simulated) {
    // Null is refused here because Open uses both pointers without a check. When both are null,
    // the message names the system's driver.
    if (!system || !simulated)
        throw std::invalid_argument(std::string("routing the simulated port needs ") +
                                    (system ? "the simulated driver" : "the system's driver"));
    return std::make_shared<SimulatedPortRoute>(std::move(system), std::move(simulated));
}

} // namespace varnello
