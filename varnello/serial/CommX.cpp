// The serial port component: open and close sequences, property writers, queued writing, the
// event-driven read, line control and the notification window's messages.
#include "varnello/serial/CommX.h"

#include "varnello/serial/CommThreads.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace varnello {

namespace {
void Sleep(std::int32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Each open port gets a session number; messages of a closed session are dropped.
std::atomic<std::uint64_t> gLastSession = 0;

// The flag word of each flow-control mode: binary and parity checking always on; the handshake
// lines and Xon/Xoff as the mode needs them.
std::uint32_t FlowFlags(TCommFlowCtrls flow) {
    using namespace dcb_flags;
    constexpr std::uint32_t base = kBinary | kParity;
    switch (flow) {
    case cfcRtsCts:
        return base | kOutxCtsFlow | (kControlEnable << kDtrControlShift) |
               (kControlHandshake << kRtsControlShift);
    case cfcDtrDsr:
        return base | kOutxDsrFlow | (kControlHandshake << kDtrControlShift) |
               (kControlEnable << kRtsControlShift);
    case cfcXonXoff:
        return base | kOutX | kInX | (kControlEnable << kDtrControlShift) |
               (kControlEnable << kRtsControlShift);
    case cfcHalfHigh: // RTS off outside bursts; the transmit worker raises it while sending
        return base | (kControlEnable << kDtrControlShift) | (kControlDisable << kRtsControlShift);
    default: // cfcHalfLow, cfcNone and any other value
        return base | (kControlEnable << kDtrControlShift) | (kControlEnable << kRtsControlShift);
    }
}
} // namespace

std::int32_t CharDelayFor(std::int32_t bitRate) {
    const std::int32_t charsPerSecond = bitRate / 10;
    // Below 10 bit/s a character takes a second or more; the rates in use are far above.
    if (charsPerSecond <= 0)
        return 1001;
    return 1000 / charsPerSecond + 1;
}

TCustomCommX::TCustomCommX(EventHost& host, std::shared_ptr<PortDriver> driver)
    : FHost(host), FDriver(std::move(driver)) {
    FNotifyWnd = std::make_unique<CommNotifyWindow>(
        host, [this](TMessage& message) { NotifyWndProc(message); }, [this] { WakeWaits(); });
    FDcb.DCBlength = 28;
}

TCustomCommX::~TCustomCommX() {
    Close();
    FNotifyWnd.reset();
}

void TCustomCommX::Open() {
    if (IsOpen())
        throw ECommError(comm_errors::kAlreadyOpen);
    const std::string path = FResolver ? FResolver(FPortNo) : std::string();
    FLastOpenFailure = PortOpenFailure{PortOpenError::NoSuchPort, 0};
    std::shared_ptr<PortConnection> port;
    if (!path.empty())
        port = FDriver->Open(path, FLastOpenFailure);
    if (!port)
        throw ECommError(comm_errors::kOpenFailed);
    FLastOpenFailure = PortOpenFailure{};
    FPort = std::move(port);
    FHandle = FPort->Handle();
    {
        std::lock_guard lock(FCountLock);
        FPendingBytes = 0;
        FPendingBlocks = 0;
    }
    try {
        ApplyBufferSizes();
        FPort->Purge(kPurgeTxAbort | kPurgeTxClear);
        FPort->Purge(kPurgeRxAbort | kPurgeRxClear);
        FPort->GetCommState(FDcb);
        // Each writer applies the whole block, so the port gets it seven times, one setting more
        // each time.
        SetBitRate(FBitRate);
        SetCharSize(FCharSize);
        SetParityBit(FParityBit);
        SetStopBit(FStopBit);
        SetFlowCtrl(FFlowCtrl);
        ApplyTimeOuts();
        SetXonChar(FXonChar);
        SetXoffChar(FXoffChar);
        FPort->SetCommMask(kEvRxChar | kEvBreak | kEvErr);
        StartWorkers();
    } catch (...) {
        Close();
        throw;
    }
}

void TCustomCommX::StartWorkers() {
    FTransThread.reset();
    FReceiveThread.reset();
    const std::uint64_t session = ++gLastSession;
    FNotifyWnd->OpenSession(session);
    try {
        FTransThread = std::make_unique<TCommTransThread>(this, FPort, FNotifyWnd.get(), session);
        FTransThread->FCharDelay = CharDelayFor(FBitRate);
        FTransThread->Start();
    } catch (const std::exception&) {
        FTransThread.reset();
        throw ECommError(comm_errors::kTransThread);
    }
    try {
        FReceiveThread = std::make_unique<TCommReceiveThread>(
            FPort, FNotifyWnd.get(), session, [this] { return OnReceive.Assigned(); });
        FReceiveThread->Start();
    } catch (const std::exception&) {
        FReceiveThread.reset();
        throw ECommError(comm_errors::kReceiveThread);
    }
    // Both workers run now (Start waits for that), and the transmit queue takes messages from the
    // moment the worker exists: nothing is left to wait for.
}

void TCustomCommX::Close() {
    if (!IsOpen())
        return;
    SetDtr(false);
    SetRts(false);
    AbortTransmit();
    PurgeReceive();
    if (FTransThread) {
        FTransThread->Terminate();
        FTransThread->Post(CXM_WAKE, 0, nullptr);
    }
    if (FReceiveThread) {
        FReceiveThread->Terminate();
        FReceiveThread->Wake();
    }
    // Releases a worker that waits for its notification to be handled, so that both can end.
    FNotifyWnd->CloseSession();
    // The workers' waits on the connection end before it goes: the transmit queue is drained and
    // the receive worker's wait was woken, so both end at once.
    if (FTransThread)
        FTransThread->Join();
    if (FReceiveThread)
        FReceiveThread->Join();
    FTransThread.reset();
    FReceiveThread.reset();
    // Every wait ends; a Read waiting on the port stops watching it before the descriptor goes.
    WakeWaits();
    FPort->Close();
    FPort.reset();
    FHandle = kInvalidHandle;
}

void TCustomCommX::ApplyDcb(const char* refusal) {
    if (!FPort->SetCommState(FDcb))
        throw ECommError(refusal);
}

void TCustomCommX::SetPortNo(std::int32_t value) {
    FPortNo = value;
    if (IsOpen()) {
        Close();
        Open();
    }
}

void TCustomCommX::SetBitRate(std::int32_t value) {
    FBitRate = value;
    if (!IsOpen())
        return;
    FDcb.BaudRate = static_cast<std::uint32_t>(value);
    ApplyDcb(comm_errors::kBitRate);
    if (FTransThread)
        FTransThread->FCharDelay = CharDelayFor(value);
}

void TCustomCommX::SetCharSize(std::int32_t value) {
    FCharSize = value;
    if (!IsOpen())
        return;
    FDcb.ByteSize = static_cast<std::uint8_t>(value);
    ApplyDcb(comm_errors::kCharSize);
}

void TCustomCommX::SetParityBit(TCommParityBits value) {
    FParityBit = value;
    if (!IsOpen())
        return;
    switch (value) {
    case cpbNone:
        FDcb.Parity = kNoParity;
        break;
    case cpbOdd:
        FDcb.Parity = kOddParity;
        break;
    case cpbEven:
        FDcb.Parity = kEvenParity;
        break;
    default:
        return;
    }
    ApplyDcb(comm_errors::kParityBit);
}

void TCustomCommX::SetStopBit(TCommStopBits value) {
    FStopBit = value;
    if (!IsOpen())
        return;
    switch (value) {
    case csb1:
        FDcb.StopBits = kOneStopBit;
        break;
    case csb1p5:
        FDcb.StopBits = kOne5StopBits;
        break;
    case csb2:
        FDcb.StopBits = kTwoStopBits;
        break;
    default:
        return;
    }
    ApplyDcb(comm_errors::kStopBit);
}

void TCustomCommX::SetFlowCtrl(TCommFlowCtrls value) {
    FFlowCtrl = value;
    if (!IsOpen())
        return;
    FDcb.Flags = FlowFlags(value);
    FDcb.XonLim = static_cast<std::uint16_t>(FBufLenReceive / 4);
    FDcb.XoffLim = static_cast<std::uint16_t>(FBufLenReceive / 4);
    ApplyDcb(comm_errors::kFlowCtrl);
}

void TCustomCommX::SetTimeOutTrans(std::int32_t value) {
    FTimeOutTrans = value;
    ApplyTimeOuts();
}

void TCustomCommX::SetTimeOutReceive(std::int32_t value) {
    FTimeOutReceive = value;
    ApplyTimeOuts();
}

void TCustomCommX::SetXonChar(std::uint8_t value) {
    FXonChar = value;
    if (!IsOpen())
        return;
    FDcb.XonChar = value;
    ApplyDcb(comm_errors::kXonChar);
}

void TCustomCommX::SetXoffChar(std::uint8_t value) {
    FXoffChar = value;
    if (!IsOpen())
        return;
    FDcb.XoffChar = value;
    ApplyDcb(comm_errors::kXoffChar);
}

void TCustomCommX::SetBufLenTrans(std::int32_t value) {
    FBufLenTrans = value;
    ApplyBufferSizes();
}

void TCustomCommX::SetBufLenReceive(std::int32_t value) {
    FBufLenReceive = value;
    ApplyBufferSizes();
    SetFlowCtrl(FFlowCtrl); // new Xon/Xoff limits
}

void TCustomCommX::ApplyTimeOuts() {
    if (!IsOpen())
        return;
    TCommTimeouts timeouts;
    FPort->GetCommTimeouts(timeouts);
    timeouts.ReadIntervalTimeout = 0xFFFFFFFF;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = static_cast<std::uint32_t>(FTimeOutReceive);
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<std::uint32_t>(FTimeOutTrans);
    if (!FPort->SetCommTimeouts(timeouts))
        throw ECommError(comm_errors::kTimeOuts);
    FReadTimeOut = timeouts.ReadTotalTimeoutConstant;
}

void TCustomCommX::ApplyBufferSizes() {
    if (!IsOpen())
        return;
    if (!FPort->SetupComm(static_cast<std::uint32_t>(FBufLenReceive),
                          static_cast<std::uint32_t>(FBufLenTrans)))
        throw ECommError(comm_errors::kBuffers);
}

bool TCustomCommX::Write(const void* data, std::int32_t count) {
    auto* bytes = static_cast<const std::uint8_t*>(data);
    // With nothing queued and no RTS to switch around the burst, what the port takes at once goes
    // out from this thread: waking the transmit worker for a short frame would cost every
    // exchange a thread switch. Whatever the port does not take is queued as before, behind
    // nothing, so the order of the bytes holds.
    const TCommFlowCtrls flow = FlowCtrl();
    if (count > 0 && IsOpen() && FTransThread && flow != cfcHalfHigh && flow != cfcHalfLow &&
        PendingBlocks() == 0) {
        const std::uint32_t taken = FPort->WriteNow(bytes, static_cast<std::uint32_t>(count));
        bytes += taken;
        count -= static_cast<std::int32_t>(taken);
    }
    while (count > 0) {
        if (!IsOpen() || !FTransThread)
            return false; // blocks queued earlier stay queued
        // Back-pressure: at most 32 blocks wait for the worker. The waiter is counted before the
        // count is read again, so a block finished in between still wakes this wait; a count,
        // not a flag, because a handler run inside this wait may write and wait too.
        if (PendingBlocks() >= 32) {
            ++FWritersWaiting;
            if (PendingBlocks() >= 32)
                WaitForEvents(*FHost.NewWait(), kNoWaitHandle, std::nullopt);
            --FWritersWaiting;
            continue;
        }
        // A block length below 1 would make no progress; the rates in use keep 2048.
        const std::int32_t length = std::max<std::int32_t>(1, std::min(count, FBufLenTrans));
        std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[length]);
        if (block) {
            std::memcpy(block.get(), bytes, static_cast<std::size_t>(length));
            {
                std::lock_guard lock(FCountLock);
                FPendingBytes += length;
                ++FPendingBlocks;
            }
            FTransThread->Post(CXM_SEND, static_cast<std::uint32_t>(length), std::move(block));
        }
        bytes += length;
        count -= length;
    }
    return true;
}

