// The line settings of a Linux terminal device through termios2 (TCGETS2/TCSETS2), which takes
// any bit rate as a number (BOTHER) instead of the fixed Bxxx table. The kernel header that
// declares termios2 clashes with <termios.h>, so it is used in Termios2.cpp only, and this header
// speaks in plain types that any file can include.
#pragma once

#include <cstdint>

namespace varnello {

// What a serial line is set to. The numbering of parity and stop bits is the device control
// block's (PortDriver.h), so that the driver can copy them across.
struct LineSettings {
    std::uint32_t rate = 9600;    // bits per second, any value > 0, both directions
    std::uint8_t byteSize = 8;    // data bits, 5..8
    std::uint8_t parity = 0;      // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t stopBits = 0;    // 0 one, 1 one and a half (5 data bits only), 2 two (6..8 bits)
    bool checkParity = false;     // check the parity of received bytes (INPCK)
    bool ctsRts = false;          // RTS/CTS hardware flow control, both ways (CRTSCTS)
    bool xonXoffOut = false;      // output stops on XOFF from the peer (IXON)
    bool xonXoffIn = false;       // XOFF is sent when the input queue fills (IXOFF)
    std::uint8_t xonChar = 0x11;  // VSTART
    std::uint8_t xoffChar = 0x13; // VSTOP

    bool operator==(const LineSettings&) const = default;
};

// Sets the line of the terminal `fd` to raw mode with these settings: no echo, no canonical
// input, no signals, no output processing, no input translation, break and framing or parity
// errors read as a NUL byte, the receiver on, modem status lines ignored, and reads that return
// at once (VMIN 0, VTIME 0). False, with errno set, if the settings cannot be expressed (errno
// EINVAL; nothing is changed then) or the device refuses them. Some devices adjust what they
// cannot do without saying so (a pseudo-terminal keeps 8 data bits and no parity); read the
// settings back to see what holds.
bool SetLineSettings(int fd, const LineSettings& settings);

// Reads the settings of the terminal `fd`. False, with errno set, if it is not a terminal.
bool GetLineSettings(int fd, LineSettings& settings);

// Reads the output bit rate of the terminal `fd`. On the master side of a pseudo-terminal this
// is the rate the program on the slave side set.
bool ReadLineRate(int fd, std::uint32_t& rate);

} // namespace varnello
