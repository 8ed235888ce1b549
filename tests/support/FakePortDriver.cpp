// The recording fake driver.
#include "tests/support/FakePortDriver.h"

#include <algorithm>
#include <utility>

namespace {
// The call's time stamp comes from the default initialiser of At, so it marks when this record is
// built, before Refuse runs and before any lock is waited for.
FakeCall Call(std::string name, std::uint32_t a = 0, std::uint32_t b = 0) {
    FakeCall call;
    call.Name = std::move(name);
    call.A = a;
    call.B = b;
    return call;
}

FakeCall WithDcb(const TDcb& dcb) {
    FakeCall call = Call("SetCommState");
    call.Dcb = dcb;
    return call;
}

FakeCall WithTimeouts(const TCommTimeouts& timeouts) {
    FakeCall call = Call("SetCommTimeouts");
    call.Timeouts = timeouts;
    return call;
}
} // namespace

// The attempt is recorded before its outcome is decided, so failed opens show up in Calls() too. A
// path in Missing reports NoSuchPort even if Refuse also rejects the call; a refusal alone reports
// Failed.
std::shared_ptr<PortConnection> FakePortDriver::Open(const std::string& path,
                                                     PortOpenFailure& failure) {
    FakeCall call = Call("Open");
    call.Path = path;
    const bool missing = std::find(Missing.begin(), Missing.end(), path) != Missing.end();
    if (!Record(call) || missing) {
        failure = {missing ? PortOpenError::NoSuchPort : PortOpenError::Failed, 0};
        return nullptr;
    }
    std::lock_guard lock(FLock);
    // Handles count up from 100, one for each successful open. FLast keeps the port alive for the
    // test after the component lets go of it, and the port holds a plain reference back, so the
    // driver must outlive every use of the port.
    FLast = std::make_shared<FakePort>(*this, FNextHandle++);
    return FLast;
}

bool FakePortDriver::Record(FakeCall call) {
    // The filter runs before FLock is taken, so it may itself call Calls() or Port() without
    // deadlocking. A refused call is still added to the list.
    const bool refused = Refuse(call);
    std::lock_guard lock(FLock);
    FCalls.push_back(std::move(call));
    return !refused;
}

std::vector<FakeCall> FakePortDriver::Calls() const {
    std::lock_guard lock(FLock);
    return FCalls;
}

std::vector<FakeCall> FakePortDriver::Calls(const std::string& name) const {
    std::vector<FakeCall> calls;
    for (const FakeCall& call : Calls())
        if (call.Name == name)
            calls.push_back(call);
    return calls;
}

std::vector<std::string> FakePortDriver::Names() const {
    std::vector<std::string> names;
    // Works on a copy, so the lock is not held during the loop. WakeEventWait and ClearCommError
    // stay in the list.
    for (const FakeCall& call : Calls())
        if (call.Name != "WaitCommEvent" && call.Name != "ReadAvailable" &&
            call.Name != "WaitForWake")
            names.push_back(call.Name);
    return names;
}

void FakePortDriver::ClearCalls() {
    std::lock_guard lock(FLock);
    FCalls.clear();
}

std::shared_ptr<FakePort> FakePortDriver::Port() const {
    std::lock_guard lock(FLock);
    return FLast;
}

FakePort::FakePort(FakePortDriver& driver, std::uint32_t handle)
    : FDriver(driver), FHandle(handle) {
    // What a port reports before the component touches it: distinct from every value the
    // component sets, so that each application shows which settings it already carries.
    FDcb.BaudRate = 9600;
    FDcb.Flags = dcb_flags::kBinary;
    FDcb.ByteSize = 7;
    FDcb.Parity = kOddParity;
    FDcb.StopBits = kOne5StopBits;
    FDcb.XonChar = 0x21;
    FDcb.XoffChar = 0x23;
    FDcb.EofChar = 0x1A;
}

FakePort::~FakePort() = default;

// Keeps the arrival handle raised as long as there is something to find: unread input or a
// hang-up. After two bytes arrive, reading one leaves it raised and reading the second clears it.
// A hang-up holds it raised even with no input, until Close. FArrivalSet limits Raise and Clear to
// real changes.
void FakePort::UpdateArrival() {
    const bool wanted = !FClosed && (FHungUp || !FInput.empty());
    if (wanted == FArrivalSet)
        return;
    if (wanted)
        FArrival.Raise();
    else
        FArrival.Clear();
    FArrivalSet = wanted;
}

void FakePort::Arrive(const std::string& bytes, bool reportEvent) {
    {
        std::lock_guard lock(FLock);
        FInput += bytes;
        // One event is queued per call, however many bytes it brings. Without it the bytes can
        // still be read and still raise the arrival handle.
        if (reportEvent)
            FEvents.push_back(kEvRxChar);
        UpdateArrival();
    }
    FChanged.notify_all();
}

