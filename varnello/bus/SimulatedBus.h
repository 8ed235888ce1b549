// A Bus over a simulated line inside the program: for a user's own tests and for trying things
// without hardware. By default one simulated QLX 3.0 servo is on it; a line of the caller's
// making may carry several, which can be plugged in, unplugged and powered off and on while the
// bus is open, and its adapter can pace the bytes at wire time or be made faulty (SimulatedLine).
// Each servo echoes, answers at its own rate only, keeps its memory, takes ID, rate and memory
// writes, and moves its output at a finite speed. Its faults (a silent servo, short replies,
// guard words out of range, ...) can be switched on through Servo().
#pragma once

#include "varnello/bus/Bus.h"
#include "varnello/simulated/SimulatedLine.h"
#include "varnello/simulated/SimulatedServo.h"

#include <cstdint>
#include <memory>

namespace varnello {

class SimulatedLink;

namespace detail {
// Holds a servo ahead of a Bus base, for a bus of one's own over a SimulatedLink to that servo.
struct SimulatedServoHolder {
    std::unique_ptr<SimulatedServo> servo;
};

// Holds the line ahead of the Bus base, so that it outlives the link the bus talks through.
struct SimulatedLineHolder {
    std::shared_ptr<SimulatedLine> line;
    SimulatedLink* link = nullptr; // owned by the Bus base
};
} // namespace detail

class SimulatedBus : private detail::SimulatedLineHolder, public Bus {
public:
    // A servo with `id` at `servoRate`; the bus starts at `bitRate`.
    explicit SimulatedBus(int id = 1, std::int32_t servoRate = 115200, bool slave = false,
                          std::int32_t bitRate = 115200);
    // A bus on `line` (std::invalid_argument when null), starting at `bitRate`.
    explicit SimulatedBus(std::shared_ptr<SimulatedLine> line, std::int32_t bitRate = 115200);
    ~SimulatedBus() override;

    // The first servo on the line, to read its state or switch its faults (std::logic_error when
    // the line has none). Not to be used while another thread calls the bus.
    SimulatedServo& Servo();

    // Runs `use` on the line while no bus call touches it, and gives back what it returns: to
    // plug, unplug or power servos, or to change the adapter, while the bus is open.
    template <class Use> auto WithLine(Use&& use) { return Visit(std::forward<Use>(use)); }

private:
    std::unique_ptr<ByteLink> MakeLink();
    template <class Use> auto Visit(Use&& use);
};

} // namespace varnello

#include "varnello/simulated/SimulatedLink.h"

namespace varnello {
template <class Use> auto SimulatedBus::Visit(Use&& use) {
    return link->WithLine(std::forward<Use>(use));
}
} // namespace varnello
