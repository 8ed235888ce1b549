// The loop of PollEventHost. A wait waits at once on its own handle, every watched one and its
// deadline; the system's wait itself is WaitForReady, one per system.
#include "varnello/platform/PollEventHost.h"

#include "varnello/platform/ReadyWait.h"
#include "varnello/platform/WakeEvent.h"

#include <algorithm>

namespace varnello {

class PollEventHost::PollWatch final : public Watch {
public:
    PollWatch(PollEventHost& host, std::shared_ptr<Watched> watched)
        : FHost(host), FWatched(std::move(watched)) {}
    ~PollWatch() override {
        // A wait in progress may hold the entry in its snapshot: it must not run it any more.
        FWatched->Active = false;
        std::erase(FHost.FWatched, FWatched);
    }

private:
    PollEventHost& FHost;
    std::shared_ptr<Watched> FWatched;
};

class PollEventHost::PollWait final : public Wait {
public:
    explicit PollWait(PollEventHost& host) : FHost(host) {}

    void Run(WaitHandle handle, std::optional<Clock::time_point> deadline) override {
        FRunning = true;
        FQuit = false;
        FHandle = handle;
        while (!FQuit) {
            // A snapshot: a watch may end, or a new one begin, while the callbacks run.
            FSnapshot = FHost.FWatched;
            FHandles.clear();
            if (FHandle != kNoWaitHandle)
                FHandles.push_back(FHandle);
            for (const auto& watched : FSnapshot)
                FHandles.push_back(watched->Handle);
            if (!WaitForReady(FHandles, FHost.CheckDue(FHost.NextDue(deadline)), FReady))
                break; // nothing can be waited for; never spin
            std::size_t next = 0;
            if (FHandle != kNoWaitHandle && FReady[next++])
                break;
            for (std::size_t i = 0; i < FSnapshot.size(); ++i)
                if (FReady[next + i] && FSnapshot[i]->Active)
                    FSnapshot[i]->OnReadable();
            FHost.RunDueActions();
            // Last, as the check may end this wait (Quit) or close what it watched.
            if (FHost.FWaitCheck && std::find(FReady.begin(), FReady.end(), true) == FReady.end())
                std::function<void()>(FHost.FWaitCheck)(); // a copy: the check may replace it
            if (deadline && Clock::now() >= *deadline)
                break;
        }
        FSnapshot.clear();
        FHandle = kNoWaitHandle;
        FRunning = false;
    }

    void Quit() override {
        if (!FRunning)
            return;
        FQuit = true;
        FHandle = kNoWaitHandle; // the owner may close it straight away
    }

private:
    PollEventHost& FHost;
    bool FRunning = false;
    bool FQuit = false;
    WaitHandle FHandle = kNoWaitHandle;
    std::vector<std::shared_ptr<Watched>> FSnapshot;
    std::vector<WaitHandle> FHandles;
    std::vector<bool> FReady;
};

PollEventHost::PollEventHost() = default;
PollEventHost::~PollEventHost() = default;

std::unique_ptr<EventHost::Signal> PollEventHost::NewSignal(std::function<void()> onRaised) {
    return NewWakeSignal(*this, std::move(onRaised));
}

std::unique_ptr<EventHost::Watch> PollEventHost::WatchReadable(WaitHandle descriptor,
                                                               std::function<void()> onReadable) {
    auto watched = std::make_shared<Watched>(Watched{descriptor, std::move(onReadable)});
    FWatched.push_back(watched);
    return std::make_unique<PollWatch>(*this, std::move(watched));
}

std::unique_ptr<EventHost::Wait> PollEventHost::NewWait() {
    return std::make_unique<PollWait>(*this);
}

void PollEventHost::After(Clock::duration delay, std::function<void()> action) {
    FTimed.push_back(Timed{Clock::now() + delay, std::move(action)});
}

std::optional<EventHost::Clock::time_point>
PollEventHost::NextDue(std::optional<Clock::time_point> deadline) const {
    for (const Timed& timed : FTimed)
        if (!deadline || timed.Due < *deadline)
            deadline = timed.Due;
    return deadline;
}

void PollEventHost::SetWaitCheck(std::function<void()> check, Clock::duration every) {
    FWaitCheck = std::move(check);
    FWaitCheckEvery = every;
}

std::optional<EventHost::Clock::time_point>
PollEventHost::CheckDue(std::optional<Clock::time_point> due) const {
    if (!FWaitCheck)
        return due;
    const Clock::time_point check = Clock::now() + FWaitCheckEvery;
    return due && *due < check ? due : check;
}

void PollEventHost::RunDueActions() {
    // One at a time, each taken out first: an action may add actions, or run a wait of its own
    // in which the others come due.
    for (;;) {
        const auto now = Clock::now();
        const auto due = std::find_if(FTimed.begin(), FTimed.end(),
                                      [&](const Timed& timed) { return timed.Due <= now; });
        if (due == FTimed.end())
            return;
        const std::function<void()> action = std::move(due->Action);
        FTimed.erase(due);
        action();
    }
}

void PollEventHost::RunUntil(Clock::time_point deadline) {
    PollWait wait(*this);
    wait.Run(kNoWaitHandle, deadline);
}

} // namespace varnello
