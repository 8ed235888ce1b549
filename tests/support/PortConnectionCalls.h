// Test helpers for the port drivers' own tests (one per system): a raw line's settings, a call run
// on a thread of its own as the component's workers make them, and the check that a closed
// connection refuses every call.
#pragma once

#include "varnello/serial/PortDriver.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace varnello;

// 8N1 without flow control, DTR and RTS on, at `rate`.
inline TDcb RawDcb(std::uint32_t rate) {
    using namespace dcb_flags;
    TDcb dcb;
    dcb.DCBlength = sizeof(TDcb);
    dcb.BaudRate = rate;
    dcb.Flags =
        kBinary | (kControlEnable << kDtrControlShift) | (kControlEnable << kRtsControlShift);
    dcb.ByteSize = 8;
    dcb.Parity = kNoParity;
    dcb.StopBits = kOneStopBit;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

// A call run on a thread of its own, as the component's workers do. If the test ends while it
// still blocks (a failed check), the port is closed so that the thread can end.
template <class R> class PortCall {
public:
    PortCall(std::shared_ptr<PortConnection> port, std::function<R()> call)
        : port_(std::move(port)), result_(std::async(std::launch::async, std::move(call))) {}
    ~PortCall() {
        if (result_.valid() && !ReturnsWithin(std::chrono::milliseconds(0))) {
            port_->WakeEventWait();
            port_->Close();
        }
    }
    PortCall(const PortCall&) = delete;
    PortCall& operator=(const PortCall&) = delete;

    bool ReturnsWithin(std::chrono::milliseconds patience) {
        return result_.wait_for(patience) == std::future_status::ready;
    }
    R Get() { return result_.get(); }

private:
    std::shared_ptr<PortConnection> port_;
    std::future<R> result_;
};

struct WaitResult {
    EventWaitOutcome outcome;
    std::uint32_t mask;
};

inline std::unique_ptr<PortCall<WaitResult>> StartEventWait(std::shared_ptr<PortConnection> port) {
    return std::make_unique<PortCall<WaitResult>>(port, [port] {
        WaitResult result{};
        result.outcome = port->WaitCommEvent(result.mask);
        return result;
    });
}

// The calls of a closed connection that did not fail (none should), by name.
inline std::vector<std::string> CallsThatDidNotFail(PortConnection& port) {
    std::uint8_t byte = 0;
    std::uint32_t count = 0;
    TDcb dcb;
    TCommTimeouts timeouts;
    TCommStatus status;
    const struct {
        const char* name;
        std::function<bool()> fails;
    } calls[] = {
        {"ReadAvailable", [&] { return port.ReadAvailable(&byte, 1) == -1; }},
        {"Write", [&] { return port.Write(&byte, 1, count) == WriteOutcome::Failed; }},
        {"WaitCommEvent", [&] { return port.WaitCommEvent(count) == EventWaitOutcome::Failed; }},
        {"ArrivalHandle", [&] { return port.ArrivalHandle() == kNoWaitHandle; }},
        {"GetCommState", [&] { return !port.GetCommState(dcb); }},
        {"SetCommState", [&] { return !port.SetCommState(RawDcb(9600)); }},
        {"GetCommTimeouts", [&] { return !port.GetCommTimeouts(timeouts); }},
        {"SetCommTimeouts", [&] { return !port.SetCommTimeouts(timeouts); }},
        {"SetupComm", [&] { return !port.SetupComm(4096, 4096); }},
        {"Purge", [&] { return !port.Purge(kPurgeRxClear | kPurgeTxClear); }},
        {"SetCommMask", [&] { return !port.SetCommMask(kEvRxChar); }},
        {"EscapeCommFunction", [&] { return !port.EscapeCommFunction(kSetDtr); }},
        {"ClearCommError", [&] { return !port.ClearCommError(count, status); }},
    };
    std::vector<std::string> succeeded;
    for (const auto& call : calls)
        if (!call.fails())
            succeeded.push_back(call.name);
    return succeeded;
}
