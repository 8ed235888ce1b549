// The transmit and receive workers of an open port.
#include "varnello/serial/CommThreads.h"

#include "varnello/serial/CommNotifyWindow.h"
#include "varnello/serial/CommX.h"
#include "varnello/serial/PortDriver.h"

#include <chrono>

namespace varnello {

namespace {
void Sleep(std::int32_t ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Reports the line errors of the port, if any, and clears them.
void ReportLineErrors(PortConnection& port, CommNotifyWindow& window, std::uint64_t session) {
    // A mask of zero sends nothing. Otherwise Send can block this worker until the UI thread has
    // handled the message, unless senders are released or the session is closed.
    if (const std::uint32_t errors = TakeLineErrors(port))
        window.Send(session, CXM_ERROR, static_cast<std::int32_t>(errors));
}
} // namespace

CommWorker::~CommWorker() = default;

void CommWorker::Start() {
    FThread = std::thread([this] {
        {
            // Setting the flag under the lock keeps the notification from falling between Start's
            // check of FStarted and its sleep.
            std::lock_guard lock(FStartLock);
            FStarted = true;
        }
        FStartedSignal.notify_one();
        Execute();
    });
    std::unique_lock lock(FStartLock);
    FStartedSignal.wait(lock, [this] { return FStarted; });
}

void CommWorker::Join() {
    // Close joins and the destructors join again; the second call, or one for a thread that never
    // started, does nothing.
    if (FThread.joinable())
        FThread.join();
}

TCommTransThread::TCommTransThread(TCustomCommX* comm, std::shared_ptr<PortConnection> port,
                                   CommNotifyWindow* notifyWnd, std::uint64_t session)
    : FComm(comm), FPort(std::move(port)), FNotifyWnd(notifyWnd), FSession(session) {}

// Joins here, not in the base destructor, because Execute uses this class's members. A running
// worker must already have been told to terminate and been woken, or this blocks.
TCommTransThread::~TCommTransThread() {
    Join();
}

void TCommTransThread::Post(std::uint32_t msg, std::uint32_t wParam,
                            std::unique_ptr<std::uint8_t[]> block) {
    {
        std::lock_guard lock(FQueueLock);
        FQueue.push_back(Message{msg, wParam, std::move(block)});
    }
    FQueued.notify_one();
}

void TCommTransThread::Execute() {
    for (;;) {
        bool raised = false; // RTS switched for the burst
        {
            std::unique_lock lock(FQueueLock);
            // Only a queued message ends this wait, so Terminate alone is not noticed; Close
            // therefore posts CXM_WAKE after it.
            FQueued.wait(lock, [this] { return !FQueue.empty(); });
        }
        // A burst: every block taken until the queue is found empty.
        for (;;) {
            Message message;
            {
                std::lock_guard lock(FQueueLock);
                if (FQueue.empty())
                    break;
                message = std::move(FQueue.front());
                FQueue.pop_front();
            }
            // Wake messages were never counted as pending, so they must not reach BlockDone.
            if (message.Msg != CXM_SEND)
                continue;
            // After an abort or termination, blocks are still taken and counted off, just not
            // written. AbortTransmit relies on this: it loops until PendingBytes is 0.
            if (!FAbort && !Terminated()) {
                if (!raised) {
                    raised = true;
                    BeginSend();
                }
                WriteBlock(message.Block.get(), message.WParam);
            }
            message.Block.reset();
            FComm->BlockDone(message.WParam);
        }
        if (raised)
            EndSend();
        // Tested only once the queue is empty, so no counted block is left behind.
        if (Terminated())
            break;
    }
}

void TCommTransThread::WriteBlock(const std::uint8_t* data, std::uint32_t remaining) {
    while (!FAbort && !Terminated()) {
        std::uint32_t written = 0;
        const WriteOutcome outcome = FPort->Write(data, remaining, written);
        // A write cut short by the write time-out ends the block; the rest is dropped.
        if (outcome == WriteOutcome::Completed)
            return;
        ReportLineErrors(*FPort, *FNotifyWnd, FSession);
        if (outcome == WriteOutcome::Failed || written >= remaining)
            return;
        // Continues after a partial write: with 500 of 2048 bytes written, the next pass offers
        // the remaining 1548. The check above keeps the unsigned remainder from wrapping.
        data += written;
        remaining -= written;
    }
}

// FCharDelay comes from CharDelayFor: 9600 bit/s gives 960 characters per second, 1000 / 960 = 1,
// plus 1, so 2 ms between the RTS switch and the first byte.
void TCommTransThread::BeginSend() {
    switch (FComm->FlowCtrl()) {
    case cfcHalfHigh:
        Sleep(50);
        FPort->EscapeCommFunction(kSetRts);
        Sleep(FCharDelay);
        break;
    case cfcHalfLow:
        Sleep(50);
        FPort->EscapeCommFunction(kClrRts);
        Sleep(FCharDelay);
        break;
    default:
        break;
    }
}

void TCommTransThread::EndSend() {
    switch (FComm->FlowCtrl()) {
    case cfcHalfHigh:
        // Holds RTS for one more character delay after the last write before switching it back.
        Sleep(FCharDelay);
        FPort->EscapeCommFunction(kClrRts);
        break;
    case cfcHalfLow:
        Sleep(FCharDelay);
        FPort->EscapeCommFunction(kSetRts);
        break;
    default:
        break;
    }
}

TCommReceiveThread::TCommReceiveThread(std::shared_ptr<PortConnection> port,
                                       CommNotifyWindow* notifyWnd, std::uint64_t session,
                                       std::function<bool()> receiveWanted)
    : FPort(std::move(port)), FNotifyWnd(notifyWnd), FSession(session),
      FReceiveWanted(std::move(receiveWanted)) {}

TCommReceiveThread::~TCommReceiveThread() {
    Join();
}

// Call after Terminate; otherwise the worker finds no request to end and goes back to waiting.
void TCommReceiveThread::Wake() {
    FPort->WakeEventWait();
}

void TCommReceiveThread::Execute() {
    for (;;) {
        std::uint32_t mask = 0;
        if (FPort->WaitCommEvent(mask) == EventWaitOutcome::Failed) {
            // A hung-up port gives no more events; wait for Close instead of spinning.
            mask = 0;
            FPort->WaitForWake();
        }
        if (Terminated())
            break;
        ReportLineErrors(*FPort, *FNotifyWnd, FSession);
        if ((mask & kEvBreak) != 0)
            FNotifyWnd->Send(FSession, CXM_BREAK, static_cast<std::int32_t>(mask));
        if ((mask & kEvRxChar) != 0 && FReceiveWanted())
            FNotifyWnd->Send(FSession, CXM_RECEIVE, 0);
        // Close may have run while a Send above was blocked, so the request to end is checked
        // again before the next wait.
        if (Terminated())
            break;
    }
    FPort->SetCommMask(0);
}

} // namespace varnello
