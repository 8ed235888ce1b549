// SimulatedPortDriver: a port driver whose one port is a simulated servo inside the program, so
// that the whole serial stack (TCommX with its workers, the event host, the protocol) runs over it
// unchanged, without hardware or a pseudo-terminal, on every system.
//
// The port opens by kSimulatedPortPath only, and by one owner at a time (Busy otherwise, as a real
// port held elsewhere). The line (SimulatedLine: one servo by default, or several) belongs to the
// driver, not to a connection: its servos' IDs, rates, memory and positions stay across closing
// and opening again, as servos on the bench would. What the PC writes goes onto the line at the
// rate of the last SetCommState, at the real time; the echo and the answers join the input queue
// as the line hands them on (at once, or at their time on the wire, after an answer delay and the
// adapter's latency timer). Once a servo's hang-up falls due (ServoFaults::hangUpAfterFrames) and
// the last byte is out, the line is hung up as an unplugged adapter's: what arrived before can
// still be read, then reads fail, and so do writes and event waits. Settings are still taken, as
// the tests' fake port takes them, so that the operation under way ends at its read, with the
// hang-up as its cause. An unplugged adapter cannot be opened again either, so Open fails with
// NoSuchPort until the faults no longer call for the hang-up.
//
// The character format beyond the rate (parity, stop bits) does not matter to the servos.
#pragma once

#include "varnello/serial/PortDriver.h"
#include "varnello/simulated/SimulatedLine.h"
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
struct SimulatedBench; // the line and the open port's connection, under one lock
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
    // The line given (std::invalid_argument when null). While a port of the driver is open, the
    // line may be touched only through WithLine or WithServo.
    explicit SimulatedPortDriver(std::shared_ptr<SimulatedLine> line);
    ~SimulatedPortDriver() override;

    std::shared_ptr<PortConnection> Open(const std::string& path,
                                         PortOpenFailure& failure) override;

    // The first servo's fault switches; they take effect at the next frame (a hang-up at once).
    // With no servo on the line there are none to read, and setting them does nothing.
    ServoFaults Faults() const;
    void SetFaults(const ServoFaults& faults);

    // Runs `use` on the line while no port call runs, and gives back what it returns: to plug,
    // unplug or power servos, or to change the adapter (a change shows on an open port at once).
    template <class Use> auto WithLine(Use&& use) {
        using Result = std::invoke_result_t<Use&, SimulatedLine&>;
        if constexpr (std::is_void_v<Result>) {
            Visit(use);
        } else {
            std::optional<Result> result;
            Visit([&](SimulatedLine& line) { result.emplace(use(line)); });
            return std::move(*result);
        }
    }

    // The same on the first servo on the line (std::logic_error when there is none): to read its
    // state, or to change it.
    template <class Use> auto WithServo(Use&& use) {
        return WithLine(
            [&use](SimulatedLine& line) -> decltype(auto) { return use(FirstServo(line)); });
    }

private:
    static SimulatedServo& FirstServo(SimulatedLine& line);
    void Visit(const std::function<void(SimulatedLine&)>& use);

    std::shared_ptr<detail::SimulatedBench> bench_;
};

} // namespace varnello
