#include "varnello/bus/SimulatedBus.h"

#include "varnello/simulated/SimulatedLink.h"

#include <stdexcept>

namespace varnello {

SimulatedBus::SimulatedBus(int id, std::int32_t servoRate, bool slave, std::int32_t bitRate)
    : SimulatedBus(std::make_shared<SimulatedLine>(std::make_shared<SimulatedServo>(
                       id, servoRate, SimulatedServo::Clock::now())),
                   bitRate) {
    Servo().SetSlave(slave);
}

SimulatedBus::SimulatedBus(std::shared_ptr<SimulatedLine> line, std::int32_t bitRate)
    : detail::SimulatedLineHolder{std::move(line)}, Bus("simulated", MakeLink(), bitRate) {}

// Bases are destroyed in reverse, Bus first, then the servo.
SimulatedBus::~SimulatedBus() = default;

std::unique_ptr<ByteLink> SimulatedBus::MakeLink() {
    auto made = std::make_unique<SimulatedLink>(line); // refuses a null line
    link = made.get();
    return made;
}

SimulatedServo& SimulatedBus::Servo() {
    const auto plugs = line->Plugs();
    if (plugs.empty())
        throw std::logic_error("the simulated line has no servo");
    return *line->Servo(plugs.front());
}

} // namespace varnello
