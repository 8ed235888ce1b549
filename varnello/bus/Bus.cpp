#include "varnello/bus/Bus.h"

#include "varnello/bus/QuietPortDriver.h"
#include "varnello/platform/PollEventHost.h"
#include "varnello/platform/PortName.h"
#include "varnello/platform/ServoPortOpening.h"
#include "varnello/platform/SystemPortDriver.h"
#include "varnello/protocol/QlxProtocol.h"
#include "varnello/protocol/RateTable.h"
#include "varnello/serial/CommErrorEnglish.h"
#include "varnello/serial/CommX.h"
#include "varnello/serial/PortDriver.h"
#include "varnello/serial/ServoLine.h"

#include <algorithm>
#include <optional>

namespace varnello {

namespace {

// Gives the rate back so that a constructor can check it in its initializer list, before a port is
// opened or a link used.
std::int32_t CheckedRate(std::int32_t bitRate) {
    if (!RateRowFor(bitRate))
        throw std::invalid_argument("the bit rate is 115200, 625000 or 1250000, not " +
                                    std::to_string(bitRate));
    return bitRate;
}

std::int32_t CheckedTimeout(std::chrono::milliseconds timeout, std::int64_t most = 60000) {
    if (timeout.count() < 1 || timeout.count() > most)
        throw std::invalid_argument("the time-out is 1 to " + std::to_string(most) + " ms");
    return static_cast<std::int32_t>(timeout.count());
}

PortErrorKind KindOf(PortOpenError error) {
    switch (error) {
    case PortOpenError::NoSuchPort:
        return PortErrorKind::NoSuchPort;
    case PortOpenError::AccessDenied:
        return PortErrorKind::AccessDenied;
    case PortOpenError::Busy:
        return PortErrorKind::Busy;
    case PortOpenError::NotASerialPort:
        return PortErrorKind::NotASerialPort;
    case PortOpenError::Failed:
        return PortErrorKind::Failed;
    // None arrives here when OpenServoPort gave a cause although the open itself recorded no
    // error; that counts as Refused.
    case PortOpenError::None:
        break;
    }
    return PortErrorKind::Refused;
}

NamedPort ResolvedPort(const std::string& port) {
    // The system's calls end a name at its first NUL: "/dev/null\0x" would open /dev/null.
    if (port.find('\0') != std::string::npos)
        throw PortError(PortErrorKind::NoSuchPort,
                        "cannot open the port: its name holds a NUL byte, which no port name has",
                        "its name holds a NUL byte, which no port name has");
    std::string why;
    if (const auto named = ResolvePortName(port, PortRegister::FromSystem(), &why))
        return *named;
    const std::string cause = ComNumber(port) ? why : "a port name " + why;
    throw PortError(PortErrorKind::NoSuchPort, "cannot open " + port + ": " + cause, cause);
}

} // namespace

// The bus's line. The serial component sets the port up, purges and writes (with nothing queued
// the frame goes out on the calling thread); the reply is read here, on the calling thread, from
// the port's connection: a wait on the host first (a reply is never in yet when the frame has
// just gone), then what has come. The component's own read looks before it waits, which costs an
// exchange two calls to the driver that find nothing.
//
// The rate is set only when it changes, unless the options ask for it every call. The servo
// operations apply the rate before every call so that a port which refused a rate refuses it
// again; a refusal (an exception) forgets the rate here, so that still holds, while a bus that
// stays at one rate spares each call the setting's round trips to the driver (on a USB adapter,
// control transfers).
class PortLink final : public ByteLink {
public:
    PortLink(TCustomCommX& comm, const QuietPortDriver& driver, EventHost& host,
             bool applyRateEachCall)
        : FComm(comm), FDriver(driver), FHost(host), FApplyRateEachCall(applyRateEachCall) {}

