// The port driver for Windows: a COM port opened for exclusive, overlapped use, driven through
// the serial communications API.
#pragma once

#include "varnello/platform/SystemPortConnection.h"
#include "varnello/platform/windows/TimerResolution.h"
#include "varnello/serial/PortDriver.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnello {

class WinPortDriver : public PortDriver {
public:
    // Opens `path` (UTF-8, "\\.\COM7") with share mode 0 and FILE_FLAG_OVERLAPPED, and claims
    // the port by a named object as well: Windows refuses a second open of a COM port, but Wine
    // does not for the devices it maps, and the claim holds there too (as flock does on Linux).
    // A port another program holds reads as access denied on Windows; that is reported as Busy,
    // since a COM port's own permissions practically never refuse the user.
    std::shared_ptr<PortConnection> Open(const std::string& path,
                                         PortOpenFailure& failure) override;
};

// One open COM port. What it keeps as the Linux connection does (the in-use lock, the time-outs,
// the event mask and the wake) is SystemPortConnection's.
//
// Input: a reader thread of the connection keeps one overlapped read pending at all times and
// moves what arrives into the connection's own buffer (up to kHeldLimit bytes; beyond that the
// input waits in the system's queue). ReadAvailable takes from that buffer and never waits. The
// arrival handle is a manual-reset event that is signalled while the buffer holds bytes, after a
// hang-up and after Close. A receive purge empties the buffer and drops whatever the read in
// flight brings back, so purged bytes never come back. The system's time-outs are set for the
// reader (a read waits for the first byte only, then returns what is there); the component's own
// time-outs are kept and given back by GetCommTimeouts, and its write time-outs are applied.
//
// Output: Write is one overlapped WriteFile, waited for together with a transmit purge and
// Close. WriteNow takes nothing (the default): a write that has to wait cannot be taken back, so
// every write goes through the transmit worker.
//
// Settings: SetCommState applies the whole record, and a refused one changes nothing; a rate
// the system reports as set but does not hold is a refusal. A record with parity that the port
// refuses is tried once more after one without parity (Wine on a pseudo-terminal refuses a
// parity when the record before had one).
//
// Event waits: received characters are reported from the reader's arrivals, so new input wakes a
// wait even while older input is still unread. Breaks and line errors come from an overlapped
// WaitCommEvent on the port, made for each wait and cancelled before it returns; where the system
// ends such a wait at once without cause (Wine on a pseudo-terminal), the connection stops making
// them. SetCommMask(0) during a wait ends it with Event and a mask word of 0; a nonzero mask set
// during a wait takes effect for it. After a hang-up (a read or ClearCommError failing with
// anything but an abort) every event wait fails at once and WaitForWake blocks until a wake.
//
// Close may come from any thread while other calls are in progress: it marks the connection
// closed, signals an event that ends the blocked Write and event waits, cancels the port's I/O,
// ends the reader, waits until no call uses the port (each call holds `use_` shared while it
// touches it) and closes it, so the same port can be opened again at once. Every call after it
// fails without touching anything.
//
// Timing: from a successful open until Close (or the last reference's end) the connection holds
// the system timer's resolution at 1 ms, so that the component's waits, the free-mode poll and
// varnello-cli's intervals last what they ask, not a multiple of the 15.6 ms tick.
class WinPortConnection : public SystemPortConnection {
public:
    static constexpr std::size_t kHeldLimit = 64 * 1024;
    // How long the reader's pending read waits for a first byte before it is made afresh.
    static constexpr std::uint32_t kPendingReadMs = 60'000;

    // Takes over the open port `port` and the claim `claim` (both closed again on failure);
    // null with `error` set if the connection's own events, time-outs or reader cannot be made.
    static std::shared_ptr<WinPortConnection> Create(void* port, void* claim, std::uint32_t& error);
    ~WinPortConnection() override;

    WinPortConnection(const WinPortConnection&) = delete;
    WinPortConnection& operator=(const WinPortConnection&) = delete;

