/*
 * Wires a simulated servo to a Bus through a link built on that same servo.
 */
#include "varnello/bus/SimulatedBus.h"

#include "varnello/simulated/SimulatedLink.h"

namespace varnello {

// The order of the bases in the class, not of this list, ensures the servo exists before *servo is
// used.
SimulatedBus::SimulatedBus(int id, std::int32_t servoRate, bool slave, std::int32_t bitRate)
    : detail::SimulatedServoHolder{std::make_unique<SimulatedServo>(id, servoRate,
                                                                    SimulatedServo::Clock::now())},
      Bus("simulated", std::make_unique<SimulatedLink>(*servo), bitRate) {
    servo->SetSlave(slave);
}

// Bases are destroyed in reverse, Bus first, then the servo.
SimulatedBus::~SimulatedBus() = default;

} // namespace varnello
