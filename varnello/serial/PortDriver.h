// The operating system as the serial component sees it. A driver opens a serial port by device
// path and hands back a connection that offers exactly what the component needs: the device
// control block, time-outs, queue sizes, purges, line control, the error state, writes that a
// transmit purge can abort, reads that never wait, and a wait for line events. One driver per
// OS (PosixPortDriver on Linux, WinPortDriver on Windows, which share SystemPortConnection), plus
// a recording fake for the unit tests.
//
// The interface speaks the serial component's own terms on purpose. The component is written in
// the terms of the Windows serial API (the device control block, COMMTIMEOUTS, PurgeComm, the
// error word of ClearCommError, EscapeCommFunction), which it reproduces on every system, so the
// records and numbers here are that API's and a Linux driver, too, speaks of a DCB: what the
// component asks of the OS reads the same everywhere, and each driver translates it into its
// system's own calls.
#pragma once

#include "varnello/serial/EventHost.h"

#include <cstdint>
#include <memory>
#include <string>

namespace varnello {

// The device control block: the port's settings as one record, always applied whole.
struct TDcb {
    std::uint32_t DCBlength = 0;
    std::uint32_t BaudRate = 0;
    std::uint32_t Flags = 0; // the flag word, bit layout below
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;   // kNoParity …
    std::uint8_t StopBits = 0; // kOneStopBit …
    std::uint8_t XonChar = 0;
    std::uint8_t XoffChar = 0;
    std::uint8_t ErrorChar = 0;
    std::uint8_t EofChar = 0;
    std::uint8_t EvtChar = 0;

    bool operator==(const TDcb&) const = default;
};

// Bits of TDcb::Flags.
namespace dcb_flags {
constexpr std::uint32_t kBinary = 0x0001;
constexpr std::uint32_t kParity = 0x0002; // check parity of received characters
constexpr std::uint32_t kOutxCtsFlow = 0x0004;
constexpr std::uint32_t kOutxDsrFlow = 0x0008;
constexpr int kDtrControlShift = 4; // two bits: kControlDisable/Enable/Handshake
constexpr std::uint32_t kDsrSensitivity = 0x0040;
constexpr std::uint32_t kTxContinueOnXoff = 0x0080;
constexpr std::uint32_t kOutX = 0x0100;
constexpr std::uint32_t kInX = 0x0200;
constexpr std::uint32_t kErrorChar = 0x0400;
constexpr std::uint32_t kNull = 0x0800;
constexpr int kRtsControlShift = 12; // two bits: kControlDisable/Enable/Handshake
constexpr std::uint32_t kAbortOnError = 0x4000;

constexpr std::uint32_t kControlDisable = 0; // line off while open
constexpr std::uint32_t kControlEnable = 1;  // line on while open
constexpr std::uint32_t kControlHandshake = 2;

constexpr std::uint32_t DtrControl(std::uint32_t flags) {
    return (flags >> kDtrControlShift) & 3;
}
constexpr std::uint32_t RtsControl(std::uint32_t flags) {
    return (flags >> kRtsControlShift) & 3;
}
} // namespace dcb_flags

constexpr std::uint8_t kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3,
                       kSpaceParity = 4;
constexpr std::uint8_t kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2;

struct TCommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0; // ms a write may take; 0: no limit

    bool operator==(const TCommTimeouts&) const = default;
};

struct TCommStatus {
    std::uint32_t cbInQue = 0;  // bytes waiting in the input queue
    std::uint32_t cbOutQue = 0; // bytes not yet sent
};

// Purge flags.
constexpr std::uint32_t kPurgeTxAbort = 0x0001; // ends a write in progress (it fails)
constexpr std::uint32_t kPurgeRxAbort = 0x0002;
constexpr std::uint32_t kPurgeTxClear = 0x0004; // empties the output queue
constexpr std::uint32_t kPurgeRxClear = 0x0008; // empties the input queue

// Line events of the event mask.
constexpr std::uint32_t kEvRxChar = 0x0001;
constexpr std::uint32_t kEvBreak = 0x0040;
constexpr std::uint32_t kEvErr = 0x0080;

// Error word of ClearCommError.
constexpr std::uint32_t kCeRxOver = 0x0001; // input queue overflow
constexpr std::uint32_t kCeOverrun = 0x0002;
constexpr std::uint32_t kCeRxParity = 0x0004;
constexpr std::uint32_t kCeFrame = 0x0008;
constexpr std::uint32_t kCeBreak = 0x0010;
constexpr std::uint32_t kLineErrorMask = kCeOverrun | kCeRxParity | kCeFrame; // 0x000E

