// The Linux port driver: open for exclusive use, termios2 settings, purges and line control,
// writes a transmit purge can end, non-blocking reads, and line-event waits on epoll.
#include "varnello/platform/linux/PosixPortDriver.h"

#include "varnello/platform/ConnectionUse.h"
#include "varnello/platform/SystemPortDriver.h"
#include "varnello/platform/linux/Termios2.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace varnello {

namespace {

// What the epoll set of an event wait reports, by source.
constexpr std::uint32_t kPortTag = 0, kWakeTag = 1, kClosedTag = 2;

PortOpenError OpenErrorOf(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return PortOpenError::NoSuchPort;
    case EACCES:
    case EPERM:
        return PortOpenError::AccessDenied;
    case EBUSY:
    case EWOULDBLOCK:
        return PortOpenError::Busy;
    default:
        return PortOpenError::Failed;
    }
}

void Signal(int eventFd) {
    const std::uint64_t one = 1;
    // Fails only when the counter would overflow, and then the event is signalled anyway.
    [[maybe_unused]] ssize_t n = ::write(eventFd, &one, sizeof one);
}

void Drain(int eventFd) {
    std::uint64_t value = 0;
    [[maybe_unused]] ssize_t n = ::read(eventFd, &value, sizeof value);
}

// True unless the device refuses; a device without modem control lines (a pseudo-terminal
// answers ENOTTY) has nothing to set, which is not a failure of the call.
bool ModemLines(int fd, unsigned long request, int lines) {
    return ::ioctl(fd, request, &lines) == 0 || errno == ENOTTY;
}

// USB serial adapters hold received bytes for their latency timer (up to 16 ms) unless the
// port asks for low latency; that delay would land on every reply.
void AskLowLatency(int fd) {
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY) != 0)
        return;
    serial.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &serial); // not every driver allows it; it only costs latency
}

std::shared_ptr<PortConnection> OpenFailed(PortOpenFailure& failure, PortOpenError error,
                                           int osError, int fd) {
    if (fd >= 0)
        ::close(fd);
    failure.Error = error;
    failure.OsError = osError;
    return nullptr;
}

} // namespace

class PosixPortConnection::Use : public ConnectionUse<int, -1> {
public:
    explicit Use(const PosixPortConnection& connection)
        : ConnectionUse(connection.closed_, connection.use_,
                        [&connection] { return connection.fd_.load(); }) {}
    int fd() const { return handle(); }
};

std::shared_ptr<PortConnection> PosixPortDriver::Open(const std::string& path,
                                                      PortOpenFailure& failure) {
    failure = {};
    // Without O_NOCTTY the port could become the controlling terminal, and a session leader
    // would get SIGHUP when the adapter goes away. O_NONBLOCK: open must not wait for carrier,
    // and no read or write may block.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OpenFailed(failure, OpenErrorOf(errno), errno, -1);
    if (!::isatty(fd))
        return OpenFailed(failure, PortOpenError::NotASerialPort, errno, fd);
    // Both locks: TIOCEXCL makes the kernel refuse other opens, but not to root; flock holds
    // against root as well, yet only against programs that also take it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return OpenFailed(failure, OpenErrorOf(errno), errno, fd);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return OpenFailed(failure, PortOpenError::Failed, errno, fd);
    AskLowLatency(fd);

    auto connection = PosixPortConnection::Create(fd);
    if (!connection)
        return OpenFailed(failure, PortOpenError::Failed, errno, fd);
    return connection;
}

std::shared_ptr<PortDriver> SystemPortDriver() {
    return std::make_shared<PosixPortDriver>();
}

std::shared_ptr<PosixPortConnection> PosixPortConnection::Create(int fd) {
    const int closedEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const int abortEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const int wakeEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    bool made = closedEvent >= 0 && abortEvent >= 0 && wakeEvent >= 0 && epoll >= 0;
    // Edge-triggered on the port: every arrival wakes the waiter, even while older input is
    // still unread, and input left unread does not keep it awake.
    const struct {
        int fd;
        std::uint32_t events, tag;
    } members[] = {{fd, EPOLLIN | EPOLLET, kPortTag},
                   {wakeEvent, EPOLLIN, kWakeTag},
                   {closedEvent, EPOLLIN, kClosedTag}};
    for (const auto& member : members) {
        if (!made)
            break;
        epoll_event event{};
        event.events = member.events;
        event.data.u32 = member.tag;
        made = ::epoll_ctl(epoll, EPOLL_CTL_ADD, member.fd, &event) == 0;
    }
    if (!made) {
        const int error = errno;
        for (int own : {closedEvent, abortEvent, wakeEvent, epoll})
            if (own >= 0)
                ::close(own);
        errno = error;
        return nullptr;
    }
    return std::shared_ptr<PosixPortConnection>(
        new PosixPortConnection(fd, closedEvent, abortEvent, wakeEvent, epoll));
}

