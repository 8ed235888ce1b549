// One serial bus of QLX 3.0 servos, as a program of the user's own sees it: open the port once,
// then call the servos by ID. Each call returns a Result: the value, or the ServoStatus and one
// English line saying what went wrong. Nothing a servo or the line does raises an exception; only
// a port that cannot be opened does (PortError), since there is no bus to call then.
//
// Threads: a Bus may be shared between threads. Each call holds the bus for its whole exchange
// (and the 500 ms pause after a memory or ID write), so calls from several threads take turns on
// the line in the order they get the bus; none is refused as busy. Close is the exception: from
// any thread it ends the call that waits on the line at once, and that call fails with
// PortClosed.
#pragma once

#include "varnello/bus/Result.h"
#include "varnello/protocol/ParameterImage.h"
#include "varnello/serial/EventHost.h"
#include "varnello/servo/ServoOperations.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnello {

class ByteLink;
class PortLink;
class QlxProtocol;
class QuietPortDriver;
class StatusSink;
class TCommX;
class PollEventHost;

// Why a port did not open.
enum class PortErrorKind { NoSuchPort, AccessDenied, Busy, NotASerialPort, Refused, Failed };

// The port cannot be opened, or a name does not lead to one. The text is English and says why and
// what to do: "cannot open /dev/ttyUSB0: permission denied; join the group "dialout" ...".
class PortError : public std::runtime_error {
public:
    PortError(PortErrorKind kind, const std::string& text)
        : std::runtime_error(text), FKind(kind), FCause(text) {}
    PortError(PortErrorKind kind, const std::string& text, std::string cause)
        : std::runtime_error(text), FKind(kind), FCause(std::move(cause)) {}
    PortErrorKind Kind() const { return FKind; }
    // Why, without "cannot open PORT: " in front: for a program that names the port its own way.
    const std::string& Cause() const { return FCause; }

private:
    PortErrorKind FKind;
    std::string FCause;
};

// The bit rates a QLX 3.0 servo runs at: 115200, 625000 and 1250000 bit/s.
std::vector<std::int32_t> SupportedRates();

// "ID 3 at 625000 bit/s": a servo as the failure texts name it.
std::string DeviceText(const ServoAddress& at);

// What a scan says of a rate at which not even the echo of a probe came back on `port`.
std::string NoEchoText(const std::string& port, std::int32_t bitRate);

// Where a scan stands, as its progress hook is told just before each probe: the probe's port (as
// the bus was opened), rate and ID, and how many of the scan's probes are done out of all it
// makes, so that a caller can tell the time left from the time so far.
struct ScanProgress {
    std::string port;
    std::int32_t rate = 0;
    int id = 0;
    std::size_t done = 0;
    std::size_t total = 0;
};

struct ScanOptions {
    std::vector<int> ids;            // empty: 0 to 31
    std::vector<std::int32_t> rates; // empty: every supported rate
    // How long each probe waits, counted from its sending. Without it, the wait is told by the
    // echo: the echo within a second, then the answer within 25 ms (or the longest echo
    // delay seen and 10 ms, when that is longer) plus its time on the wire (QlxProtocol::
    // ToldWait), which misses no servo behind a USB adapter's latency timer of up to 16 ms and
    // costs about 25 ms a silent ID.
    std::optional<std::chrono::milliseconds> timeout;
    // Called on the scanning thread before each probe, with the bus held: it must not call the
    // bus. An exception from it ends the scan and comes out of Scan, the bus left as a scan leaves
    // it (its own time-out back, a late answer let in and dropped), ready for the next call. The
    // probes after a rate the port refuses are not made, so `done` may leap.
    std::function<void(const ScanProgress&)> progress = {};
};

// A servo that answered a scan: where it is, and what its memory says (-1 and false when the
// memory read failed after it answered).
struct FoundServo {
    ServoAddress address;
    std::int32_t version = -1;
    bool slave = false;
};

// What detection found: the servo's address, version, parameters and, unless it is a slave, its
// live values.
struct DetectedServoInfo {
    ServoAddress address;
    std::int32_t version = 0;
    ParameterSet parameters;
    bool slave = false;
    LiveValues live; // empty for a slave
};