void FakePort::LineEvent(std::uint32_t mask, std::uint32_t errors) {
    {
        std::lock_guard lock(FLock);
        // Errors accumulate until ClearCommError takes them. The mask is queued unfiltered, since
        // FMask is applied only on delivery.
        FErrors |= errors;
        FEvents.push_back(mask);
    }
    FChanged.notify_all();
}

void FakePort::HangUp() {
    {
        std::lock_guard lock(FLock);
        FHungUp = true;
        UpdateArrival();
    }
    FChanged.notify_all();
}

void FakePort::HoldWrites(bool hold) {
    {
        std::lock_guard lock(FLock);
        FHold = hold;
    }
    FChanged.notify_all();
}

void FakePort::TakeAtOnce(std::uint32_t bytes) {
    std::lock_guard lock(FLock);
    FTakeAtOnce = bytes;
}

void FakePort::FailNextWrite(WriteOutcome outcome, std::uint32_t written, std::uint32_t errors) {
    std::lock_guard lock(FLock);
    // Scripts queue up and each Write uses one, in order; WriteNow does not touch them.
    FScripted.push_back({outcome, written, errors});
}

std::string FakePort::Written() const {
    std::lock_guard lock(FLock);
    return FWritten;
}

bool FakePort::WriteInProgress() const {
    std::lock_guard lock(FLock);
    return FWriting;
}

bool FakePort::IsClosed() const {
    std::lock_guard lock(FLock);
    return FClosed;
}

bool FakePort::SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) {
    // Record comes first so that a call on a closed port is logged before it fails.
    return FDriver.Record(Call("SetupComm", inQueue, outQueue)) && !IsClosed();
}

// The purge takes effect even when Refuse makes it return false. Flags other than the two tested
// here are only recorded, and queued events and line errors are left alone.
bool FakePort::Purge(std::uint32_t flags) {
    const bool ok = FDriver.Record(Call("Purge", flags));
    {
        std::lock_guard lock(FLock);
        if (flags & kPurgeTxAbort)
            ++FAbortGeneration;
        if (flags & kPurgeRxClear) {
            FInput.clear();
            UpdateArrival();
        }
    }
    FChanged.notify_all();
    return ok;
}

bool FakePort::GetCommState(TDcb& dcb) {
    const bool ok = FDriver.Record(Call("GetCommState"));
    std::lock_guard lock(FLock);
    // The caller's DCBlength survives the copy; all other fields come from the stored block.
    const std::uint32_t length = dcb.DCBlength;
    dcb = FDcb;
    dcb.DCBlength = length;
    return ok;
}

bool FakePort::SetCommState(const TDcb& dcb) {
    // A refused block leaves the stored settings as they were, so a later GetCommState still
    // returns the previous ones.
    if (!FDriver.Record(WithDcb(dcb)))
        return false;
    std::lock_guard lock(FLock);
    FDcb = dcb;
    return !FClosed;
}

bool FakePort::GetCommTimeouts(TCommTimeouts& timeouts) {
    const bool ok = FDriver.Record(Call("GetCommTimeouts"));
    std::lock_guard lock(FLock);
    timeouts = FTimeouts;
    return ok;
}

bool FakePort::SetCommTimeouts(const TCommTimeouts& timeouts) {
    if (!FDriver.Record(WithTimeouts(timeouts)))
        return false;
    std::lock_guard lock(FLock);
    FTimeouts = timeouts;
    return !FClosed;
}

bool FakePort::SetCommMask(std::uint32_t mask) {
    const bool ok = FDriver.Record(Call("SetCommMask", mask));
    {
        std::lock_guard lock(FLock);
        // The new mask also applies to events already queued, because WaitCommEvent filters them
        // as it takes them out.
        FMask = mask;
    }
    FChanged.notify_all();
    return ok;
}

bool FakePort::EscapeCommFunction(std::uint32_t code) {
    return FDriver.Record(Call("EscapeCommFunction", code)) && !IsClosed();
}

bool FakePort::ClearCommError(std::uint32_t& errors, TCommStatus& status) {
    FDriver.Record(Call("ClearCommError"));
    std::lock_guard lock(FLock);
    // Reading the errors clears them, so a second call reports 0 unless more came in between.
    errors = std::exchange(FErrors, 0);
    status.cbInQue = static_cast<std::uint32_t>(FInput.size());
    status.cbOutQue = 0;
    return !FClosed;
}