PosixPortConnection::PosixPortConnection(int fd, int closedEvent, int abortEvent, int wakeEvent,
                                         int epoll)
    : SystemPortConnection(static_cast<std::uint32_t>(fd)), fd_(fd), closedEvent_(closedEvent),
      abortEvent_(abortEvent), wakeEvent_(wakeEvent), epoll_(epoll) {
    using namespace dcb_flags;
    dcb_.Flags = kBinary | (kControlEnable << kDtrControlShift) |
                 (kControlEnable << kRtsControlShift); // the lines as open() leaves them
    const Counters counters = ReadCounters(fd).value_or(Counters{});
    waitCounters_ = counters;
    errorCounters_ = counters;
}

PosixPortConnection::~PosixPortConnection() {
    Close();
    for (int own : {closedEvent_, abortEvent_, wakeEvent_, epoll_})
        ::close(own);
}

std::optional<PosixPortConnection::Counters> PosixPortConnection::ReadCounters(int fd) {
    serial_icounter_struct icount{};
    if (::ioctl(fd, TIOCGICOUNT, &icount) != 0)
        return std::nullopt;
    return Counters{icount.overrun + icount.buf_overrun, icount.parity, icount.frame, icount.brk};
}

bool PosixPortConnection::HungUp(int fd) {
    if (hungUp_.load())
        return true;
    pollfd port{fd, POLLIN, 0};
    if (::poll(&port, 1, 0) == 1 && (port.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        hungUp_.store(true);
    return hungUp_.load();
}

bool PosixPortConnection::HoldsPort() const {
    return fd_.load() != -1;
}

bool PosixPortConnection::SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) {
    Use use(*this);
    if (!use)
        return false;
    // The kernel sizes its own queues; the request is kept and otherwise has no effect.
    std::lock_guard lock(stateMutex_);
    inQueue_ = inQueue;
    outQueue_ = outQueue;
    return true;
}

bool PosixPortConnection::Purge(std::uint32_t flags) {
    Use use(*this);
    if (!use)
        return false;
    bool ok = true;
    if (flags & kPurgeTxAbort)
        AbortWrites();
    if (flags & kPurgeTxClear)
        ok = ::tcflush(use.fd(), TCOFLUSH) == 0 && ok;
    if (flags & kPurgeRxClear)
        ok = ::tcflush(use.fd(), TCIFLUSH) == 0 && ok;
    // kPurgeRxAbort: reads never wait, so there is nothing to end.
    return ok;
}

bool PosixPortConnection::GetCommState(TDcb& dcb) {
    using namespace dcb_flags;
    Use use(*this);
    if (!use)
        return false;
    LineSettings line;
    if (!GetLineSettings(use.fd(), line))
        return false;
    TDcb kept;
    {
        std::lock_guard lock(stateMutex_);
        kept = dcb_;
    }
    // What the line holds comes from the device; the rest (limits, characters and flags the
    // kernel has no place for) is what was last set.
    const std::uint32_t length = dcb.DCBlength;
    dcb = kept;
    dcb.DCBlength = length;
    dcb.BaudRate = line.rate;
    dcb.ByteSize = line.byteSize;
    dcb.Parity = line.parity;
    dcb.StopBits = line.stopBits;
    dcb.XonChar = line.xonChar;
    dcb.XoffChar = line.xoffChar;

    std::uint32_t flags =
        kBinary | (kept.Flags & (kDsrSensitivity | kTxContinueOnXoff | kErrorChar | kNull |
                                 kAbortOnError | (3u << kDtrControlShift)));
    if (line.checkParity)
        flags |= kParity;
    if (line.xonXoffOut)
        flags |= kOutX;
    if (line.xonXoffIn)
        flags |= kInX;
    // CRTSCTS is both directions at once: CTS gates output and the kernel drives RTS.
    std::uint32_t rts = RtsControl(kept.Flags);
    if (line.ctsRts) {
        flags |= kOutxCtsFlow;
        rts = kControlHandshake;
    } else if (rts == kControlHandshake) {
        rts = kControlEnable; // someone else turned the handshake off; RTS stays as it was
    }
    dcb.Flags = flags | (rts << kRtsControlShift);
    return true;
}

bool PosixPortConnection::SetCommState(const TDcb& dcb) {
    using namespace dcb_flags;
    const std::uint32_t dtr = DtrControl(dcb.Flags), rts = RtsControl(dcb.Flags);
    // Linux has no DTR/DSR handshake and no RTS toggling; refuse them rather than run without.
    if ((dcb.Flags & kOutxDsrFlow) != 0 || dtr > kControlEnable || rts > kControlHandshake) {
        errno = EINVAL;
        return false;
    }
    LineSettings line;
    line.rate = dcb.BaudRate;
    line.byteSize = dcb.ByteSize;
    line.parity = dcb.Parity;
    line.stopBits = dcb.StopBits;
    line.checkParity = (dcb.Flags & kParity) != 0;
    line.ctsRts = (dcb.Flags & kOutxCtsFlow) != 0 || rts == kControlHandshake;
    line.xonXoffOut = (dcb.Flags & kOutX) != 0;
    line.xonXoffIn = (dcb.Flags & kInX) != 0;
    line.xonChar = dcb.XonChar;
    line.xoffChar = dcb.XoffChar;

    Use use(*this);
    if (!use || !SetLineSettings(use.fd(), line))
        return false;
    ModemLines(use.fd(), dtr == kControlEnable ? TIOCMBIS : TIOCMBIC, TIOCM_DTR);
    if (rts != kControlHandshake)
        ModemLines(use.fd(), rts == kControlEnable ? TIOCMBIS : TIOCMBIC, TIOCM_RTS);
    std::lock_guard lock(stateMutex_);
    dcb_ = dcb;
    return true;
}

bool PosixPortConnection::EscapeCommFunction(std::uint32_t code) {
    Use use(*this);
    if (!use)
        return false;
    switch (code) {
    case kSetRts:
        return ModemLines(use.fd(), TIOCMBIS, TIOCM_RTS);
    case kClrRts:
        return ModemLines(use.fd(), TIOCMBIC, TIOCM_RTS);
    case kSetDtr:
        return ModemLines(use.fd(), TIOCMBIS, TIOCM_DTR);
    case kClrDtr:
        return ModemLines(use.fd(), TIOCMBIC, TIOCM_DTR);
    case kSetBreak:
        return ::ioctl(use.fd(), TIOCSBRK) == 0;
    case kClrBreak:
        return ::ioctl(use.fd(), TIOCCBRK) == 0;
    default:
        errno = EINVAL;
        return false;
    }
}

bool PosixPortConnection::ClearCommError(std::uint32_t& errors, TCommStatus& status) {
    Use use(*this);
    if (!use)
        return false;
    errors = 0;
    if (const auto now = ReadCounters(use.fd())) {
        std::lock_guard lock(stateMutex_);
        // The counters only grow, so any change is a rise (also across a wrap-around).
        if (now->overrun != errorCounters_.overrun)
            errors |= kCeOverrun;
        if (now->parity != errorCounters_.parity)
            errors |= kCeRxParity;
        if (now->frame != errorCounters_.frame)
            errors |= kCeFrame;
        if (now->brk != errorCounters_.brk)
            errors |= kCeBreak;
        errorCounters_ = *now;
    }
    int in = 0, out = 0;
    status.cbInQue = ::ioctl(use.fd(), FIONREAD, &in) == 0 ? static_cast<std::uint32_t>(in) : 0;
    status.cbOutQue = ::ioctl(use.fd(), TIOCOUTQ, &out) == 0 ? static_cast<std::uint32_t>(out) : 0;
    return true;
}

WriteOutcome PosixPortConnection::Write(const std::uint8_t* data, std::uint32_t count,
                                        std::uint32_t& written) {
    written = 0;
    Use use(*this);
    if (!use)
        return WriteOutcome::Failed;
    // A purge counts only against writes already under way.
    const std::uint64_t generation = WriteGeneration();
    const std::uint32_t limitMs = Timeouts().WriteTotalTimeoutConstant;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    const auto failed = [&] {
        return written > 0 ? WriteOutcome::FailedAfterStart : WriteOutcome::Failed;
    };

    while (written < count) {
        if (closed_.load())
            return failed();
        if (WriteAborted(generation))
            return WriteOutcome::FailedAfterStart;
        const ssize_t n = ::write(use.fd(), data + written, count - written);
        if (n > 0) {
            written += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (errno == EIO)
                hungUp_.store(true);
            return failed();
        }

        // The output queue is full: wait for room, a purge, Close or the deadline.
        int waitMs = -1;
        if (limitMs != 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return WriteOutcome::Completed;
            waitMs = static_cast<int>(left.count());
        }
        pollfd waits[] = {
            {use.fd(), POLLOUT, 0}, {abortEvent_, POLLIN, 0}, {closedEvent_, POLLIN, 0}};
        if (::poll(waits, 3, waitMs) < 0) {
            if (errno == EINTR)
                continue;
            return failed();
        }
        // Drained here, so that a purge made while no write ran does not keep waking writes.
        if (waits[1].revents & POLLIN)
            Drain(abortEvent_);
        if (waits[2].revents != 0)
            return failed();
        if (WriteAborted(generation))
            return WriteOutcome::FailedAfterStart;
        if (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hungUp_.store(true);
            return failed();
        }
    }
    return WriteOutcome::Completed;
}

std::uint32_t PosixPortConnection::WriteNow(const std::uint8_t* data, std::uint32_t count) {
    Use use(*this);
    if (!use || closed_.load() || hungUp_.load())
        return 0;
    std::uint32_t written = 0;
    while (written < count) {
        const ssize_t n = ::write(use.fd(), data + written, count - written);
        if (n > 0)
            written += static_cast<std::uint32_t>(n);
        else if (!(n < 0 && errno == EINTR))
            break; // a full queue or a failure: Write deals with the rest
    }
    return written;
}

std::int32_t PosixPortConnection::ReadAvailable(std::uint8_t* buffer, std::int32_t count) {
    Use use(*this);
    if (!use)
        return -1;
    if (count <= 0)
        return HungUp(use.fd()) ? -1 : 0;
    const ssize_t n = ::read(use.fd(), buffer, static_cast<std::size_t>(count));
    if (n > 0)
        return static_cast<std::int32_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        hungUp_.store(true); // EIO: the device is gone
        return -1;
    }
    // With VMIN 0 and VTIME 0 an empty queue also reads as 0, so only the poll state tells a
    // hang-up apart from no input.
    return HungUp(use.fd()) ? -1 : 0;
}

