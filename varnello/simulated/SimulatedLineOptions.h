// A simulated line as a command line describes it: the servos on it, what every servo takes, and
// the adapter. varnello-sim, varnello-cli --simulate and the window's COM999 read their options
// through these parses, so that a servo reads the same in each:
//
//   ID[:RATE][:ITEM,...]    ITEM: a fault name (silent, short-reply, ...), slave, version=V or
//                           delay=MS (its answer delay)
//   no-echo | echo-only | garbled-at:RATE    an adapter fault
//
// Each parse takes the option's name as the front end spells it ("--servo", "--sim-servo") and
// refuses a bad value with SimulatedOptionError, whose text is one English line naming that
// option and the value.
#pragma once

#include "varnello/simulated/SimulatedLine.h"
#include "varnello/simulated/SimulatedServo.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

// A servo's fault switch by its name on the command line ("short-reply").
struct ServoFaultName {
    std::string_view name;
    bool ServoFaults::*flag;
};
// Every fault switch but the answer delay, in the order the help lists them.
std::span<const ServoFaultName> ServoFaultNames();

class SimulatedOptionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One servo of the line.
struct SimulatedServoSpec {
    int id = 1;
    std::int32_t rate = 115200;
    ServoFaults faults; // the fault switches its items name, on top of every servo's
    bool slave = false;
    std::optional<int> version;
    std::optional<std::chrono::microseconds> answerDelay; // in place of every servo's
};

// The whole line.
struct SimulatedLineDescription {
    std::vector<SimulatedServoSpec> servos; // in plug order; none: one servo, ID 1 at 115200 bit/s
    ServoFaults faults;                     // what every servo takes
    bool slave = false;                     // every servo is a slave
    int version = SimulatedServo::kDefaultVersion;
    SimulatedLineSettings adapter;
};

// A whole number from `low` to `high`.
int ParseWholeNumber(const std::string& option, std::string_view text, long long low,
                     long long high);
// Milliseconds from 0 to `high` with up to three decimals, as microseconds.
std::chrono::microseconds ParseMilliseconds(const std::string& option, std::string_view text,
                                            long long high);
// A servo's bit rate: 115200, 625000 or 1250000.
std::int32_t ParseServoRate(const std::string& option, std::string_view text);

// ID[:RATE][:ITEM,...]; the rate is 115200 unless given.
SimulatedServoSpec ParseSimulatedServo(const std::string& option, std::string_view text);
// A servo's fault by its name, switched on in `faults`.
void AddServoFault(const std::string& option, std::string_view name, ServoFaults& faults);
// An adapter fault (no-echo, echo-only, garbled-at:RATE) added to `adapter`.
void AddAdapterFault(const std::string& option, std::string_view text,
                     SimulatedLineSettings& adapter);
// The adapter's latency timer: whole milliseconds from 1 to 255.
std::chrono::microseconds ParseLatencyTimer(const std::string& option, std::string_view text);
// A servo's answer delay: milliseconds from 0 to 1000 with up to three decimals.
std::chrono::microseconds ParseAnswerDelay(const std::string& option, std::string_view text);

// The line described, with its servos plugged in at `now` in order and the adapter set.
std::shared_ptr<SimulatedLine>
MakeSimulatedLine(const SimulatedLineDescription& description,
                  SimulatedServo::Clock::time_point now = SimulatedServo::Clock::now());
// "ID 3 at 115200 bit/s, ID 7 at 625000 bit/s": the servos described, in plug order.
std::string SimulatedServoList(const SimulatedLineDescription& description);

} // namespace varnello
