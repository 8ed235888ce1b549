// The serial component's failures in English, for the programs that speak English (varnello-cli,
// the library). The component's own texts stay as they are for the window.
#pragma once

#include "varnello/serial/CommX.h"

#include <string>

namespace varnello {

// "the port refuses the bit rate", ...; "the port refuses a setting" for a text not known here.
std::string CommErrorEnglish(const ECommError& error);

} // namespace varnello