bool TCustomCommX::SendString(const std::string& bytes) {
    if (bytes.empty())
        return true;
    return Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

std::int32_t TCustomCommX::Read(void* buffer, std::int32_t count) {
    return ReadUntil(buffer, count,
                     EventHost::Clock::now() + std::chrono::milliseconds(FReadTimeOut));
}

std::int32_t TCustomCommX::ReadUntil(void* buffer, std::int32_t count,
                                     EventHost::Clock::time_point deadline) {
    if (!IsOpen() || !FReceiveThread || buffer == nullptr)
        return -1;
    // One read at a time: a handler that runs inside this read's wait cannot start another.
    if (FReading)
        return -1;
    if (count <= 0)
        return 0;
    FReading = true;
    struct Done {
        TCustomCommX* comm;
        ~Done() { comm->FReading = false; }
    } done{this};

    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const std::shared_ptr<PortConnection> port = FPort;
    const WaitHandle arrival = FPort->ArrivalHandle();
    std::unique_ptr<EventHost::Wait> wait; // made at the first wait: a reply already in needs none
    std::int32_t got = 0;
    for (;;) {
        const std::int32_t taken = port->ReadAvailable(bytes + got, count - got);
        if (taken < 0) {
            ReportLineErrors();
            return -1;
        }
        got += taken;
        if (got == count || EventHost::Clock::now() >= deadline)
            return got;
        if (!wait)
            wait = FHost.NewWait();
        WaitForEvents(*wait, arrival, deadline);
        // Closed while waiting (perhaps reopened by a handler): this read is over.
        if (FPort != port || !FReceiveThread)
            return -1;
    }
}

void TCustomCommX::WaitForEvents(EventHost::Wait& wait, WaitHandle arrival,
                                 std::optional<EventHost::Clock::time_point> deadline) {
    FWaits.push_back(&wait);
    wait.Run(arrival, deadline);
    FWaits.erase(std::find(FWaits.begin(), FWaits.end(), &wait));
}

void TCustomCommX::WakeWaits() {
    for (EventHost::Wait* wait : FWaits)
        wait->Quit();
}

void TCustomCommX::BlockDone(std::uint32_t length) {
    {
        std::lock_guard lock(FCountLock);
        const std::int64_t left = std::int64_t{FPendingBytes} - length;
        FPendingBytes = left > 0 ? static_cast<std::int32_t>(left) : 0;
        if (FPendingBlocks > 0)
            --FPendingBlocks;
    }
    if (FWritersWaiting > 0)
        FNotifyWnd->Nudge();
}

std::int32_t TCustomCommX::PendingBytes() {
    std::lock_guard lock(FCountLock);
    return FPendingBytes;
}

std::int32_t TCustomCommX::PendingBlocks() {
    std::lock_guard lock(FCountLock);
    return FPendingBlocks;
}

std::int32_t TCustomCommX::CharDelay() const {
    return FTransThread ? FTransThread->FCharDelay.load() : 0;
}

void TCustomCommX::AbortTransmit() {
    if (!IsOpen())
        return;
    if (!FTransThread) {
        FPort->Purge(kPurgeTxAbort | kPurgeTxClear);
        return;
    }
    // This wait handles no messages, so the worker must not wait for its error notification.
    FNotifyWnd->SetSendersWait(false);
    FTransThread->FAbort = true;
    do {
        FPort->Purge(kPurgeTxAbort | kPurgeTxClear);
        Sleep(1);
    } while (PendingBytes() != 0);
    FTransThread->FAbort = false;
    FNotifyWnd->SetSendersWait(true);
}

void TCustomCommX::PurgeReceive() {
    if (IsOpen())
        FPort->Purge(kPurgeRxAbort | kPurgeRxClear);
}

void TCustomCommX::SetDtr(bool value) {
    if (IsOpen())
        FPort->EscapeCommFunction(value ? kSetDtr : kClrDtr);
}

void TCustomCommX::SetRts(bool value) {
    if (IsOpen())
        FPort->EscapeCommFunction(value ? kSetRts : kClrRts);
}

std::int32_t TCustomCommX::GetInputCount() {
    if (!IsOpen())
        return 0;
    std::uint32_t errors = 0;
    TCommStatus status;
    FPort->ClearCommError(errors, status);
    return static_cast<std::int32_t>(status.cbInQue);
}

void TCustomCommX::ReportLineErrors() {
    if (const std::uint32_t errors = TakeLineErrors(*FPort)) {
        TMessage message{CXM_ERROR, 0, static_cast<std::int32_t>(errors), 0};
        NotifyWndProc(message);
    }
}

void TCustomCommX::NotifyWndProc(TMessage& message) {
    switch (message.Msg) {
    case CXM_RECEIVE:
        DoReceive();
        break;
    case CXM_BREAK:
        DoBreak();
        break;
    case CXM_ERROR:
        DoError(message.LParam);
        break;
    default:
        message.Result = 0;
        break;
    }
}

void TCustomCommX::DoReceive() {
    if (!IsOpen() || !OnReceive)
        return;
    const std::int32_t waiting = GetInputCount();
    if (waiting != 0)
        OnReceive(*this, waiting);
}

void TCustomCommX::DoBreak() {
    if (IsOpen() && OnBreak)
        OnBreak(*this);
}

void TCustomCommX::DoError(std::int32_t errorState) {
    if (IsOpen() && OnError)
        OnError(*this, errorState);
}

} // namespace varnello
