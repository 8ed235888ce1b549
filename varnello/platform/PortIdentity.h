// Which serial adapter a port is, whatever name it comes up under: USB adapters take their
// device names (ttyUSB0, COM5) in the order they are found, so a name alone can lead to another
// adapter after a restart. What the system says of the adapter itself names it for good.
//
// On Linux the lookup reads the udev links in /dev/serial/by-id (the one leading to the device)
// and, in sysfs (/sys/class/tty/<name>/device and the USB device above it), the USB serial
// number. VARNELLO_DEVICE_ROOT, when set, names a folder that stands in for "/" in both
// (<root>/dev/serial/by-id, <root>/sys/class/tty): the tests give simulated adapters identities
// through it. It only changes what identity a port is found to have. On Windows the identity is
// the device's instance path, as the Device Manager shows it ("FTDIBUS\VID_0403+PID_6001+...").
//
// Pseudo-terminals, the simulated port and built-in UARTs have no such identity: the lookup
// gives an empty one.
#pragma once

#include <string>

namespace varnello {

struct PortIdentity {
    std::string byId;     // Linux: the /dev/serial/by-id link that leads to the device
    std::string serial;   // Linux: the USB adapter's serial number
    std::string instance; // Windows: the device's instance path

    bool Empty() const { return byId.empty() && serial.empty() && instance.empty(); }
    bool operator==(const PortIdentity&) const = default;
};

// "serial A1B2C3, /dev/serial/by-id/usb-...", "instance USB\...", or "no adapter identity".
std::string PortIdentityText(const PortIdentity& identity);

// Whether `found` is the adapter `recorded` names: every part that was recorded is found alike.
// An empty record names no adapter, so any port matches it.
bool IsRecordedAdapter(const PortIdentity& recorded, const PortIdentity& found);

// The identity of the adapter behind `devicePath` ("/dev/ttyUSB0", a by-id link, "\\.\COM5");
// empty where the system gives none. Never throws.
PortIdentity LookUpPortIdentity(const std::string& devicePath);

#ifndef _WIN32
// The same lookup in the folders given (normally /sys/class/tty and /dev/serial/by-id).
PortIdentity LookUpPortIdentity(const std::string& devicePath, const std::string& sysfsTtyDir,
                                const std::string& byIdDir);
#endif

} // namespace varnello
