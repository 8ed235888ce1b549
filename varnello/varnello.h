// Varnello: QLX 3.0 serial-bus servos from a program of your own. This one header is the public
// face of the library:
//
//   #include <varnello/varnello.h>
//
//   varnello::Bus bus("/dev/ttyUSB0", 115200);
//   if (auto parameters = bus.ReadParameters(1))
//       std::cout << "STR=" << parameters->stretch << "\n";
//   else
//       std::cerr << parameters.Text() << "\n";
//
// Link Varnello::core (find_package(Varnello)). Every name lives in namespace varnello.
#pragma once

#include "varnello/Version.h"
#include "varnello/bus/Backup.h"
#include "varnello/bus/Bus.h"
#include "varnello/bus/Result.h"
#include "varnello/bus/SimulatedBus.h"
#include "varnello/files/ParameterFile.h"
#include "varnello/protocol/ParameterImage.h"
#include "varnello/protocol/ServoStatus.h"