    void PurgeReceive() override { FComm.PurgeReceive(); }
    void SendString(const std::string& bytes) override { FComm.SendString(bytes); }
    std::int32_t Read(char* buffer, std::int32_t count) override {
        return ReadUntil(buffer, count,
                         EventHost::Clock::now() +
                             std::chrono::milliseconds(FComm.TimeOutReceive()));
    }
    std::int32_t ReadUntil(char* buffer, std::int32_t count,
                           std::chrono::steady_clock::time_point deadline) override {
        const std::shared_ptr<PortConnection> port = FDriver.Opened();
        if (!port || !FComm.IsOpen() || buffer == nullptr)
            return -1;
        if (count <= 0)
            return 0;
        auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
        const std::unique_ptr<EventHost::Wait> wait = FHost.NewWait();
        std::int32_t got = 0;
        for (;;) {
            FWait = wait.get();
            wait->Run(port->ArrivalHandle(), deadline);
            FWait = nullptr;
            if (!FComm.IsOpen()) // closed in the wait (Close, or the wait check)
                return -1;
            const std::int32_t taken = port->ReadAvailable(bytes + got, count - got);
            if (taken < 0)
                return -1;
            got += taken;
            if (got == count || EventHost::Clock::now() >= deadline)
                return got;
        }
    }
    bool IsOpen() const override { return FComm.IsOpen(); }
    std::int32_t BitRate() const override { return FComm.BitRate(); }
    void SetBitRate(std::int32_t rate) override {
        if (!FApplyRateEachCall && FApplied == rate)
            return;
        FApplied.reset();
        FComm.SetBitRate(rate);
        FApplied = rate;
    }