    bool SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) override;
    bool Purge(std::uint32_t flags) override;
    bool GetCommState(TDcb& dcb) override;
    bool SetCommState(const TDcb& dcb) override;
    bool EscapeCommFunction(std::uint32_t code) override;
    bool ClearCommError(std::uint32_t& errors, TCommStatus& status) override;
    WriteOutcome Write(const std::uint8_t* data, std::uint32_t count,
                       std::uint32_t& written) override;
    std::int32_t ReadAvailable(std::uint8_t* buffer, std::int32_t count) override;
    WaitHandle ArrivalHandle() const override;
    EventWaitOutcome WaitCommEvent(std::uint32_t& mask) override;
    void Close() override;

private:
    class Use;
    struct Records; // the OVERLAPPED records and the system's event mask word

    WinPortConnection(void* port, void* claim);
    bool MakeEvents();
    // The reader's read time-outs with the component's write time-outs.
    bool ApplyTimeouts(const TCommTimeouts& requested) override;
    bool HoldsPort() const override;
    void WakeWaiter() override;
    bool SleepUntilWoken() override;
    void SignalWriteAbort() override;

    void ReaderLoop();
    // One overlapped read of up to `count` bytes into `into`, waited for; `purges` gets the
    // purge count when it was made (with `samePurges`, it is not made unless the count is still
    // `purges`). False when the port has failed; `aborted` when a purge or Close ended it.
    bool ReadSome(std::uint8_t* into, std::uint32_t count, std::uint32_t& got,
                  std::uint64_t& purges, bool samePurges, bool& aborted);
    // Hands `bytes` to ReadAvailable unless a purge came after `purges`.
    void Publish(const std::vector<std::uint8_t>& bytes, std::uint64_t purges);
    bool PurgedSince(std::uint64_t purges);
    // The system's ClearCommError for the reader: the bytes in the system's input queue, the
    // line errors kept for the component's ClearCommError. False when the port has failed.
    bool TakeSystemErrors(std::uint32_t& inQueue);
    void MarkHungUp();

    // Makes, collects and cancels the system's event wait (receive worker only).
    void StartSystemWait(std::uint32_t systemMask);
    void CollectSystemWait(bool cancel);

    void* port_;
    void* claim_;
    std::mutex closeMutex_;
    std::unique_ptr<Records> records_;

    // Manual reset, signalled once by Close and never reset.
    void* closedEvent_ = nullptr;
    // The arrival handle (manual reset): signalled while held_ has bytes or the port has failed.
    void* arrivalEvent_ = nullptr;
    // Auto reset: WakeEventWait, mask changes and arrivals, for the one event waiter.
    void* pokeEvent_ = nullptr;
    // Auto reset: a transmit purge; the write whose generation it ended gives up.
    void* abortEvent_ = nullptr;
    // Auto reset: room in held_ again (or a purge), for a reader that stopped at kHeldLimit.
    void* roomEvent_ = nullptr;
    // The reader's read and the writer's write complete into these (manual reset).
    void* readEvent_ = nullptr;
    void* writeEvent_ = nullptr;
    void* systemWaitEvent_ = nullptr;
    std::thread reader_;

    // Input: the bytes read and not yet taken, the purge count that lets a read in flight know
    // that its bytes were purged, arrivals for the event waits, and line errors that the
    // reader's queue queries took from the port.
    std::mutex inputMutex_;
    std::vector<std::uint8_t> held_;
    std::uint64_t purges_ = 0;
    std::uint64_t arrivals_ = 0;
    std::uint32_t takenErrors_ = 0;

    // Event waits, receive worker only: the arrivals reported, and the system's event wait.
    std::uint64_t seenArrivals_ = 0;
    bool systemWaitPending_ = false;
    bool systemWaitsWork_ = true;
    std::uint32_t systemMaskSet_ = 0;
    std::uint32_t systemEvents_ = 0; // collected and not yet reported

    // Raised once the connection is complete, given back by Close (under closeMutex_).
    TimerResolutionClaim timerResolution_;
};

} // namespace varnello