// Escape codes of EscapeCommFunction.
constexpr std::uint32_t kSetRts = 3, kClrRts = 4, kSetDtr = 5, kClrDtr = 6, kSetBreak = 8,
                        kClrBreak = 9;

// Why a port did not open: every cause the drivers know, in one place.
enum class PortOpenError { None, NoSuchPort, AccessDenied, Busy, NotASerialPort, Failed };

struct PortOpenFailure {
    PortOpenError Error = PortOpenError::None;
    int OsError = 0; // errno, or 0
};

enum class WriteOutcome {
    Completed,        // all bytes queued, or fewer when the write time-out ran out
    FailedAfterStart, // the write started, then failed (a transmit purge ends it so)
    Failed,           // the write failed at once (a hung-up port)
};

enum class EventWaitOutcome {
    Event,  // one or more events of the mask happened; the mask word says which
    Woken,  // WakeEventWait was called
    Failed, // no wait can be made (the port hung up or was closed)
};

// One open port. Settings, purges, line control and the error state are called on the UI
// thread; Write from the transmit worker; WaitCommEvent and WaitForWake from the receive
// worker. Close ends every wait in progress; after it every call fails and changes nothing.
class PortConnection {
public:
    virtual ~PortConnection() = default;

    // The number the component shows as its Handle while open.
    virtual std::uint32_t Handle() const = 0;

    virtual bool SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) = 0;
    virtual bool Purge(std::uint32_t flags) = 0;
    virtual bool GetCommState(TDcb& dcb) = 0;
    virtual bool SetCommState(const TDcb& dcb) = 0;
    virtual bool GetCommTimeouts(TCommTimeouts& timeouts) = 0;
    virtual bool SetCommTimeouts(const TCommTimeouts& timeouts) = 0;
    virtual bool SetCommMask(std::uint32_t mask) = 0;
    virtual bool EscapeCommFunction(std::uint32_t code) = 0;
    // The line errors since the last call (kCe… bits) and the queue counts; reading clears them.
    virtual bool ClearCommError(std::uint32_t& errors, TCommStatus& status) = 0;

    // Blocks until the bytes are in the driver's output queue, the write time-out runs out, a
    // transmit purge aborts it, or the port fails; `written` tells how many bytes went.
    virtual WriteOutcome Write(const std::uint8_t* data, std::uint32_t count,
                               std::uint32_t& written) = 0;
    // Puts as many bytes into the output queue as it takes at once, from the caller's thread and
    // never waiting: the count taken, 0 when it would have to wait or the port has failed (the
    // caller then leaves the bytes to Write, which reports why). A driver that cannot tell takes
    // none.
    virtual std::uint32_t WriteNow(const std::uint8_t* /*data*/, std::uint32_t /*count*/) {
        return 0;
    }
    // Takes up to `count` bytes that have arrived, never waiting: the count taken (0 when none
    // is there), or -1 when the port has failed (hang-up) or is closed.
    virtual std::int32_t ReadAvailable(std::uint8_t* buffer, std::int32_t count) = 0;
    // A handle that is ready while input or a hang-up is pending, for the UI thread to sleep on
    // while it waits for a reply; ReadAvailable taking everything lets it rest again.
    // kNoWaitHandle once closed.
    virtual WaitHandle ArrivalHandle() const = 0;

    // Waits for an event of the mask last set (received characters, break, line error). New
    // input wakes it even while older input is still unread; events that happen while nobody
    // waits are reported by the next wait.
    virtual EventWaitOutcome WaitCommEvent(std::uint32_t& mask) = 0;
    // Waits only for WakeEventWait (or Close); used after a failed event wait.
    virtual void WaitForWake() = 0;
    // Ends the current or the next wait with Woken (an auto-reset event).
    virtual void WakeEventWait() = 0;

    virtual void Close() = 0;
};

class PortDriver {
public:
    virtual ~PortDriver() = default;
    // Opens the device for exclusive use; null with the cause on failure.
    virtual std::shared_ptr<PortConnection> Open(const std::string& path,
                                                 PortOpenFailure& failure) = 0;
};

// Reads and clears the port's error state; the line errors in it (overrun, parity, framing).
inline std::uint32_t TakeLineErrors(PortConnection& port) {
    std::uint32_t errors = 0;
    TCommStatus status;
    port.ClearCommError(errors, status);
    return errors & kLineErrorMask;
}

} // namespace varnello