WriteOutcome FakePort::Write(const std::uint8_t* data, std::uint32_t count,
                             std::uint32_t& written) {
    FDriver.Record(Call("Write", count));
    std::unique_lock lock(FLock);
    written = 0;
    if (FClosed || FHungUp)
        return WriteOutcome::Failed;
    // Scripted outcomes come before the hold, so they end a write at once even while writes are
    // held. The written count is capped at the block size: a script of 10 bytes for a block of 4
    // reports 4.
    if (!FScripted.empty()) {
        const ScriptedWrite script = FScripted.front();
        FScripted.pop_front();
        written = std::min(script.Written, count);
        FWritten.append(reinterpret_cast<const char*>(data), written);
        FErrors |= script.Errors;
        return script.Outcome;
    }
    FWriting = true;
    // A counter rather than a flag lets a purge end only writes already under way. If it is 2 here
    // and a purge makes it 3, this write ends as FailedAfterStart with nothing written; the next
    // one starts from 3 and is unaffected.
    const std::uint64_t generation = FAbortGeneration;
    FChanged.wait(lock, [&] { return !FHold || FClosed || FAbortGeneration != generation; });
    FWriting = false;
    if (FClosed)
        return WriteOutcome::Failed;
    if (FAbortGeneration != generation)
        return WriteOutcome::FailedAfterStart;
    FWritten.append(reinterpret_cast<const char*>(data), count);
    written = count;
    return WriteOutcome::Completed;
}

std::uint32_t FakePort::WriteNow(const std::uint8_t* data, std::uint32_t count) {
    FDriver.Record(Call("WriteNow", count));
    std::lock_guard lock(FLock);
    if (FClosed || FHungUp)
        return 0;
    // With a limit of 4, a block of 10 puts 4 bytes in FWritten and returns 4; the rest is left to
    // the caller.
    const std::uint32_t taken = std::min(count, FTakeAtOnce);
    FWritten.append(reinterpret_cast<const char*>(data), taken);
    return taken;
}

std::int32_t FakePort::ReadAvailable(std::uint8_t* buffer, std::int32_t count) {
    FDriver.Record(Call("ReadAvailable", static_cast<std::uint32_t>(count)));
    std::lock_guard lock(FLock);
    // Input that came before a hang-up can still be read. With 3 bytes waiting, reads of 2 return
    // 2, then 1, then -1. A closed port returns -1 at once, and 0 means only that nothing is
    // waiting. The count must not be negative, as it is cast to an unsigned size.
    if (FClosed || (FHungUp && FInput.empty()))
        return -1;
    const auto taken = static_cast<std::int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(count), FInput.size()));
    std::copy_n(FInput.data(), taken, buffer);
    FInput.erase(0, static_cast<std::size_t>(taken));
    UpdateArrival();
    return taken;
}

WaitHandle FakePort::ArrivalHandle() const {
    std::lock_guard lock(FLock);
    return FClosed ? kNoWaitHandle : FArrival.Handle();
}

EventWaitOutcome FakePort::WaitCommEvent(std::uint32_t& mask) {
    FDriver.Record(Call("WaitCommEvent"));
    std::unique_lock lock(FLock);
    for (;;) {
        if (FClosed || FHungUp)
            return EventWaitOutcome::Failed;
        // A wake is consumed here and goes ahead of queued events, which stay for the next call.
        // One given before the wait began is not lost.
        if (std::exchange(FWake, false))
            return EventWaitOutcome::Woken;
        if (!FEvents.empty()) {
            // An event with no bit in the mask is dropped and the wait goes on: a queued 5 under
            // mask 4 is delivered as 4, under mask 2 it vanishes.
            mask = FEvents.front() & FMask;
            FEvents.pop_front();
            if (mask != 0)
                return EventWaitOutcome::Event;
            continue;
        }
        FChanged.wait(lock);
    }
}

void FakePort::WaitForWake() {
    FDriver.Record(Call("WaitForWake"));
    std::unique_lock lock(FLock);
    // A hang-up does not end this wait, unlike WaitCommEvent; only a wake or Close does. Both
    // waits share FWake, so one wake releases just one of them.
    FChanged.wait(lock, [&] { return FWake || FClosed; });
    FWake = false;
}

void FakePort::WakeEventWait() {
    FDriver.Record(Call("WakeEventWait"));
    {
        std::lock_guard lock(FLock);
        // Wakes do not add up: two before the next wait count as one.
        FWake = true;
    }
    FChanged.notify_all();
}

void FakePort::Close() {
    FDriver.Record(Call("Close"));
    {
        std::lock_guard lock(FLock);
        // Closing is final, as nothing resets FClosed. It ends a held write and both waits, and
        // UpdateArrival lowers the arrival handle even if input is left unread.
        FClosed = true;
        UpdateArrival();
    }
    FChanged.notify_all();
}
