// "--simulate": the window's port list gets a simulated servo inside the program, so the window
// can be tried without hardware and without varnello-sim (on Windows the only way, with no
// pseudo-terminal to serve one on). It is listed and opened as any other port, as COM999.
#pragma once

#include "varnello/simulated/SimulatedPortDriver.h"
#include "window/form/Varnello15_u.h"

#include <memory>
#include <string>
#include <vector>

// Takes "--simulate" out of the command line (anywhere after the program's name); true when it
// was there.
bool TakeSimulateOption(std::vector<std::string>& arguments);

// `environment` with the simulated servo added to its port register and its port driver: the one
// given, or one of its own at ID 1 and 115200 bit/s, as varnello-cli --simulate has it.
Form1Environment WithSimulatedServo(Form1Environment environment,
                                    std::shared_ptr<varnello::SimulatedPortDriver> servo = {});
