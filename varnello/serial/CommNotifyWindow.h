// The serial component's hidden notification window. Workers send it messages from their own
// threads; the UI thread runs them, in the order sent, in its event loop and inside the waits of
// Read and Write. A sender waits until its message has been handled, like a synchronous window
// message, except while the UI thread itself waits for a worker (then senders go on at once and
// their messages are handled later), and except after the port was closed (then messages are
// dropped): so a worker can never stall the UI thread, nor the UI thread a worker, for good.
#pragma once

#include "varnello/serial/EventHost.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace varnello {

struct TMessage {
    std::uint32_t Msg = 0;
    std::uint32_t WParam = 0;
    std::int32_t LParam = 0;
    std::intptr_t Result = 0;
};

class CommNotifyWindow {
public:
    using Procedure = std::function<void(TMessage&)>;
    // `procedure` handles each message; `onNudge` runs on the UI thread after a Nudge. Both run
    // in `host`'s loop, woken by the host's signal.
    CommNotifyWindow(EventHost& host, Procedure procedure, std::function<void()> onNudge);
    ~CommNotifyWindow();
    CommNotifyWindow(const CommNotifyWindow&) = delete;
    CommNotifyWindow& operator=(const CommNotifyWindow&) = delete;

    // Any thread. A message of a session other than the one open now is dropped.
    void Send(std::uint64_t session, std::uint32_t msg, std::int32_t lParam);
    // Any thread: wakes the UI thread to run `onNudge`, without a message.
    void Nudge();

    // UI thread.
    void OpenSession(std::uint64_t session);
    void CloseSession();
    void SetSendersWait(bool wait);

private:
    struct Pending {
        std::uint64_t Session = 0;
        TMessage Message;
        bool Released = false; // the sender may go on
    };

    void Dispatch();
    void ReleaseAll(); // FMutex held
    void Signal();

    Procedure FProcedure;
    std::function<void()> FOnNudge;
    std::atomic<bool> FNudged = false;
    std::mutex FMutex;
    std::condition_variable FReleased;
    std::deque<std::shared_ptr<Pending>> FQueue;
    std::deque<std::shared_ptr<Pending>> FInProgress; // handled now, senders still waiting
    std::uint64_t FSession = 0;                       // 0: no port open
    bool FSendersWait = true;
    std::unique_ptr<EventHost::Signal> FWake;
};

} // namespace varnello
