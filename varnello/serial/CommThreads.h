// The two workers of an open port. The transmit worker writes the blocks that Write queues, in
// order, switching RTS around each burst in the half-duplex modes, and keeps the component's
// pending counters. The receive worker waits for line events and reports them to the UI thread
// in the order error, break, received characters. Neither reads data: Read does, on the UI thread.
//
// A worker is made, then started; Start returns once its thread runs. Close asks it to end and
// joins it before the connection closes, so no worker outlives what it uses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace varnello {

class CommNotifyWindow;
class PortConnection;
class TCustomCommX;

// Messages on the transmit worker's queue.
constexpr std::uint32_t CXM_SEND = 0x0500; // wParam: block length; the block goes with it
constexpr std::uint32_t CXM_WAKE = 0x0501; // wake up (Close has asked the worker to end)

class CommWorker {
public:
    virtual ~CommWorker();
    // Returns once the thread runs. May throw std::system_error when no thread can be made.
    void Start();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    void Join();

protected:
    virtual void Execute() = 0;

private:
    std::thread FThread;
    std::atomic<bool> FTerminated = false;
    std::mutex FStartLock;
    std::condition_variable FStartedSignal;
    bool FStarted = false;
};

class TCommTransThread : public CommWorker {
public:
    TCommTransThread(TCustomCommX* comm, std::shared_ptr<PortConnection> port,
                     CommNotifyWindow* notifyWnd, std::uint64_t session);
    ~TCommTransThread() override;

    // UI thread: queues a message; a CXM_SEND block belongs to the worker from here on.
    void Post(std::uint32_t msg, std::uint32_t wParam, std::unique_ptr<std::uint8_t[]> block);

    std::atomic<bool> FAbort = false;
    std::atomic<std::int32_t> FCharDelay = 0;

protected:
    void Execute() override;

private:
    struct Message {
        std::uint32_t Msg;
        std::uint32_t WParam;
        std::unique_ptr<std::uint8_t[]> Block;
    };

    void WriteBlock(const std::uint8_t* data, std::uint32_t remaining);
    void ReportWriteErrors();
    void BeginSend();
    void EndSend();

    TCustomCommX* FComm;
    std::shared_ptr<PortConnection> FPort;
    CommNotifyWindow* FNotifyWnd;
    std::uint64_t FSession;
    std::mutex FQueueLock;
    std::condition_variable FQueued;
    std::deque<Message> FQueue;
};

class TCommReceiveThread : public CommWorker {
public:
    // `receiveWanted` tells whether a receive notification would be handled.
    TCommReceiveThread(std::shared_ptr<PortConnection> port, CommNotifyWindow* notifyWnd,
                       std::uint64_t session, std::function<bool()> receiveWanted);
    ~TCommReceiveThread() override;

    // Close's signal to end the wait (the worker's wake event).
    void Wake();

protected:
    void Execute() override;

private:
    std::shared_ptr<PortConnection> FPort;
    CommNotifyWindow* FNotifyWnd;
    std::uint64_t FSession;
    std::function<bool()> FReceiveWanted;
};

} // namespace varnello
