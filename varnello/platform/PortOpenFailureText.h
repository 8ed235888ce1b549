// Why a port did not open, in one English phrase, for both front ends: the window prefixes the
// port, the command-line tool "cannot open <port>: ". Where the user can mend the cause, the
// phrase says how.
#pragma once

#include "varnello/serial/PortDriver.h"

#include <string>

namespace varnello {

// The cause of `failure` when opening `devicePath`; empty for PortOpenError::None (the component's
// own message then says it). NoSuchPort assumes a path was tried.
std::string PortOpenFailureText(const PortOpenFailure& failure, const std::string& devicePath);

// The group whose members may open the device: its own group, as serial devices are usually
// group-writable, else "dialout" (Debian's) when it cannot be looked at or belongs to root's.
std::string DeviceGroup(const std::string& devicePath);

// The operating system's reason for `osError` (an errno value on Linux), in English.
std::string OsErrorText(int osError);

// The two phrases that differ by system, from its backend folder: a missing port ("device" on
// Linux, "port" on Windows), and a refused one (on Linux with the group to join).
std::string NoSuchPortText();
std::string AccessDeniedText(const std::string& devicePath);

} // namespace varnello
