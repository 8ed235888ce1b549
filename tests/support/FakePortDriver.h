// A scripted port driver that records every call, so that tests see exactly what the serial
// component asks of the OS: the device control blocks, the order of calls, purge flags, escape
// codes and block sizes. The test side feeds input and line events, holds or fails writes, and
// hangs the port up.
#pragma once

#include "varnello/platform/WakeEvent.h"
#include "varnello/serial/PortDriver.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace varnello;

struct FakeCall {
    std::string Name;
    std::uint32_t A = 0; // flags, code, mask, count or input queue size
    std::uint32_t B = 0; // output queue size
    TDcb Dcb;
    TCommTimeouts Timeouts;
    std::string Path;
    std::chrono::steady_clock::time_point At = std::chrono::steady_clock::now();
};

class FakePort;

class FakePortDriver : public PortDriver, public std::enable_shared_from_this<FakePortDriver> {
public:
    std::shared_ptr<PortConnection> Open(const std::string& path,
                                         PortOpenFailure& failure) override;

    // Paths that do not open (NoSuchPort).
    std::vector<std::string> Missing;
    // A call for which the filter returns true fails. Tests set it while the workers are already
    // making calls, so it is guarded.
    class CallFilter {
    public:
        CallFilter& operator=(std::function<bool(const FakeCall&)> filter) {
            std::lock_guard lock(FLock);
            FFilter = std::move(filter);
            return *this;
        }
        bool operator()(const FakeCall& call) const {
            std::function<bool(const FakeCall&)> filter;
            {
                std::lock_guard lock(FLock);
                filter = FFilter;
            }
            return filter && filter(call);
        }

    private:
        mutable std::mutex FLock;
        std::function<bool(const FakeCall&)> FFilter;
    };
    CallFilter Refuse;

    std::vector<FakeCall> Calls() const;
    std::vector<FakeCall> Calls(const std::string& name) const;
    std::vector<std::string> Names() const; // the names of the calls, without the waits and reads
    void ClearCalls();
    std::shared_ptr<FakePort> Port() const; // the port opened last

    // Records the call; false when Refuse refuses it.
    bool Record(FakeCall call);

private:
    mutable std::mutex FLock;
    std::vector<FakeCall> FCalls;
    std::shared_ptr<FakePort> FLast;
    std::uint32_t FNextHandle = 100;
};

class FakePort : public PortConnection {
public:
    FakePort(FakePortDriver& driver, std::uint32_t handle);
    ~FakePort() override;

    // Test side.
    // Input; reported as received characters unless a LineEvent is to report it.
    void Arrive(const std::string& bytes, bool reportEvent = true);
    void LineEvent(std::uint32_t mask, std::uint32_t errors = 0);
    void HangUp();
    void HoldWrites(bool hold); // a held write waits until released, aborted or closed
    // How many bytes WriteNow takes at once: 0 (the default) plays a driver that cannot tell, so
    // every byte goes through the transmit worker. Held writes do not hold WriteNow back.
    void TakeAtOnce(std::uint32_t bytes);
    // The next write ends so, after `written` bytes, with these line errors pending.
    void FailNextWrite(WriteOutcome outcome, std::uint32_t written, std::uint32_t errors = 0);
    std::string Written() const;
    bool WriteInProgress() const;
    bool IsClosed() const;

    std::uint32_t Handle() const override { return FHandle; }
    bool SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) override;
    bool Purge(std::uint32_t flags) override;
    bool GetCommState(TDcb& dcb) override;
    bool SetCommState(const TDcb& dcb) override;
    bool GetCommTimeouts(TCommTimeouts& timeouts) override;
    bool SetCommTimeouts(const TCommTimeouts& timeouts) override;
    bool SetCommMask(std::uint32_t mask) override;
    bool EscapeCommFunction(std::uint32_t code) override;
    bool ClearCommError(std::uint32_t& errors, TCommStatus& status) override;
    WriteOutcome Write(const std::uint8_t* data, std::uint32_t count,
                       std::uint32_t& written) override;
    std::uint32_t WriteNow(const std::uint8_t* data, std::uint32_t count) override;
    std::int32_t ReadAvailable(std::uint8_t* buffer, std::int32_t count) override;
    WaitHandle ArrivalHandle() const override;
    EventWaitOutcome WaitCommEvent(std::uint32_t& mask) override;
    void WaitForWake() override;
    void WakeEventWait() override;
    void Close() override;

private:
    struct ScriptedWrite {
        WriteOutcome Outcome;
        std::uint32_t Written;
        std::uint32_t Errors;
    };
    void UpdateArrival(); // FLock held

    FakePortDriver& FDriver;
    const std::uint32_t FHandle;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    // Copied in and out under FLock: the test's strings are never shared with the workers.
    std::string FInput;
    std::string FWritten;
    std::deque<std::uint32_t> FEvents;
    std::deque<ScriptedWrite> FScripted;
    std::uint32_t FErrors = 0;
    std::uint32_t FMask = 0;
    TDcb FDcb;
    TCommTimeouts FTimeouts;
    std::uint64_t FAbortGeneration = 0;
    bool FHold = false;
    std::uint32_t FTakeAtOnce = 0;
    bool FWriting = false;
    bool FWake = false;
    bool FHungUp = false;
    bool FClosed = false;
    WakeEvent FArrival;
    bool FArrivalSet = false;
};