// How a Bus opens its port, beyond the port and the rate.
struct BusOpenOptions {
    // The exchange's time-out from the start: 1 to 600000 ms, so that a program may let its user
    // wait longer than SetTimeout's 60000 ms. Throws std::invalid_argument outside that range.
    std::chrono::milliseconds timeout{1000};
    // Sets the port's rate before every call, also when it is unchanged, so that a line that hung
    // up is found by the setting itself (an ECommError out of Operations()); otherwise the rate
    // is set only when it changes.
    bool applyRateEachCall = false;
};

struct WriteOptions {
    bool verify = true; // read the memory back and compare what was written
};

class Bus {
public:
    // Opens `port` at `bitRate` (115200, 625000 or 1250000), with the servo line's settings (8 data
    // bits, even parity, two stop bits, no flow control). `port` is a device path
    // ("/dev/ttyUSB0", "/dev/serial/by-id/...", "\\.\COM3") or a name the port list shows ("COM3",
    // including names that VARNELLO_PORTS gives). Throws PortError when the port does not open,
    // and std::invalid_argument for a rate outside the three.
    explicit Bus(const std::string& port, std::int32_t bitRate = 115200);
    Bus(const std::string& port, std::int32_t bitRate, const BusOpenOptions& options);
    virtual ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // The port as given, and the device path it opened.
    const std::string& Port() const { return FPort; }
    const std::string& DevicePath() const { return FDevicePath; }
    // The rate the calls by ID use; SetBitRate changes it for the calls after it. Throws
    // std::invalid_argument for an unsupported rate.
    std::int32_t BitRate() const;
    void SetBitRate(std::int32_t bitRate);
    // How long each exchange waits for its answer (1000 ms at first).
    std::chrono::milliseconds Timeout() const;
    void SetTimeout(std::chrono::milliseconds timeout);
    bool IsOpen() const;
    // Closes the port; every later call fails with PortClosed. Closing twice is harmless. Any
    // thread may close the bus: a call waiting on the line (for an answer, or in the pause after
    // a write) ends at once and fails with PortClosed, a scan too, never with the servos it had
    // found so far; Close returns once that call has let go of the bus.
    void Close();
    // Asked on the calling thread while a call waits on the line: at least every `every`, and
    // each time a signal handler has interrupted the wait. When it returns true, the bus closes
    // there and then, as Close would, and the call fails with PortClosed: nothing the servo
    // still sends can be taken for the answer to a later call. For a program's own Ctrl+C (a
    // flag its signal handler sets); the Python module asks Python's signal handlers through
    // it. A bus over a link of its own (SimulatedBus) never waits on a line and never asks.
    void SetWaitCheck(std::function<bool()> check, std::chrono::milliseconds every);

    // The servo operations under the calls, for a program that needs what they give beyond a
    // Result: the address a search found, the image a read-back gave, the bytes an ID write's
    // reply held. They run without the calls' checks and raise what the line raises (ECommError
    // for a setting the port refuses). Not to be used while another thread calls the bus.
    ServoOperations& Operations() { return *FServo; }
    // Whether the port's line has hung up (an unplugged adapter); false for a bus over a link of
    // its own. It asks by a read, which fails at once on a hung-up line but waits for a byte or
    // the time-out on a live one: ask it after a failure, to tell a hang-up from a refusal.
    bool LineHungUp() const;
    // The rate the port was last set to, also one it refused; 0 for a bus over a link of its own.
    std::int32_t PortBitRate() const;

    // Every ID at every rate the options give (each once), by a stretch read (it changes
    // nothing). The bus keeps its rate. A rate the port refuses is skipped and the others are
    // scanned; the refusal is the result only when nothing was found at the others. So is a
    // rate at which, with the wait told by the echo, not even the echo of a probe comes back
    // (NoReply): the adapter's transmit line does not reach the servos. A line that hangs up
    // ends the scan as its failure.
    Result<std::vector<FoundServo>> Scan(const ScanOptions& options = {});
    // The same, with the failure of each rate that could not be scanned (refused, or no echo)
    // added to `refusedRates` (when not null) and the servos found at the other rates the
    // result.
    Result<std::vector<FoundServo>> Scan(const ScanOptions& options,
                                         std::vector<ResultStatus>* refusedRates);
    // The servo on the line: its rate (the ID read at each rate in turn) and ID, then its memory
    // and live values. Use it with one servo on the line. The bus takes the servo's rate. Its
    // answers are waited for as the echo tells (ScanOptions), so a rate where no servo answers
    // costs tens of milliseconds.
    Result<DetectedServoInfo> Detect();