    // Ends the read waiting on this thread; for what runs inside its wait and closes the port.
    void EndRead() {
        if (FWait)
            FWait->Quit();
    }

private:
    TCustomCommX& FComm;
    const QuietPortDriver& FDriver;
    EventHost& FHost;
    const bool FApplyRateEachCall;
    std::optional<std::int32_t> FApplied;
    EventHost::Wait* FWait = nullptr;
};

std::string DeviceText(const ServoAddress& at) {
    return "ID " + std::to_string(at.id) + " at " + std::to_string(at.bitRate) + " bit/s";
}

std::string NoEchoText(const std::string& port, std::int32_t bitRate) {
    return "nothing came back from " + port + " at " + std::to_string(bitRate) +
           " bit/s, not even the echo of the frame sent: the adapter's transmit line does not "
           "reach the servos' line";
}

// Keeps the order of kRateTable, which is also the order in which a scan with no rates of its own
// tries them.
std::vector<std::int32_t> SupportedRates() {
    std::vector<std::int32_t> rates;
    for (const RateRow& row : kRateTable)
        rates.push_back(row.operating);
    return rates;
}

Bus::Bus(const std::string& port, std::int32_t bitRate) : Bus(port, bitRate, BusOpenOptions{}) {}

Bus::Bus(const std::string& port, std::int32_t bitRate, const BusOpenOptions& options)
    : FPort(port), FBitRate(CheckedRate(bitRate)) {
    const std::int32_t timeout = CheckedTimeout(options.timeout, 600000);
    const NamedPort named = ResolvedPort(port);
    FDevicePath = named.path;
    FHost = std::make_unique<PollEventHost>();
    // The bus handles no line events: its receive worker need not wake for every reply.
    FDriver = std::make_shared<QuietPortDriver>(SystemPortDriver());
    FComm = std::make_unique<TCommX>(*FHost, FDriver);
    ConfigureServoLine(*FComm, FBitRate, timeout);
    if (const auto cause = OpenServoPort(*FComm, FDevicePath))
        throw PortError(KindOf(FComm->LastOpenFailure().Error),
                        "cannot open " + port + ": " + *cause, *cause);
    auto link = std::make_unique<PortLink>(*FComm, *FDriver, *FHost, options.applyRateEachCall);
    FPortLink = link.get();
    FLink = std::move(link);
    FStatus = std::make_unique<NoStatus>();
    FProtocol = std::make_unique<QlxProtocol>(*FLink, *FStatus);
    FProtocol->SetRecovery(true);
    FProtocol->SetYieldFirst(false);
    FServo = std::make_unique<ServoOperations>(*FProtocol);
    WireCallEnding();
}

Bus::Bus(std::string port, std::unique_ptr<ByteLink> link, std::int32_t bitRate)
    : FPort(std::move(port)), FDevicePath(FPort), FBitRate(CheckedRate(bitRate)),
      FLink(std::move(link)) {
    FLink->SetBitRate(FBitRate);
    FStatus = std::make_unique<NoStatus>();
    FProtocol = std::make_unique<QlxProtocol>(*FLink, *FStatus);
    FProtocol->SetRecovery(true);
    FProtocol->SetYieldFirst(false);
    FServo = std::make_unique<ServoOperations>(*FProtocol);
}

Bus::~Bus() {
    Close();
}

std::int32_t Bus::BitRate() const {
    std::lock_guard lock(FMutex);
    return FBitRate;
}

// Only stores the rate; the port itself changes when the next operation applies it. An unsupported
// rate throws before the assignment, so the old one stays.
void Bus::SetBitRate(std::int32_t bitRate) {
    std::lock_guard lock(FMutex);
    FBitRate = CheckedRate(bitRate);
}

std::chrono::milliseconds Bus::Timeout() const {
    std::lock_guard lock(FMutex);
    return std::chrono::milliseconds(FComm ? FComm->TimeOutReceive() : kServoReceiveTimeOut);
}

// The value is checked before waiting for the bus. Without an FComm it is then dropped, and
// Timeout goes on giving kServoReceiveTimeOut.
void Bus::SetTimeout(std::chrono::milliseconds timeout) {
    const std::int32_t ms = CheckedTimeout(timeout);
    std::lock_guard lock(FMutex);
    if (FComm)
        FComm->SetTimeOutReceive(ms);
}

bool Bus::LineHungUp() const {
    std::lock_guard lock(FMutex);
    return FComm && varnello::LineHungUp(*FComm);
}

std::int32_t Bus::PortBitRate() const {
    std::lock_guard lock(FMutex);
    return FComm ? FComm->BitRate() : 0;
}

bool Bus::IsOpen() const {
    std::lock_guard lock(FMutex);
    // FClosed is needed besides the link's own state: on a bus without FComm, Close leaves the
    // link as it is and only sets the flag.
    return FLink && FLink->IsOpen() && !FClosed;
}

void Bus::Close() {
    // First the word, then the bus: the call holding it wakes on the signal, closes the port on
    // its own thread (the serial component is used on one thread at a time) and lets go.
    FClosing = true;
    if (FCloseSignal)
        FCloseSignal->Raise();
    std::lock_guard lock(FMutex);
    FClosed = true;
    if (FComm)
        FComm->Close();
}

void Bus::SetWaitCheck(std::function<bool()> check, std::chrono::milliseconds every) {
    std::lock_guard lock(FMutex);
    FWaitCheck = std::move(check);
    if (!FHost)
        return;
    if (!FWaitCheck) {
        FHost->SetWaitCheck({}, {});
        return;
    }
    FHost->SetWaitCheck(
        [this] {
            if (!FClosing && FWaitCheck && std::function<bool()>(FWaitCheck)()) {
                FClosing = true;
                EndWaitingCall();
            }
        },
        every);
}

void Bus::WireCallEnding() {
    FCloseSignal = FHost->NewSignal([this] { EndWaitingCall(); });
    FProtocol->SetPause([this](int ms) { PauseOnHost(ms); });
}

// Runs on the thread that holds the bus, inside its wait: closing the port there ends a Read's
// wait (it returns -1, which the exchange reports as PortClosed), and the pause is quit.
void Bus::EndWaitingCall() {
    FClosed = true;
    FComm->Close();
    FPortLink->EndRead();
    if (FPauseWait)
        FPauseWait->Quit();
}

// The device stores what was written meanwhile; the pause is a wait of the host, not a sleep, so
// that Close and the wait check can end it. Once closed, nothing more reaches the servo, so the
// rest of the pause has nothing left to protect.
void Bus::PauseOnHost(int ms) {
    if (FClosing)
        return;
    const std::unique_ptr<EventHost::Wait> wait = FHost->NewWait();
    FPauseWait = wait.get();
    wait->Run(kNoWaitHandle, EventHost::Clock::now() + std::chrono::milliseconds(ms));
    FPauseWait = nullptr;
}

ResultStatus Bus::Failure(ServoStatus status, const ServoAddress& at) const {
    const ServoExchange exchange = FServo->LastExchange();
    const std::string during =
        exchange == ServoExchange::None ? "" : std::string(ServoExchangeText(exchange));
    std::string text;
    switch (status) {
    case ServoStatus::PortClosed:
        text = "the port " + FPort + " is closed";
        break;
    case ServoStatus::PortHungUp:
        text = "the line " + FPort + " hung up" + (during.empty() ? "" : " during " + during) +
               " (was the adapter unplugged?)";
        break;
    case ServoStatus::NoReply:
        text = DeviceText(at) + " did not answer" + (during.empty() ? "" : " " + during);
        break;
    case ServoStatus::BadReply:
        text = DeviceText(at) + " did not answer" + (during.empty() ? "" : " " + during) +
               " correctly (the reply was late or garbled, twice for a read)";
        break;
    case ServoStatus::GuardTestFailed:
        text = "the memory of " + DeviceText(at) +
               " fails the guard test, so nothing was written; check how the servos are "
               "connected";
        break;
    default:
        text = DeviceText(at) + ": " + std::string(ServoStatusText(status)) +
               (during.empty() ? "" : " (" + during + ")");
    }
    if (exchange == ServoExchange::MemoryWrite || exchange == ServoExchange::IdWrite ||
        exchange == ServoExchange::ReadBack)
        if (status != ServoStatus::ReadBackDiffers)
            text += "; the outcome of the write is unknown: read the servo to check";
    return ResultStatus(status, exchange, text);
}

// Runs one operation with the bus held. A closed bus, an ID out of range and a rate the port
// refuses come back as failures, like anything the servo does.
template <class T, class Call> Result<T> Bus::Run(int id, Call call) {
    std::lock_guard lock(FMutex);
    const ServoAddress at = At(id);
    if (FClosed || FClosing || !FLink->IsOpen())
        return ResultStatus(ServoStatus::PortClosed, ServoExchange::None,
                            "the port " + FPort + " is closed");
    if (id < qlx::kMinId || id > qlx::kMaxId)
        return ResultStatus(ServoStatus::OutOfRange, ServoExchange::None,
                            "the ID is 0 to 31, not " + std::to_string(id));
    try {
        return call(at);
    } catch (const ECommError& error) {
        if (FComm && varnello::LineHungUp(*FComm))
            return ResultStatus(ServoStatus::PortHungUp, ServoExchange::None,
                                "the line " + FPort + " hung up (was the adapter unplugged?)");
        return ResultStatus(ServoStatus::OutOfRange, ServoExchange::None,
                            "the port " + FPort + " refused the bit rate " +
                                std::to_string(at.bitRate) + " bit/s: " + CommErrorEnglish(error));
    }
}

// An operation that fills one value: the value, or why there is none. A non-empty `refusal` says
// why an argument cannot be sent; it counts after a closed bus and a wrong ID, as in Run.
template <class T, class Operation>
Result<T> Bus::Fetch(int id, Operation operation, const std::string& refusal) {
    return Run<T>(id, [&](const ServoAddress& at) -> Result<T> {
        if (!refusal.empty())
            return ResultStatus(ServoStatus::OutOfRange, ServoExchange::None, refusal);
        // Starts from a defined value; whatever a failing operation left in it is dropped.
        T value{};
        const ServoStatus status = operation(at, value);
        if (status != ServoStatus::Ok)
            return Failure(status, at);
        return value;
    });
}

// Call it with the status of the operation just finished, as Failure then looks up that
// operation's last exchange.
Result<void> Bus::Done(ServoStatus status, const ServoAddress& at) const {
    return status == ServoStatus::Ok ? Result<void>() : Result<void>(Failure(status, at));
}

namespace {
// Each value once, in the order first given: an ID listed twice is still one servo.
template <class T> std::vector<T> EachOnce(const std::vector<T>& values) {
    std::vector<T> once;
    for (const T& value : values)
        if (std::find(once.begin(), once.end(), value) == once.end())
            once.push_back(value);
    return once;
}
} // namespace

Result<std::vector<FoundServo>> Bus::Scan(const ScanOptions& options) {
    return Scan(options, nullptr);
}

Result<std::vector<FoundServo>> Bus::Scan(const ScanOptions& options,
                                          std::vector<ResultStatus>* refusedRates) {
    std::vector<int> ids = EachOnce(options.ids);
    if (ids.empty())
        for (int id = qlx::kMinId; id <= qlx::kMaxId; ++id)
            ids.push_back(id);
    std::vector<std::int32_t> rates =
        EachOnce(options.rates.empty() ? SupportedRates() : options.rates);
    for (const std::int32_t rate : rates)
        CheckedRate(rate);
    for (const int id : ids)
        if (id < qlx::kMinId || id > qlx::kMaxId)
            return ResultStatus(ServoStatus::OutOfRange, ServoExchange::None,
                                "the ID is 0 to 31, not " + std::to_string(id));
    // Without a time-out of its own, each probe's echo tells how long its answer is waited for.
    const bool fixedWait = options.timeout.has_value();
    const std::int32_t timeout = fixedWait ? CheckedTimeout(*options.timeout) : 0;
    std::lock_guard lock(FMutex);
    // The bus's own time-out comes back however the scan ends (a progress hook may throw), after
    // the line has settled at the probes' wait.
    struct TimeOutBack {
        TCommX* comm;
        std::int32_t before;
        ~TimeOutBack() {
            try {
                if (comm && comm->IsOpen())
                    comm->SetTimeOutReceive(before);
            } catch (const ECommError&) {
                // A port that refuses its own time-out has failed the scan already.
            }
        }
    } timeOutBack{FComm.get(), FComm ? FComm->TimeOutReceive() : 0};
    if (FComm && FComm->IsOpen() && fixedWait)
        FComm->SetTimeOutReceive(timeout);
    const auto reportProbe = [&](std::int32_t rate, int id) {
        if (!options.progress)
            return;
        const auto place = [](const auto& values, auto value) {
            return static_cast<std::size_t>(std::find(values.begin(), values.end(), value) -
                                            values.begin());
        };
        options.progress({FPort, rate, id, place(rates, rate) * ids.size() + place(ids, id),
                          rates.size() * ids.size()});
    };
    std::vector<FoundServo> found;
    std::vector<ResultStatus> refused;
    ResultStatus failure;
    {
        // A probe's late answer is let in and dropped when this ends, at the probes' own wait,
        // rather than by the next call at the bus's time-out.
        const ScopedAnswerWait wait(*FProtocol,
                                    fixedWait ? AnswerWait::TimeOut : AnswerWait::ToldByEcho);
        for (const std::int32_t rate : rates) {
            for (const int id : ids) {
                reportProbe(rate, id);
                const ServoAddress at{id, rate};
                const Result<void> probe = Run<void>(id, [&](const ServoAddress&) -> Result<void> {
                    try {
                        return Done(FServo->Probe(at), at);
                    } catch (const ECommError& error) {
                        if (FComm && varnello::LineHungUp(*FComm))
                            throw;
                        // Named here, at the rate of the probe, not the bus's own.
                        return ResultStatus(ServoStatus::OutOfRange, ServoExchange::None,
                                            "the port " + FPort + " refused the bit rate " +
                                                std::to_string(rate) + " bit/s (" +
                                                CommErrorEnglish(error) + ")");
                    }
                });
                // The line is gone: no later probe can be answered.
                if (probe.Status() == ServoStatus::PortHungUp ||
                    probe.Status() == ServoStatus::PortClosed) {
                    failure = probe;
                    break;
                }
                // The port refuses this rate: the other rates may still be set.
                if (probe.Status() == ServoStatus::OutOfRange) {
                    refused.push_back(probe);
                    break;
                }
                // Not even the echo within the bus's time-out: nothing at this rate can answer.
                if (probe.Status() == ServoStatus::NoReply && !fixedWait &&
                    FProtocol->LastReceived() == 0) {
                    refused.push_back(ResultStatus(ServoStatus::NoReply, probe.Exchange(),
                                                   NoEchoText(FPort, rate)));
                    break;
                }
                if (!probe)
                    continue;
                FoundServo servo{at, -1, false};
                std::string image;
                if (FServo->ReadParameters(at, image) == ServoStatus::Ok) {
                    ParameterSet set;
                    ImageToControls(image, set);
                    servo.version = ImageByte(image, image_pos::kVersion);
                    servo.slave = set.slave;
                }
                found.push_back(servo);
            }
            if (!failure.Ok())
                break;
        }
    }
    if (!failure.Ok())
        return failure;
    if (refusedRates)
        refusedRates->insert(refusedRates->end(), refused.begin(), refused.end());
    else if (!refused.empty() && found.empty())
        return refused.front();
    return found;
}

Result<DetectedServoInfo> Bus::Detect() {
    std::lock_guard lock(FMutex);
    return Run<DetectedServoInfo>(0, [&](const ServoAddress& at) -> Result<DetectedServoInfo> {
        DetectedServo detected;
        const ScopedAnswerWait wait(*FProtocol, AnswerWait::ToldByEcho);
        const ServoStatus status = FServo->Detect(at.bitRate, detected);
        if (detected.address)
            FBitRate = detected.address->bitRate;
        if (status != ServoStatus::Ok) {
            if (!detected.address)
                return ResultStatus(status, FServo->LastExchange(),
                                    "no servo answered the ID read at 115200, 625000 or "
                                    "1250000 bit/s");
            return Failure(status, *detected.address);
        }
        return DetectedServoInfo{*detected.address, detected.version, detected.parameters,
                                 detected.slave, detected.live};
    });
}

Result<std::string> Bus::ReadImage(int id) {
    return Fetch<std::string>(id, [&](const ServoAddress& at, std::string& image) {
        return FServo->ReadParameters(at, image);
    });
}

Result<ParameterSet> Bus::ReadParameters(int id) {
    Result<std::string> image = ReadImage(id);
    // The cast keeps only the status part, which can become a failed result of another value type.
    if (!image)
        return static_cast<const ResultStatus&>(image);
    ParameterSet set;
    ImageToControls(*image, set);
    return set;
}

Result<ParameterSet> Bus::WriteParameters(int id, const ParameterSet& set,
                                          const WriteOptions& options) {
    const Result<std::string> after =
        Fetch<std::string>(id, [&](const ServoAddress& at, std::string& image) {
            // One operation covers the whole write, so the bus is held throughout and no other
            // thread's call can slip in. It also fills `image`, from which the result is decoded,
            // so the caller gets that and not a copy of `set`.
            return FServo->Program(at, set, options.verify, &image);
        });
    if (!after)
        return static_cast<const ResultStatus&>(after);
    ParameterSet held;
    ImageToControls(*after, held);
    return held;
}

Result<std::int32_t> Bus::Move(int id, std::int32_t position) {
    // Checked here but reported by Fetch after the bus and the ID: 16384 on an open bus with a
    // valid ID gives OutOfRange and nothing is sent.
    const bool inRange = position >= 0 && position <= 16383;
    return Fetch<std::int32_t>(
        id,
        [&](const ServoAddress& at, std::int32_t& reported) {
            return FServo->Move(at, position, reported);
        },
        inRange ? "" : "the position is 0 to 16383, not " + std::to_string(position));
}

Result<std::int32_t> Bus::ReadPosition(int id) {
    return Fetch<std::int32_t>(id, [&](const ServoAddress& at, std::int32_t& position) {
        return FServo->ReadPosition(at, position);
    });
}

Result<std::int32_t> Bus::ReadVersion(int id) {
    return Fetch<std::int32_t>(id, [&](const ServoAddress& at, std::int32_t& version) {
        return FServo->ReadVersion(at, version);
    });
}

Result<LiveValues> Bus::ReadLive(int id) {
    return Fetch<LiveValues>(
        id, [&](const ServoAddress& at, LiveValues& live) { return FServo->ReadLive(at, live); });
}

namespace {
// The limits are written into the text, so they must be changed together with ranges::kStretch and
// ranges::kSpeed.
ResultStatus LiveValueOutOfRange(const char* what, std::int32_t value) {
    return ResultStatus(ServoStatus::OutOfRange, ServoExchange::None,
                        std::string("the ") + what + " is 1 to 127, not " + std::to_string(value));
}
} // namespace

Result<void> Bus::WriteStretch(int id, std::int32_t stretch) {
    return Run<void>(id, [&](const ServoAddress& at) -> Result<void> {
        // A value that clamping would alter is out of range and is refused, not adjusted: 128
        // would become 127, so it is not sent.
        if (stretch != ranges::kStretch.Clamp(stretch))
            return LiveValueOutOfRange("stretch", stretch);
        const ServoStatus status = FServo->WriteStretch(at, stretch);
        return Done(status, at);
    });
}

Result<void> Bus::WriteSpeed(int id, std::int32_t speed) {
    return Run<void>(id, [&](const ServoAddress& at) -> Result<void> {
        if (speed != ranges::kSpeed.Clamp(speed))
            return LiveValueOutOfRange("speed", speed);
        const ServoStatus status = FServo->WriteSpeed(at, speed);
        return Done(status, at);
    });
}

Result<void> Bus::SetId(int newId) {
    // The new ID goes through Run as if it were the target, so the usual 0 to 31 check covers it
    // and the address holds the ID to be written.
    return Run<void>(newId, [&](const ServoAddress& at) -> Result<void> {
        std::string reply;
        const ServoStatus status = FServo->WriteId(at, &reply);
        // Worded separately because a wrong answer leaves open whether the ID was taken; the
        // caller should not assume either the old or the new one.
        if (status == ServoStatus::WrongAnswer)
            return ResultStatus(status, ServoExchange::IdWrite,
                                "the ID write was answered wrongly: the ID " +
                                    std::to_string(newId) + " may not have been taken");
        return Done(status, at);
    });
}

Result<void> Bus::SetRate(int id, std::int32_t newBitRate) {
    // Throws before the bus is taken. The rate in `at` is the one the servo is reached at now, and
    // `newBitRate` is only what gets stored.
    CheckedRate(newBitRate);
    return Run<void>(id, [&](const ServoAddress& at) -> Result<void> {
        const ServoStatus status = FServo->WriteRate(at, newBitRate);
        return Done(status, at);
    });
}

Result<std::int32_t> Bus::ReadOffset(int id) {
    return Fetch<std::int32_t>(id, [&](const ServoAddress& at, std::int32_t& offset) {
        return FServo->ReadOffset(at, offset);
    });
}

Result<std::int32_t> Bus::SetOffset(int id, std::int32_t offset) {
    // The same clamp test as for the live values: 251 would become 250, so it is refused and
    // nothing is written.
    const bool inRange = offset == offsets::kRange.Clamp(offset);
    return Fetch<std::int32_t>(
        id,
        [&](const ServoAddress& at, std::int32_t& written) {
            return FServo->SetOffset(at, offset, written);
        },
        inRange ? "" : "the offset is 190 to 250, not " + std::to_string(offset));
}

Result<std::int32_t> Bus::StepOffset(int id, int direction) {
    // A wrong direction throws instead of giving a failed result, even on a closed bus, since it
    // is tested before Run.
    if (direction != 1 && direction != -1)
        throw std::invalid_argument("the offset steps by +1 or -1");
    return Fetch<std::int32_t>(id, [&](const ServoAddress& at, std::int32_t& written) {
        std::optional<std::int32_t> stepped;
        const ServoStatus status = FServo->StepOffset(at, std::nullopt, direction, stepped);
        // An operation that fails may leave `stepped` empty. The 0 fills the gap, and Fetch
        // discards it when the status is not Ok.
        written = stepped.value_or(0);
        return status;
    });
}

} // namespace varnello
