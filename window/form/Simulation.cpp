#include "window/form/Simulation.h"

#include "varnello/platform/SystemPortDriver.h"
#include "varnello/simulated/SimulatedPortEntry.h"

#include <algorithm>

using namespace varnello;

bool TakeSimulateOption(std::vector<std::string>& arguments) {
    if (arguments.empty())
        return false;
    const auto first = arguments.begin() + 1;
    const auto kept = std::remove(first, arguments.end(), std::string("--simulate"));
    const bool found = kept != arguments.end();
    arguments.erase(kept, arguments.end());
    return found;
}

Form1Environment WithSimulatedServo(Form1Environment environment,
                                    std::shared_ptr<SimulatedPortDriver> servo) {
    auto ports = environment.portRegister;
    environment.portRegister = [ports] {
        return WithSimulatedPort(ports ? ports() : PortRegister::FromSystem());
    };
    environment.portDriver =
        WithSimulatedPort(environment.portDriver ? environment.portDriver : SystemPortDriver(),
                          servo ? std::move(servo) : std::make_shared<SimulatedPortDriver>());
    return environment;
}
