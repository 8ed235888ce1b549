// termios2 through the ioctl itself: newer C libraries refuse BOTHER in tcsetattr, and
// <termios.h> must stay out of this file because it redefines what <asm/termbits.h> declares.
#include "varnello/platform/linux/Termios2.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace varnello {

namespace {

bool Read(int fd, termios2& tio) {
    return ioctl(fd, TCGETS2, &tio) == 0;
}

bool SizeBits(std::uint8_t byteSize, tcflag_t& bits) {
    switch (byteSize) {
    case 5:
        bits = CS5;
        return true;
    case 6:
        bits = CS6;
        return true;
    case 7:
        bits = CS7;
        return true;
    case 8:
        bits = CS8;
        return true;
    default:
        return false;
    }
}

bool ParityBits(std::uint8_t parity, tcflag_t& bits) {
    switch (parity) {
    case 0:
        bits = 0;
        return true;
    case 1:
        bits = PARENB | PARODD;
        return true;
    case 2:
        bits = PARENB;
        return true;
    case 3:
        bits = PARENB | CMSPAR | PARODD;
        return true; // stick parity: PARODD gives mark
    case 4:
        bits = PARENB | CMSPAR;
        return true;
    default:
        return false;
    }
}

// CSTOPB means one and a half stop bits with 5 data bits and two stop bits otherwise, so each
// choice is valid with only some byte sizes.
bool StopBits(std::uint8_t stopBits, std::uint8_t byteSize, tcflag_t& bits) {
    switch (stopBits) {
    case 0:
        bits = 0;
        return true;
    case 1:
        bits = CSTOPB;
        return byteSize == 5;
    case 2:
        bits = CSTOPB;
        return byteSize != 5;
    default:
        return false;
    }
}

} // namespace

bool SetLineSettings(int fd, const LineSettings& s) {
    tcflag_t size = 0, parity = 0, stop = 0;
    if (s.rate == 0 || !SizeBits(s.byteSize, size) || !ParityBits(s.parity, parity) ||
        !StopBits(s.stopBits, s.byteSize, stop)) {
        errno = EINVAL;
        return false;
    }
    termios2 tio{};
    if (!Read(fd, tio))
        return false;

    // Break and bad bytes are neither ignored nor marked: each reads as a NUL, so the reader
    // wakes, and the error itself shows in the device's counters.
    tio.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                     IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8);
    if (s.checkParity)
        tio.c_iflag |= INPCK;
    if (s.xonXoffOut)
        tio.c_iflag |= IXON;
    if (s.xonXoffIn)
        tio.c_iflag |= IXOFF;

    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE |
                     IEXTEN | XCASE | EXTPROC);

    tio.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | CREAD | CLOCAL | size | parity | stop;
    if (s.ctsRts)
        tio.c_cflag |= CRTSCTS;
    tio.c_ispeed = s.rate;
    tio.c_ospeed = s.rate;

    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tio.c_cc[VSTART] = s.xonChar;
    tio.c_cc[VSTOP] = s.xoffChar;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

bool GetLineSettings(int fd, LineSettings& s) {
    termios2 tio{};
    if (!Read(fd, tio))
        return false;
    s.rate = tio.c_ospeed;
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        s.byteSize = 5;
        break;
    case CS6:
        s.byteSize = 6;
        break;
    case CS7:
        s.byteSize = 7;
        break;
    default:
        s.byteSize = 8;
        break;
    }
    if (!(tio.c_cflag & PARENB))
        s.parity = 0;
    else if (tio.c_cflag & CMSPAR)
        s.parity = (tio.c_cflag & PARODD) ? 3 : 4;
    else
        s.parity = (tio.c_cflag & PARODD) ? 1 : 2;
    if (!(tio.c_cflag & CSTOPB))
        s.stopBits = 0;
    else
        s.stopBits = s.byteSize == 5 ? 1 : 2;
    s.checkParity = (tio.c_iflag & INPCK) != 0;
    s.ctsRts = (tio.c_cflag & CRTSCTS) != 0;
    s.xonXoffOut = (tio.c_iflag & IXON) != 0;
    s.xonXoffIn = (tio.c_iflag & IXOFF) != 0;
    s.xonChar = tio.c_cc[VSTART];
    s.xoffChar = tio.c_cc[VSTOP];
    return true;
}

bool ReadLineRate(int fd, std::uint32_t& rate) {
    termios2 tio{};
    if (!Read(fd, tio))
        return false;
    rate = tio.c_ospeed;
    return true;
}

} // namespace varnello
