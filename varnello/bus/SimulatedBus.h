// A Bus with one simulated QLX 3.0 servo on it, inside the program: for a user's own tests and
// for trying things without hardware. The servo echoes, answers at its own rate only, keeps its
// memory, takes ID, rate and memory writes, and moves its output at a finite speed. Its faults
// (a silent servo, short replies, guard words out of range, ...) can be switched on through
// Servo().
#pragma once

#include "varnello/bus/Bus.h"
#include "varnello/simulated/SimulatedServo.h"

#include <cstdint>
#include <memory>

namespace varnello {

namespace detail {
// Holds the servo ahead of the Bus base, so that it outlives the link the bus talks through.
struct SimulatedServoHolder {
    std::unique_ptr<SimulatedServo> servo;
};
} // namespace detail

class SimulatedBus : private detail::SimulatedServoHolder, public Bus {
public:
    // A servo with `id` at `servoRate`; the bus starts at `bitRate`.
    explicit SimulatedBus(int id = 1, std::int32_t servoRate = 115200, bool slave = false,
                          std::int32_t bitRate = 115200);
    ~SimulatedBus() override;

    // The simulated servo, to read its state or switch its faults. Not to be used while another
    // thread calls the bus.
    SimulatedServo& Servo() { return *servo; }
};

} // namespace varnello
