// The hidden notification window: a message queue guarded by a mutex, and the host's signal that
// wakes the UI thread's event loop.
#include "varnello/serial/CommNotifyWindow.h"

#include <algorithm>

namespace varnello {

CommNotifyWindow::CommNotifyWindow(EventHost& host, Procedure procedure,
                                   std::function<void()> onNudge)
    : FProcedure(std::move(procedure)), FOnNudge(std::move(onNudge)) {
    FWake = host.NewSignal([this] { Dispatch(); });
}

CommNotifyWindow::~CommNotifyWindow() {
    {
        std::lock_guard lock(FMutex);
        FSession = 0;
        FQueue.clear();
        ReleaseAll();
    }
    FReleased.notify_all();
    FWake.reset();
}

void CommNotifyWindow::Send(std::uint64_t session, std::uint32_t msg, std::int32_t lParam) {
    auto pending = std::make_shared<Pending>();
    pending->Session = session;
    pending->Message.Msg = msg;
    pending->Message.LParam = lParam;
    std::unique_lock lock(FMutex);
    if (session != FSession)
        return;
    FQueue.push_back(pending);
    pending->Released = !FSendersWait;
    Signal();
    FReleased.wait(lock, [&] { return pending->Released; });
}

void CommNotifyWindow::Nudge() {
    FNudged = true;
    Signal();
}

void CommNotifyWindow::Signal() {
    FWake->Raise();
}

void CommNotifyWindow::OpenSession(std::uint64_t session) {
    std::lock_guard lock(FMutex);
    FSession = session;
}

void CommNotifyWindow::CloseSession() {
    {
        std::lock_guard lock(FMutex);
        FSession = 0;
        FQueue.clear();
        ReleaseAll();
    }
    FReleased.notify_all();
}

void CommNotifyWindow::SetSendersWait(bool wait) {
    {
        std::lock_guard lock(FMutex);
        FSendersWait = wait;
        if (!wait)
            ReleaseAll();
    }
    FReleased.notify_all();
}

void CommNotifyWindow::ReleaseAll() {
    for (auto& pending : FQueue)
        pending->Released = true;
    for (auto& pending : FInProgress)
        pending->Released = true;
}

void CommNotifyWindow::Dispatch() {
    for (;;) {
        std::shared_ptr<Pending> pending;
        {
            std::lock_guard lock(FMutex);
            if (FQueue.empty())
                break;
            pending = FQueue.front();
            FQueue.pop_front();
            if (pending->Session != FSession) {
                pending->Released = true;
                continue;
            }
            FInProgress.push_back(pending);
        }
        // A handler may run a nested event loop, which dispatches later messages meanwhile.
        FProcedure(pending->Message);
        {
            std::lock_guard lock(FMutex);
            FInProgress.erase(std::find(FInProgress.begin(), FInProgress.end(), pending));
            pending->Released = true;
        }
        FReleased.notify_all();
    }
    FReleased.notify_all(); // senders of dropped messages
    // Messages alone wake no wait: Read watches the port itself, and only the waits that a
    // nudge is for need to look again.
    if (FNudged.exchange(false))
        FOnNudge();
}

} // namespace varnello
