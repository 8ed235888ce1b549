// The port driver for Linux: a terminal device opened for exclusive use, set through termios2,
// with waits built on poll, epoll and eventfds.
#pragma once

#include "varnello/platform/SystemPortConnection.h"
#include "varnello/serial/PortDriver.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace varnello {

class PosixPortDriver : public PortDriver {
public:
    // Opens with O_NOCTTY and O_NONBLOCK, takes an exclusive flock and sets TIOCEXCL, and asks
    // for low latency where the device allows it.
    std::shared_ptr<PortConnection> Open(const std::string& path,
                                         PortOpenFailure& failure) override;
};

// One open terminal device. What it keeps as the Windows connection does (the in-use lock, the
// time-outs, the event mask and the wake) is SystemPortConnection's.
//
// Close may come from any thread while other calls are in progress: it marks the connection
// closed, wakes the blocked Write and WaitCommEvent through an eventfd that stays signalled, and
// closes the device as soon as no call uses it any more (each call holds `use_` shared while it
// touches the descriptor; Close takes it exclusively). It returns with the device closed, so the
// same path can be opened again at once. Every call after it fails without touching anything.
//
// Event waits: an event of the mask ends a wait with Event and the events in the mask word.
// SetCommMask(0) during a wait ends that wait with Event and a mask word of 0; a nonzero mask
// set during a wait takes effect for it. A wait that starts with mask 0 reports no events and
// ends only on a wake, SetCommMask(0), a hang-up or Close. Only one thread waits at a time.
// After a hang-up (unplugged adapter, closed pseudo-terminal master) every event wait fails at
// once and WaitForWake blocks until a wake; after Close both return at once, so a worker that
// loops on them must also stop on its own flag.
class PosixPortConnection : public SystemPortConnection {
public:
    // Takes over the open descriptor `fd`; null (with errno set and `fd` left open) if the
    // connection's own descriptors cannot be made.
    static std::shared_ptr<PosixPortConnection> Create(int fd);
    ~PosixPortConnection() override;

    PosixPortConnection(const PosixPortConnection&) = delete;
    PosixPortConnection& operator=(const PosixPortConnection&) = delete;

    bool SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) override;
    bool Purge(std::uint32_t flags) override;
    bool GetCommState(TDcb& dcb) override;
    bool SetCommState(const TDcb& dcb) override;
    bool EscapeCommFunction(std::uint32_t code) override;
    bool ClearCommError(std::uint32_t& errors, TCommStatus& status) override;
    WriteOutcome Write(const std::uint8_t* data, std::uint32_t count,
                       std::uint32_t& written) override;
    std::uint32_t WriteNow(const std::uint8_t* data, std::uint32_t count) override;
    std::int32_t ReadAvailable(std::uint8_t* buffer, std::int32_t count) override;
    WaitHandle ArrivalHandle() const override;
    EventWaitOutcome WaitCommEvent(std::uint32_t& mask) override;
    void Close() override;

private:
    class Use;

    // The device's line error counters (TIOCGICOUNT).
    struct Counters {
        int overrun = 0, parity = 0, frame = 0, brk = 0;
    };

    PosixPortConnection(int fd, int closedEvent, int abortEvent, int wakeEvent, int epoll);
    // Empty where the device keeps no counters (a pseudo-terminal).
    static std::optional<Counters> ReadCounters(int fd);
    // True once the device has hung up (unplugged adapter, closed pseudo-terminal master).
    bool HungUp(int fd);

    bool HoldsPort() const override;
    void WakeWaiter() override;
    void MaskChanged(std::uint32_t mask) override;
    bool SleepUntilWoken() override;
    void SignalWriteAbort() override;

    // The device. Read under `use_` (shared) by the calls, set to -1 under `use_` (exclusive).
    std::atomic<int> fd_;

    // Signalled once by Close and never drained, so every wait after it ends at once.
    const int closedEvent_;
    // Signalled by a transmit purge; the write whose generation it ended gives up.
    const int abortEvent_;
    // Signalled by WakeEventWait and SetCommMask(0); the flags below say which.
    const int wakeEvent_;
    // The port (edge-triggered input), wakeEvent_ and closedEvent_.
    const int epoll_;

    Counters waitCounters_; // as of the previous event wait, under waitMutex_

    // Under stateMutex_.
    TDcb dcb_; // as last set; fields the line does not keep come from here
    std::uint32_t inQueue_ = 0, outQueue_ = 0;
    Counters errorCounters_; // as of the previous ClearCommError
};

} // namespace varnello
