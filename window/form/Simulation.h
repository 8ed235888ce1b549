// "--simulate": the window's port list gets a simulated line inside the program, so the window
// can be tried without hardware and without varnello-sim (on Windows the only way, with no
// pseudo-terminal to serve one on). It is listed and opened as any other port, as COM999. One
// servo is on it, ID 1 at 115200 bit/s, unless the options that shape the line say otherwise:
//
//   --simulate-servo ID[:RATE][:ITEM,...]   a servo on the line (repeatable, in plug order)
//   --simulate-wire-time                    each byte takes its time on the wire
//   --simulate-answer-delay MS              every servo's answer delay
//   --simulate-latency-timer MS             the adapter's latency timer
//   --simulate-adapter-fault F              no-echo, echo-only or garbled-at:RATE (repeatable)
//
// Each of them implies --simulate. A value goes after a blank or an "=".
#pragma once

#include "varnello/simulated/SimulatedLineOptions.h"
#include "varnello/simulated/SimulatedPortDriver.h"
#include "window/form/Varnello15_u.h"

#include <memory>
#include <string>
#include <vector>

// What the command line asks of the simulated line.
struct SimulationChoice {
    bool simulate = false; // --simulate, or an option that shapes its line
    varnello::SimulatedLineDescription line;
    std::string error; // one line naming the option and the value refused; empty when none is
};

// Takes "--simulate" and the options that shape its line, with their values, out of the command
// line (anywhere after the program's name). With an error, the rest of the line is left as it
// was found.
SimulationChoice TakeSimulationOptions(std::vector<std::string>& arguments);

// The simulated port of the line chosen.
std::shared_ptr<varnello::SimulatedPortDriver> SimulatedPortFor(const SimulationChoice& choice);

// `environment` with the simulated servo added to its port register and its port driver: the one
// given, or one of its own at ID 1 and 115200 bit/s, as varnello-cli --simulate has it.
Form1Environment WithSimulatedServo(Form1Environment environment,
                                    std::shared_ptr<varnello::SimulatedPortDriver> servo = {});