WaitHandle PosixPortConnection::ArrivalHandle() const {
    return closed_.load() ? -1 : fd_.load();
}

EventWaitOutcome PosixPortConnection::WaitCommEvent(std::uint32_t& mask) {
    mask = 0;
    Use use(*this);
    if (!use)
        return EventWaitOutcome::Failed;
    const std::uint64_t clears = MaskClears();
    for (;;) {
        if (const auto ended = EndedWithoutEvent(clears))
            return *ended;
        // Checked each round, not left to the edge: a hang-up seen before this wait began
        // (by a read, or by an earlier wait) fires no new edge.
        if (closed_.load() || HungUp(use.fd()))
            return EventWaitOutcome::Failed;

        epoll_event events[3];
        const int n = ::epoll_wait(epoll_, events, 3, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return EventWaitOutcome::Failed;
        }
        bool arrived = false;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u32 == kPortTag) {
                if (events[i].events & (EPOLLHUP | EPOLLERR))
                    hungUp_.store(true);
                if (events[i].events & EPOLLIN)
                    arrived = true;
            } else if (events[i].data.u32 == kWakeTag) {
                Drain(wakeEvent_); // the flags say what it was for
            }
        }
        if (closed_.load() || hungUp_.load())
            return EventWaitOutcome::Failed;
        if (!arrived)
            continue;

        // A break or a bad byte arrives as a NUL, so the counters are read on arrivals only.
        const auto counters = ReadCounters(use.fd());
        std::lock_guard lock(waitMutex_);
        std::uint32_t happened = kEvRxChar;
        if (counters) {
            if (counters->brk != waitCounters_.brk)
                happened |= kEvBreak;
            if (counters->frame != waitCounters_.frame ||
                counters->parity != waitCounters_.parity ||
                counters->overrun != waitCounters_.overrun)
                happened |= kEvErr;
            waitCounters_ = *counters;
        }
        if ((happened & mask_) != 0) {
            mask = happened & mask_;
            return EventWaitOutcome::Event;
        }
    }
}

void PosixPortConnection::SignalWriteAbort() {
    Signal(abortEvent_);
}

void PosixPortConnection::WakeWaiter() {
    Signal(wakeEvent_);
}

void PosixPortConnection::MaskChanged(std::uint32_t mask) {
    // A wait reads the mask when input arrives, so only a mask of 0, which ends it, needs a wake.
    if (mask == 0)
        WakeWaiter();
}

bool PosixPortConnection::SleepUntilWoken() {
    pollfd waits[] = {{wakeEvent_, POLLIN, 0}, {closedEvent_, POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0 && errno != EINTR)
        return false;
    if (waits[0].revents & POLLIN)
        Drain(wakeEvent_);
    return true;
}

void PosixPortConnection::Close() {
    closed_.store(true);
    Signal(closedEvent_);
    // Waits until the calls in progress have left; the blocked ones were just woken.
    std::unique_lock lock(use_);
    const int fd = fd_.exchange(-1);
    if (fd < 0)
        return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    // A pseudo-terminal outlives its slave's last close, and TIOCEXCL with it; clear it so that
    // the next open (without root) is not refused. The flock goes with the descriptor.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

} // namespace varnello