    // The parameter memory, decoded, and as the raw 58-nibble image.
    Result<ParameterSet> ReadParameters(int id);
    Result<std::string> ReadImage(int id);
    // Writes `set` into a fresh read of the memory after the guard test (GuardTestFailed: nothing
    // written); the offset is left as the servo has it. With verify, the memory is read back and
    // compared (ReadBackDiffers). Gives the parameters the servo holds afterwards.
    Result<ParameterSet> WriteParameters(int id, const ParameterSet& set,
                                         const WriteOptions& options = {});

    // Moves the output to `position` (0 to 16383; 7500 is the centre). Gives the position the
    // output stood at when the command arrived, not where it goes.
    Result<std::int32_t> Move(int id, std::int32_t position);
    // Frees the output (it no longer holds a position) and gives where it stands.
    Result<std::int32_t> ReadPosition(int id);
    Result<std::int32_t> ReadVersion(int id);
    // Position, stretch and speed as the live commands report them.
    Result<LiveValues> ReadLive(int id);
    Result<void> WriteStretch(int id, std::int32_t stretch); // 1 to 127
    Result<void> WriteSpeed(int id, std::int32_t speed);     // 1 to 127

    // Every servo on the line takes `newId` (0 to 31): connect only the servo to change. Sent at
    // the bus's rate.
    Result<void> SetId(int newId);
    // Stores the code of `newBitRate` in the servo's memory; once it has answered the write, the
    // servo answers at the new rate only. The bus keeps its rate: SetBitRate to reach it again.
    Result<void> SetRate(int id, std::int32_t newBitRate);
    // The offset byte; setting and stepping keep it within 190 to 250 and give what was written.
    Result<std::int32_t> ReadOffset(int id);
    Result<std::int32_t> SetOffset(int id, std::int32_t offset);
    Result<std::int32_t> StepOffset(int id, int direction); // +1 or -1

protected:
    // For a bus over a link of its own (the simulated bus).
    Bus(std::string port, std::unique_ptr<ByteLink> link, std::int32_t bitRate);

private:
    ServoAddress At(int id) const { return {id, FBitRate}; }
    ResultStatus Failure(ServoStatus status, const ServoAddress& at) const;
    ResultStatus IdOutOfRange(int id) const;
    template <class T, class Call> Result<T> Run(int id, Call call);
    template <class T, class Operation>
    Result<T> Fetch(int id, Operation operation, const std::string& refusal = {});
    Result<void> Done(ServoStatus status, const ServoAddress& at) const;
    // What lets Close and the wait check end a call that waits on the host: the close signal and
    // the write's pause as a wait of the host.
    void WireCallEnding();
    void PauseOnHost(int ms);
    void EndWaitingCall();

    mutable std::recursive_mutex FMutex;
    std::string FPort;
    std::string FDevicePath;
    std::int32_t FBitRate;
    bool FClosed = false;
    std::unique_ptr<PollEventHost> FHost;
    std::shared_ptr<QuietPortDriver> FDriver;
    std::unique_ptr<TCommX> FComm;
    std::unique_ptr<ByteLink> FLink;
    PortLink* FPortLink = nullptr; // FLink, on a port
    std::unique_ptr<StatusSink> FStatus;
    std::unique_ptr<QlxProtocol> FProtocol;
    std::unique_ptr<ServoOperations> FServo;
    // Set by Close on any thread before it waits for the bus, so that the call holding it stops.
    std::atomic<bool> FClosing = false;
    std::function<bool()> FWaitCheck;
    EventHost::Wait* FPauseWait = nullptr; // the write's pause while it runs
    // Raised by Close on any thread; runs inside the holding call's wait. Last: it ends first.
    std::unique_ptr<EventHost::Signal> FCloseSignal;
};

} // namespace varnello
