// Test helper: a pseudo-terminal pair that stands in for a serial device. The code under test
// opens SlavePath() as it would a serial port; the test plays the device on the master side.
//
// What the slave sees is shaped by the slave's line discipline: until the code under test puts
// the slave in raw mode, bytes written here are edited on the way in (CR becomes LF, control
// characters raise signals or erase input) and echoed back to this side. The master itself has no
// line processing of its own. Termios requests made on the master act on the slave, so LineRate()
// reads the rate the code under test set. A pseudo-terminal has no modem lines, no parity and
// no line error counters: it keeps 8 data bits, clears PARENB, and refuses TIOCMBIS, TIOCMBIC
// and TIOCGICOUNT with ENOTTY.
//
// The master is non-blocking; WriteAll and ReadExactly wait with poll up to a deadline.
// HangUp() closes the master, which hangs up the slave as an unplugged adapter would: the slave
// then polls POLLHUP, its reads return 0 or fail with EIO, and its writes fail with EIO.
#pragma once

#include "varnello/platform/linux/Termios2.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

using namespace varnello;

class PseudoTerminal {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Opens the master and unlocks the slave; check IsOpen().
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0 ||
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
            HangUp();
            return;
        }
        slavePath_ = name;
    }
    ~PseudoTerminal() { HangUp(); }

    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // False if the pair could not be made, or after HangUp().
    bool IsOpen() const { return master_ >= 0; }
    // The device path of the slave side, e.g. /dev/pts/3 (kept after HangUp()).
    const std::string& SlavePath() const { return slavePath_; }
    // The master descriptor, -1 after HangUp().
    int MasterFd() const { return master_; }

    // Writes every byte to the slave's input, waiting for room up to `timeout`. False if the
    // time ran out or the master is closed.
    bool WriteAll(const Bytes& bytes,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        const auto deadline = Clock::now() + timeout;
        std::size_t done = 0;
        while (done < bytes.size()) {
            if (master_ < 0)
                return false;
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            } else if (!WaitFor(POLLOUT, deadline)) {
                return false;
            }
        }
        return true;
    }

    // Reads what the slave side wrote until `count` bytes are in or `timeout` has passed; the
    // bytes read, fewer than `count` on time-out or when the slave side is closed.
    Bytes ReadExactly(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        const auto deadline = Clock::now() + timeout;
        Bytes bytes(count);
        std::size_t done = 0;
        while (done < count && master_ >= 0) {
            const ssize_t n = ::read(master_, bytes.data() + done, count - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                break; // EIO: no slave descriptor is open
            } else if (!WaitFor(POLLIN, deadline)) {
                break;
            }
        }
        bytes.resize(done);
        return bytes;
    }

    // Bytes the slave side wrote that wait unread on the master.
    std::size_t Pending() const {
        int n = 0;
        return master_ >= 0 && ::ioctl(master_, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n)
                                                                   : 0;
    }

    // The bit rate the slave is set to; 0 if it cannot be read.
    std::uint32_t LineRate() const {
        std::uint32_t rate = 0;
        return master_ >= 0 && ReadLineRate(master_, rate) ? rate : 0;
    }

    // Closes the master: the slave side hangs up.
    void HangUp() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    using Clock = std::chrono::steady_clock;

    bool WaitFor(short events, Clock::time_point deadline) const {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{master_, events, 0};
        return ::poll(&p, 1, static_cast<int>(left)) >= 0 || errno == EINTR;
    }

    int master_ = -1;
    std::string slavePath_;
};
