// TCommX: the serial port component. It owns one COM port: opens it by number, configures rate,
// character format, flow control, time-outs and queue sizes, reads with a time-out while the UI
// thread's event loop (its EventHost) keeps running, hands outgoing bytes to a transmit worker in
// blocks, drives DTR and RTS, purges, and reports received characters, breaks and line errors
// through three events. Every operation runs on the UI thread (the thread that created it); the two
// workers (CommThreads.h) reach that thread only through the hidden notification window.
//
// The OS is reached only through a PortDriver (the owner passes SystemPortDriver() from
// varnello/platform, or a fake); COM numbers become device paths through a resolver that the owner
// sets.
#pragma once

#include "varnello/serial/CommNotifyWindow.h"
#include "varnello/serial/EventHost.h"
#include "varnello/serial/PortDriver.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnello {

class TCommTransThread;
class TCommReceiveThread;

// The component's failure: one of the fixed texts below (UTF-8).
class ECommError : public std::runtime_error {
public:
    explicit ECommError(const char* message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

namespace comm_errors {
inline constexpr const char* kAlreadyOpen = "ポートは、すでにオープンされています";
inline constexpr const char* kOpenFailed = "ポートをオープンできませんでした";
inline constexpr const char* kTransThread = "送信用スレッドを生成できませんでした";
inline constexpr const char* kReceiveThread = "受信用スレッドを生成できませんでした";
inline constexpr const char* kBitRate = "通信速度の設定でエラーが発生しました";
inline constexpr const char* kCharSize = "通信ビット数の設定でエラーが発生しました";
inline constexpr const char* kParityBit = "通信パリティチェックの設定でエラーが発生しました";
inline constexpr const char* kStopBit = "通信ストップビット数の設定でエラーが発生しました";
inline constexpr const char* kFlowCtrl = "通信フロー制御の設定で失敗しました";
inline constexpr const char* kTimeOuts = "通信タイムアウト時間の設定で失敗しました";
inline constexpr const char* kXonChar = "Ｘｏｎ文字の設定でエラーが発生しました";
inline constexpr const char* kXoffChar = "Ｘｏｆｆ文字の設定でエラーが発生しました";
inline constexpr const char* kBuffers = "通信用ポートのバッファを準備できませんでした";
} // namespace comm_errors

// Unscoped on purpose: a value outside the members can be stored (the writers then apply nothing).
enum TCommParityBits : std::uint8_t { cpbNone = 0, cpbOdd = 1, cpbEven = 2 };
enum TCommStopBits : std::uint8_t { csb1 = 0, csb1p5 = 1, csb2 = 2 };
enum TCommFlowCtrls : std::uint8_t {
    cfcRtsCts = 0,
    cfcDtrDsr = 1,
    cfcXonXoff = 2,
    cfcHalfHigh = 3,
    cfcHalfLow = 4,
    cfcNone = 5
};

class TCustomCommX;
using TCommReceiveEvent = std::function<void(TCustomCommX& sender, std::int32_t receiveSize)>;
using TCommBreakEvent = std::function<void(TCustomCommX& sender)>;
using TCommErrEvent = std::function<void(TCustomCommX& sender, std::int32_t errorState)>;

// An event of the component: a handler assigned, tested and called like a plain function object
// on the UI thread, and a flag that any thread may read to learn whether one is assigned, so
// that a worker can leave out a notification nobody would handle.
template <typename Handler> class TCommEvent {
public:
    TCommEvent& operator=(Handler handler) {
        FHandler = std::move(handler);
        FAssigned.store(static_cast<bool>(FHandler));
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(FHandler); }
    template <typename... Args> void operator()(Args&&... args) const {
        FHandler(std::forward<Args>(args)...);
    }
    // Any thread.
    bool Assigned() const { return FAssigned.load(); }

private:
    Handler FHandler;
    std::atomic<bool> FAssigned = false;
};

// Maps a COM number to a device path; empty when there is no such port.
using ComPortResolver = std::function<std::string(std::int32_t portNo)>;

// Messages of the notification window.
constexpr std::uint32_t CXM_RECEIVE = 0x0500;
constexpr std::uint32_t CXM_BREAK = 0x0501;
constexpr std::uint32_t CXM_ERROR = 0x0502;

constexpr std::uint32_t kInvalidHandle = 0xFFFFFFFF;

// The time of one 10-bit character in whole milliseconds, plus one.
std::int32_t CharDelayFor(std::int32_t bitRate);

class TCustomCommX {
public:
    // Runs on `host`'s thread, which must outlive it.
    TCustomCommX(EventHost& host, std::shared_ptr<PortDriver> driver);
    virtual ~TCustomCommX();
    TCustomCommX(const TCustomCommX&) = delete;
    TCustomCommX& operator=(const TCustomCommX&) = delete;

    void Open();
    void Close();
    virtual bool Write(const void* data, std::int32_t count);
    virtual std::int32_t Read(void* buffer, std::int32_t count);
    // Read with a deadline of its own instead of the receive time-out.
    std::int32_t ReadUntil(void* buffer, std::int32_t count, EventHost::Clock::time_point deadline);
    bool SendString(const std::string& bytes);
    void AbortTransmit();
    void PurgeReceive();
    void SetDtr(bool value);
    void SetRts(bool value);
    std::int32_t GetInputCount();

    std::uint32_t Handle() const { return FHandle; }
    bool IsOpen() const { return FHandle != kInvalidHandle; }

    std::int32_t PortNo() const { return FPortNo; }
    std::int32_t BitRate() const { return FBitRate; }
    std::int32_t CharSize() const { return FCharSize; }
    TCommParityBits ParityBit() const { return FParityBit; }
    TCommStopBits StopBit() const { return FStopBit; }
    TCommFlowCtrls FlowCtrl() const { return FFlowCtrl.load(); }
    std::int32_t TimeOutTrans() const { return FTimeOutTrans; }
    std::int32_t TimeOutReceive() const { return FTimeOutReceive; }
    std::uint8_t XonChar() const { return FXonChar; }
    std::uint8_t XoffChar() const { return FXoffChar; }
    std::int32_t BufLenTrans() const { return FBufLenTrans; }
    std::int32_t BufLenReceive() const { return FBufLenReceive; }

    void SetPortNo(std::int32_t value);
    void SetBitRate(std::int32_t value);
    void SetCharSize(std::int32_t value);
    void SetParityBit(TCommParityBits value);
    void SetStopBit(TCommStopBits value);
    void SetFlowCtrl(TCommFlowCtrls value);
    void SetTimeOutTrans(std::int32_t value);
    void SetTimeOutReceive(std::int32_t value);
    void SetXonChar(std::uint8_t value);
    void SetXoffChar(std::uint8_t value);
    void SetBufLenTrans(std::int32_t value);
    void SetBufLenReceive(std::int32_t value);

    void StartWorkers();
    void ApplyTimeOuts();
    void ApplyBufferSizes();
    void NotifyWndProc(TMessage& message);

    // Events run on the UI thread inside its event loop (and the waits of Read and Write) while
    // the worker that reported them waits. They must not let an exception escape. Without an
    // OnReceive handler the receive worker sends no receive notification at all: it would only
    // cost each exchange two more thread switches.
    TCommEvent<TCommReceiveEvent> OnReceive;
    TCommEvent<TCommBreakEvent> OnBreak;
    TCommEvent<TCommErrEvent> OnError;

    void SetPortResolver(ComPortResolver resolver) { FResolver = std::move(resolver); }
    // Why the last Open found no port or could not open it.
    PortOpenFailure LastOpenFailure() const { return FLastOpenFailure; }
    // The device control block as last requested (what every application sends whole).
    const TDcb& Dcb() const { return FDcb; }
    // The transmit worker's per-character delay; 0 without a worker.
    std::int32_t CharDelay() const;
    std::int32_t PendingBytes();
    std::int32_t PendingBlocks();

private:
    friend class TCommTransThread;

    void ApplyDcb(const char* refusal);
    void DoReceive();
    void DoBreak();
    void DoError(std::int32_t errorState);
    void ReportLineErrors();
    // Runs the host's loop in `wait` until a worker or Close wakes the waits, `arrival`
    // (kNoWaitHandle: none) turns ready, or the deadline passes.
    void WaitForEvents(EventHost::Wait& wait, WaitHandle arrival,
                       std::optional<EventHost::Clock::time_point> deadline);
    void WakeWaits();
    // Called by the transmit worker after it has disposed of one block.
    void BlockDone(std::uint32_t length);

    EventHost& FHost;
    std::shared_ptr<PortDriver> FDriver;
    ComPortResolver FResolver;
    std::unique_ptr<CommNotifyWindow> FNotifyWnd;
    std::unique_ptr<TCommTransThread> FTransThread;
    std::unique_ptr<TCommReceiveThread> FReceiveThread;
    std::mutex FCountLock;
    std::uint32_t FHandle = kInvalidHandle;
    std::int32_t FPortNo = 1;
    std::int32_t FBitRate = 9600;
    std::int32_t FCharSize = 8;
    TCommParityBits FParityBit = cpbNone;
    TCommStopBits FStopBit = csb1;
    std::atomic<TCommFlowCtrls> FFlowCtrl = cfcRtsCts; // read by the transmit worker
    std::int32_t FTimeOutTrans = 3000;
    std::int32_t FTimeOutReceive = 3000;
    std::uint8_t FXonChar = 17;
    std::uint8_t FXoffChar = 19;
    std::int32_t FBufLenTrans = 2048;
    std::int32_t FBufLenReceive = 2048;
    TDcb FDcb;
    std::int32_t FPendingBytes = 0;  // guarded by FCountLock
    std::int32_t FPendingBlocks = 0; // guarded by FCountLock

    std::shared_ptr<PortConnection> FPort; // while open
    std::uint32_t FReadTimeOut = 0;        // the receive time-out the port last accepted
    bool FReading = false;
    std::atomic<int> FWritersWaiting = 0; // Writes in the back-pressure wait
    std::vector<EventHost::Wait*> FWaits; // running now, innermost last
    PortOpenFailure FLastOpenFailure;
};

class TCommX : public TCustomCommX {
public:
    using TCustomCommX::TCustomCommX;
};

} // namespace varnello
