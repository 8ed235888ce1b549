// A port as a user names it: "COM<n>" from the port list (VARNELLO_PORTS included), or a device
// path ("/dev/ttyUSB0", "/dev/serial/by-id/...", "\\.\COM3"). Shared by varnello-cli and the Bus.
#pragma once

#include "varnello/platform/PortRegister.h"

#include <optional>
#include <string>

namespace varnello {

// "COM<n>" in any case, n of one to nine digits: n, or none.
std::optional<int> ComNumber(const std::string& text);

struct NamedPort {
    std::string name; // as given, or "COM<n>" spelled as the list spells it
    std::string path; // the device to open
};

// The device `text` names, or none with the reason in *why: for a COM name that no port has,
// "no port COM5 is listed (...)"; for text that is neither a COM name nor a path, "takes COM<n> or
// a device path such as ..., not "text"", for the caller to put its own subject in front.
std::optional<NamedPort> ResolvePortName(const std::string& text, const PortRegister& portRegister,
                                         std::string* why);

} // namespace varnello
