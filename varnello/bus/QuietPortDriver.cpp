/*
 * Puts a thin layer over the connection a port driver opens: calls pass through unchanged, except
 * the line-event wait, which becomes a wait for the wake. Open lets the inner driver do the
 * opening, wraps what it returns and remembers the wrapper for Opened. The wrapper shares
 * ownership of the inner connection, so that one lives at least as long.
 */
#include "varnello/bus/QuietPortDriver.h"

namespace varnello {

namespace {

class QuietConnection final : public PortConnection {
public:
    // The pointer must not be null: the methods use it without a test, and Open checks it
    // beforehand.
    explicit QuietConnection(std::shared_ptr<PortConnection> port) : FPort(std::move(port)) {}

    std::uint32_t Handle() const override { return FPort->Handle(); }
    bool SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) override {
        return FPort->SetupComm(inQueue, outQueue);
    }
    bool Purge(std::uint32_t flags) override { return FPort->Purge(flags); }
    bool GetCommState(TDcb& dcb) override { return FPort->GetCommState(dcb); }
    bool SetCommState(const TDcb& dcb) override { return FPort->SetCommState(dcb); }
    bool GetCommTimeouts(TCommTimeouts& timeouts) override {
        return FPort->GetCommTimeouts(timeouts);
    }
    bool SetCommTimeouts(const TCommTimeouts& timeouts) override {
        return FPort->SetCommTimeouts(timeouts);
    }
    bool SetCommMask(std::uint32_t mask) override { return FPort->SetCommMask(mask); }
    bool EscapeCommFunction(std::uint32_t code) override { return FPort->EscapeCommFunction(code); }
    bool ClearCommError(std::uint32_t& errors, TCommStatus& status) override {
        return FPort->ClearCommError(errors, status);
    }
    WriteOutcome Write(const std::uint8_t* data, std::uint32_t count,
                       std::uint32_t& written) override {
        return FPort->Write(data, count, written);
    }
    std::uint32_t WriteNow(const std::uint8_t* data, std::uint32_t count) override {
        return FPort->WriteNow(data, count);
    }
    std::int32_t ReadAvailable(std::uint8_t* buffer, std::int32_t count) override {
        return FPort->ReadAvailable(buffer, count);
    }
    WaitHandle ArrivalHandle() const override { return FPort->ArrivalHandle(); }

    // No line event is asked for: the wait ends on the wake (Close's) alone.
    EventWaitOutcome WaitCommEvent(std::uint32_t& mask) override {
        // Cleared so that the caller finds no event bits, not a value left from before.
        mask = 0;
        FPort->WaitForWake();
        return EventWaitOutcome::Woken;
    }
    void WaitForWake() override { FPort->WaitForWake(); }
    void WakeEventWait() override { FPort->WakeEventWait(); }

    void Close() override { FPort->Close(); }

private:
    // Const, so Close leaves it set and later calls still reach an object.
    const std::shared_ptr<PortConnection> FPort;
};

} // namespace

std::shared_ptr<PortConnection> QuietPortDriver::Open(const std::string& path,
                                                      PortOpenFailure& failure) {
    std::shared_ptr<PortConnection> port = FDriver->Open(path, failure);
    // A failed open leaves FOpened as it was, so Opened can still give an earlier connection.
    if (!port)
        return nullptr;
    auto quiet = std::make_shared<QuietConnection>(std::move(port));
    // Held weakly, so this driver does not prolong the connection's life; a second Open replaces
    // the first here.
    FOpened = quiet;
    return quiet;
}

} // namespace varnello
