// PortRegister: the serial ports of this machine, each under a COM name, as the port list shows
// them. The component opens ports by number, so every device gets a number here by a fixed rule,
// and DevicePathFor turns the number back into the device to open.
//
// On Windows the ports are the values of a registry key, normally
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM: each value of the plain string type (REG_SZ) is
// one port, its data the port name ("COM3"); values of any other type, expandable strings included,
// are skipped, and duplicate names all stay. The list is in ascending order of the number after a
// name's first three characters, read as the port list reads it; names without one come last, in
// the registry's order. A port's device path is "\\.\" and its name, and for a name with a number
// n >= 1 what DevicePathFor(n) gives. Every COM port can be opened by its number whether the
// registry lists it or not, so DevicePathFor(n) is "\\.\COM<n>" for every n >= 1 that no extra
// port (below) names. Extra ports are read as on Linux; an extra port replaces a listed port of the
// same number, or joins the list in its number's place. Ports() is std::nullopt when the key
// cannot be opened (a machine without serial ports has none) and no extra port is given.
//
// On Linux, devices come from sysfs (normally /sys/class/tty). An entry counts only when it has a
// `device` link, which leaves out virtual consoles, ptys and the console alias. A ttyS<k> entry
// also needs a UART that answered the kernel's probe: its `type` attribute must hold a number other
// than 0 (0 is PORT_UNKNOWN). The 8250 driver creates ttyS entries for every possible legacy port,
// answering or not, and on a PC those without hardware have type 0. On Debian 12 a present UART
// shows type 4 (16550A) beside close_delay, closing_wait, custom_divisor, dev, device, flags,
// io_type, iomem_base, iomem_reg_shift, irq, line, port, rx_trig_bytes, uartclk,
// xmit_fifo_size. Other kinds of tty have no `type`, and are listed on their `device` link alone.
//
// Naming rule. The number depends only on the device's own name (and, for the last row, on its
// device numbers), never on which other devices are present or the order they were found in:
//
//   ttyS<k>      COM<k+1>    COM1..COM99      built-in UARTs: ttyS0 is COM1, as on a PC
//   ttyUSB<k>    COM<100+k>  COM100..COM199   USB serial adapters (FTDI, CP210x, CH34x, PL2303)
//   ttyACM<k>    COM<200+k>  COM200..COM299   USB CDC-ACM devices
//   ttyAMA<k>    COM<300+k>  COM300..COM399   ARM PL011 UARTs (Raspberry Pi)
//   ttyXRUSB<k>  COM<400+k>  COM400..COM499   Exar USB UARTs
//   rfcomm<k>    COM<500+k>  COM500..COM599   Bluetooth serial links
//   anything else with a `device` link, and the names above whose k lies beyond their block:
//                COM<100000 + 1000*major + minor>, from the `dev` attribute "major:minor"
//
// Each row owns its own range, and (major, minor) is unique per device, so no two devices share a
// number. A device the rule cannot number (minor 1000 or more, or no readable `dev`) is left out
// with one line on stderr; VARNELLO_PORTS can name it.
//
// Extra ports, on both systems, come from the text given to the constructor (normally the
// environment variable VARNELLO_PORTS): entries separated by ";", each "COM<n>=<path>", for
// instance "COM7=/dev/pts/3;COM9=/tmp/ttyQLX0". Blanks around an entry, its name and its path are
// trimmed; "COM" may be written in any case; empty entries are ignored. An entry without "=",
// without a decimal number after "COM", with n < 1 or beyond 32 bits, or with an empty path is
// skipped with one line on stderr, once per process. When two entries give the same number the
// later one counts. An entry takes the place of a sysfs device with the same number, so a user can
// pin a name. The path is not checked: a missing one fails when the port is opened.
//
// Order: sysfs devices by entry name (byte order), then extra ports in the order given; an extra
// port that replaces a device stands in that device's place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnello {

struct RegisteredPort {
    std::string name; // "COM" and the number in decimal, e.g. "COM3" (on Windows as registered)
    std::string devicePath; // e.g. "/dev/ttyUSB0" or "\\.\COM3", in the file-name encoding
};

class PortRegister {
public:
#ifdef _WIN32
    // registryKey: the key whose values are the ports, written with its root spelled out,
    // normally "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM" (HKEY_CURRENT_USER is the
    // other root taken; HKLM and HKCU may stand for them). extraPorts: normally the value of
    // VARNELLO_PORTS. UTF-8.
    PortRegister(std::string registryKey, std::string extraPorts);
#else
    // sysfsTtyDir: normally "/sys/class/tty"; devDir: normally "/dev"; extraPorts: normally the
    // value of VARNELLO_PORTS. Paths in the file-name encoding.
    PortRegister(std::string sysfsTtyDir, std::string devDir, std::string extraPorts);
#endif
    static PortRegister FromSystem();

    // Every port, in the order above. std::nullopt when the register cannot be read at all: the
    // sysfs directory (the registry key) is missing or unreadable and no extra port is given.
    std::optional<std::vector<RegisteredPort>> Ports() const;
    // The device path (in the file-name encoding) for COM number portNo; "" when none has it.
    std::string DevicePathFor(std::int32_t portNo) const;

    // This register with one more extra port after those of the text given, for a port the
    // program provides itself (the simulated servo's). std::invalid_argument for a number below
    // 1, or a path that is empty, holds ";" or has blanks at either end (an extra port's text
    // could not carry it).
    PortRegister WithExtraPort(std::int32_t number, const std::string& devicePath) const;

private:
#ifdef _WIN32
    std::string registryKey_;
#else
    std::string sysfsTtyDir_;
    std::string devDir_;
#endif
    std::string extraPorts_;
};

} // namespace varnello
