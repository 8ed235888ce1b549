// SimulatedPortDriver: a port driver whose one port is a simulated servo inside the program, so
// that the whole serial stack (TCommX with its workers, the event host, the protocol) runs over it
// unchanged, without hardware or a pseudo-terminal, on every system.
//
// The port opens by kSimulatedPortPath only, and by one owner at a time (Busy otherwise, as a real
// port held elsewhere). The servo belongs to the driver, not to a connection: its ID, rate, memory
// and position stay across closing and opening again, as a servo on the bench would. What the PC
// writes reaches the servo at once at the rate of the last SetCommState, at the servo's real time;
// the line's echo and the servo's answer then wait in the input queue, and an answer the servo
// delays (ServoFaults::answerDelay) joins them when it falls due. Once the servo's hang-up falls
// due (ServoFaults::hangUpAfterFrames) and its last answer is out, the line is hung up as an
// unplugged adapter's: what arrived before can still be read, then reads fail, and so do writes
// and event waits. Settings are still taken, as the tests' fake port takes them, so that the
// operation under way ends at its read, with the hang-up as its cause. An unplugged adapter
// cannot be opened again either, so Open fails with NoSuchPort until the faults no longer call
// for the hang-up.
//
// Only the line's timing is not simulated: bytes take no time on the wire, and the character
// format beyond the rate (parity, stop bits) does not matter to the servo.
#pragma once

#include "varnello/serial/PortDriver.h"
#include "varnello/simulated/SimulatedServo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace varnello {

namespace detail {
struct SimulatedBench; // the servo and the open port's line, under one lock
} // namespace detail

// The device path of the simulated servo's port: no system names a device so.
inline constexpr char kSimulatedPortPath[] = "simulated:servo";

class SimulatedPortDriver : public PortDriver {
public:
    // A servo of its own, as varnello-cli --simulate makes it: id 0..31, rate 115200, 625000 or
    // 1250000 (std::invalid_argument otherwise).
    explicit SimulatedPortDriver(int id = 1, std::int32_t rate = 115200, bool slave = false);
    // The servo given (std::invalid_argument when null). While a port of the driver is open, the
    // servo may be touched only through WithServo, since the port's workers use it.
    explicit SimulatedPortDriver(std::shared_ptr<SimulatedServo> servo);
    ~SimulatedPortDriver() override;

    std::shared_ptr<PortConnection> Open(const std::string& path,
                                         PortOpenFailure& failure) override;

    // The servo's fault switches; they take effect at the next frame (a hang-up at once).
    ServoFaults Faults() const;
    void SetFaults(const ServoFaults& faults);

    // Runs `use` on the servo while no port call runs, and gives back what it returns: to read
    // the servo's state, or to change it (a change shows on an open port at once).
    template <class Use> auto WithServo(Use&& use) {
        using Result = std::invoke_result_t<Use&, SimulatedServo&>;
        if constexpr (std::is_void_v<Result>) {
            Visit(use);
        } else {
            std::optional<Result> result;
            Visit([&](SimulatedServo& servo) { result.emplace(use(servo)); });
            return std::move(*result);
        }
    }

private:
    void Visit(const std::function<void(SimulatedServo&)>& use);

    std::shared_ptr<detail::SimulatedBench> bench_;
};

} // namespace varnello
