// The simulated servo's port: the connection that carries bytes to and from the servo, and the
// driver that opens it.
#include "varnello/simulated/SimulatedPortDriver.h"

#include "varnello/platform/WakeEvent.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace varnello {

class SimulatedPortConnection;

namespace detail {
// One lock for the line: the UI thread, the transmit worker and the receive worker all reach it
// through the connection, and the driver's owner through WithLine.
struct SimulatedBench {
    std::mutex mutex;
    std::shared_ptr<SimulatedLine> line;
    SimulatedPortConnection* open = nullptr; // the connection open now, if any
    std::uint32_t opened = 0;                // connections made so far; they number the handles
};
} // namespace detail

namespace {

using Clock = SimulatedServo::Clock;
using detail::SimulatedBench;

// A port that has just opened, before the component sets it: 9600 bit/s, 8N1, DTR and RTS on.
TDcb FreshDcb() {
    using namespace dcb_flags;
    TDcb dcb;
    dcb.BaudRate = 9600;
    dcb.Flags =
        kBinary | (kControlEnable << kDtrControlShift) | (kControlEnable << kRtsControlShift);
    dcb.ByteSize = 8;
    dcb.Parity = kNoParity;
    dcb.StopBits = kOneStopBit;
    return dcb;
}

bool IsEscapeCode(std::uint32_t code) {
    return code == kSetRts || code == kClrRts || code == kSetDtr || code == kClrDtr ||
           code == kSetBreak || code == kClrBreak;
}

std::int32_t LineRateOf(const TDcb& dcb) {
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(dcb.BaudRate, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

class SimulatedPortConnection final : public PortConnection {
public:
    SimulatedPortConnection(std::shared_ptr<SimulatedBench> bench, std::uint32_t handle)
        : bench_(std::move(bench)), handle_(handle), dcb_(FreshDcb()) {}
    ~SimulatedPortConnection() override { Close(); }

    std::uint32_t Handle() const override { return handle_; }

    bool SetupComm(std::uint32_t /*inQueue*/, std::uint32_t /*outQueue*/) override {
        // The input queue takes what comes and nothing waits to be sent: there is nothing to size.
        const std::lock_guard lock(bench_->mutex);
        return !closed_;
    }

    bool Purge(std::uint32_t flags) override {
        // Writes never wait, so there is nothing to abort, and nothing is left to send.
        const std::lock_guard lock(bench_->mutex);
        if (closed_)
            return false;
        if (flags & kPurgeRxClear) {
            Update(Clock::now());
            bench_->line->PurgeAdapter();
            input_.clear();
            ShowArrival();
        }
        return true;
    }

    bool GetCommState(TDcb& dcb) override {
        const std::lock_guard lock(bench_->mutex);
        if (closed_)
            return false;
        const std::uint32_t length = dcb.DCBlength;
        dcb = dcb_;
        dcb.DCBlength = length;
        return true;
    }

    bool SetCommState(const TDcb& dcb) override {
        const std::lock_guard lock(bench_->mutex);
        if (closed_ || dcb.BaudRate == 0) // a rate of 0 would hang the line up
            return false;
        dcb_ = dcb;
        return true;
    }

    bool GetCommTimeouts(TCommTimeouts& timeouts) override {
        const std::lock_guard lock(bench_->mutex);
        if (closed_)
            return false;
        timeouts = timeouts_;
        return true;
    }

    bool SetCommTimeouts(const TCommTimeouts& timeouts) override {
        // Reads never wait and writes never block, so the time-outs are only kept.
        const std::lock_guard lock(bench_->mutex);
        if (closed_)
            return false;
        timeouts_ = timeouts;
        return true;
    }

    bool SetCommMask(std::uint32_t mask) override {
        const std::lock_guard lock(bench_->mutex);
        if (closed_)
            return false;
        mask_ = mask;
        return true;
    }

    bool EscapeCommFunction(std::uint32_t code) override {
        // The servo has no use for the modem lines or a break; the line only takes the codes.
        const std::lock_guard lock(bench_->mutex);
        return !closed_ && IsEscapeCode(code);
    }

    bool ClearCommError(std::uint32_t& errors, TCommStatus& status) override {
        const std::lock_guard lock(bench_->mutex);
        if (closed_)
            return false;
        Update(Clock::now());
        errors = 0; // no line errors are reported; a garbling adapter only changes the bytes
        status.cbInQue = static_cast<std::uint32_t>(input_.size());
        status.cbOutQue = 0;
        return true;
    }

    WriteOutcome Write(const std::uint8_t* data, std::uint32_t count,
                       std::uint32_t& written) override {
        const std::lock_guard lock(bench_->mutex);
        written = 0;
        if (!Send(data, count))
            return WriteOutcome::Failed;
        written = count;
        return WriteOutcome::Completed;
    }

    std::uint32_t WriteNow(const std::uint8_t* data, std::uint32_t count) override {
        const std::lock_guard lock(bench_->mutex);
        return Send(data, count) ? count : 0;
    }

    std::int32_t ReadAvailable(std::uint8_t* buffer, std::int32_t count) override {
        const std::lock_guard lock(bench_->mutex);
        if (closed_)
            return -1;
        Update(Clock::now());
        if (input_.empty())
            return hungUp_ ? -1 : 0;
        const auto taken =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), input_.size());
        std::copy_n(input_.data(), taken, buffer);
        input_.erase(0, taken);
        ShowArrival();
        return static_cast<std::int32_t>(taken);
    }

    WaitHandle ArrivalHandle() const override {
        const std::lock_guard lock(bench_->mutex);
        return closed_ ? kNoWaitHandle : arrival_.Handle();
    }

    EventWaitOutcome WaitCommEvent(std::uint32_t& mask) override {
        mask = 0;
        std::unique_lock lock(bench_->mutex);
        for (;;) {
            if (closed_)
                return EventWaitOutcome::Failed;
            Update(Clock::now());
            if (hungUp_)
                return EventWaitOutcome::Failed;
            if (std::exchange(wake_, false))
                return EventWaitOutcome::Woken;
            if (std::exchange(received_, false) && (mask_ & kEvRxChar) != 0) {
                mask = kEvRxChar;
                return EventWaitOutcome::Event;
            }
            // A delayed answer is brought in by this wait when it falls due, so that it arrives
            // on time while the UI thread sleeps on the arrival handle.
            if (const auto due = bench_->line->NextDue())
                changed_.wait_until(lock, *due);
            else
                changed_.wait(lock);
        }
    }

    void WaitForWake() override {
        std::unique_lock lock(bench_->mutex);
        changed_.wait(lock, [this] { return wake_ || closed_; });
        wake_ = false;
    }

    void WakeEventWait() override {
        const std::lock_guard lock(bench_->mutex);
        wake_ = true;
        changed_.notify_all();
    }

    void Close() override {
        const std::lock_guard lock(bench_->mutex);
        if (closed_)
            return;
        closed_ = true;
        input_.clear();
        ShowArrival();
        if (bench_->open == this)
            bench_->open = nullptr;
        changed_.notify_all();
    }

    // The rest runs with the bench's lock held.

    // Takes in what the line has handed on by `now`, and hangs the line up once a servo's hang-up
    // is due and the last byte is out (as varnello-sim hangs up its pseudo-terminal).
    void Update(Clock::time_point now) {
        if (closed_)
            return;
        SimulatedLine& line = *bench_->line;
        Arrive(line.Take(now));
        if (!hungUp_ && line.HangUpDue() && !line.NextDue()) {
            hungUp_ = true;
            ShowArrival();
            changed_.notify_all();
        }
    }

    // Lets the event wait look again (the servo may have changed under WithServo).
    void Nudge() { changed_.notify_all(); }

private:
    bool Live() const { return !closed_ && !hungUp_; }

    bool Send(const std::uint8_t* data, std::uint32_t count) {
        if (!Live())
            return false;
        SimulatedLine& line = *bench_->line;
        const auto now = Clock::now();
        const auto dueBefore = line.NextDue();
        line.Send(std::string(reinterpret_cast<const char*>(data), count), LineRateOf(dcb_), now);
        Update(now);
        if (line.NextDue() != dueBefore) // the event wait must wake for what is on its way
            changed_.notify_all();
        return true;
    }

    void Arrive(const std::string& bytes) {
        if (bytes.empty())
            return;
        input_ += bytes;
        received_ = true;
        ShowArrival();
        changed_.notify_all();
    }

    // The arrival handle is raised exactly while input or a hang-up is pending.
    void ShowArrival() {
        const bool wanted = !closed_ && (hungUp_ || !input_.empty());
        if (wanted == arrivalRaised_)
            return;
        if (wanted)
            arrival_.Raise();
        else
            arrival_.Clear();
        arrivalRaised_ = wanted;
    }

    const std::shared_ptr<SimulatedBench> bench_;
    const std::uint32_t handle_;
    std::condition_variable changed_;
    WakeEvent arrival_;
    // Everything below is guarded by the bench's lock.
    bool arrivalRaised_ = false;
    std::string input_; // the echo and the answers, not yet read
    TDcb dcb_;
    TCommTimeouts timeouts_;
    std::uint32_t mask_ = 0;
    bool received_ = false; // input arrived since the last event wait saw it
    bool wake_ = false;
    bool hungUp_ = false;
    bool closed_ = false;
};

SimulatedPortDriver::SimulatedPortDriver(int id, std::int32_t rate, bool slave)
    : SimulatedPortDriver(std::make_shared<SimulatedServo>(id, rate, Clock::now())) {
    FirstServo(*bench_->line).SetSlave(slave);
}

SimulatedPortDriver::SimulatedPortDriver(std::shared_ptr<SimulatedServo> servo)
    : SimulatedPortDriver(servo ? std::make_shared<SimulatedLine>(std::move(servo)) : nullptr) {}

SimulatedPortDriver::SimulatedPortDriver(std::shared_ptr<SimulatedLine> line)
    : bench_(std::make_shared<SimulatedBench>()) {
    if (!line)
        throw std::invalid_argument("a simulated port needs a servo on a line");
    bench_->line = std::move(line);
}

// An open connection keeps the bench alive, so it may outlive the driver.
SimulatedPortDriver::~SimulatedPortDriver() = default;

std::shared_ptr<PortConnection> SimulatedPortDriver::Open(const std::string& path,
                                                          PortOpenFailure& failure) {
    failure = {};
    const std::lock_guard lock(bench_->mutex);
    SimulatedLine& line = *bench_->line;
    if (path != kSimulatedPortPath || line.HangUpDue()) { // a hung-up adapter is unplugged
        failure.Error = PortOpenError::NoSuchPort;
        return nullptr;
    }
    if (bench_->open != nullptr) {
        failure.Error = PortOpenError::Busy;
        return nullptr;
    }
    line.Take(Clock::now()); // what arrived while the port was closed is lost
    line.PurgeAdapter();
    auto connection = std::make_shared<SimulatedPortConnection>(bench_, ++bench_->opened);
    bench_->open = connection.get();
    return connection;
}

ServoFaults SimulatedPortDriver::Faults() const {
    const std::lock_guard lock(bench_->mutex);
    const auto plugs = bench_->line->Plugs();
    return plugs.empty() ? ServoFaults{} : bench_->line->Servo(plugs.front())->Faults();
}

void SimulatedPortDriver::SetFaults(const ServoFaults& faults) {
    Visit([&faults](SimulatedLine& line) {
        if (const auto plugs = line.Plugs(); !plugs.empty())
            line.Servo(plugs.front())->SetFaults(faults);
    });
}

SimulatedServo& SimulatedPortDriver::FirstServo(SimulatedLine& line) {
    const auto plugs = line.Plugs();
    if (plugs.empty())
        throw std::logic_error("the simulated line has no servo");
    return *line.Servo(plugs.front());
}

void SimulatedPortDriver::Visit(const std::function<void(SimulatedLine&)>& use) {
    const std::lock_guard lock(bench_->mutex);
    use(*bench_->line);
    if (SimulatedPortConnection* open = bench_->open) {
        open->Update(Clock::now());
        open->Nudge();
    }
}

} // namespace varnello
