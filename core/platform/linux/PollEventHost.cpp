// The poll() loop of PollEventHost. A wait polls its own descriptor, every watched one and its
// deadline (ppoll, so a deadline is kept to the microsecond, as a precise timer would).
#include "core/platform/PollEventHost.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>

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

    void Run(int descriptor, std::optional<Clock::time_point> deadline) override {
        FRunning = true;
        FQuit = false;
        FDescriptor = descriptor;
        while (!FQuit) {
            // A snapshot: a watch may end, or a new one begin, while the callbacks run.
            FSnapshot = FHost.FWatched;
            FPolls.clear();
            if (FDescriptor >= 0)
                FPolls.push_back(pollfd{FDescriptor, POLLIN, 0});
            for (const auto& watched : FSnapshot)
                FPolls.push_back(pollfd{watched->Descriptor, POLLIN, 0});
            timespec left{};
            const std::optional<Clock::time_point> due = FHost.NextDue(deadline);
            if (due) {
                const auto rest = std::max(*due - Clock::now(), Clock::duration::zero());
                const auto seconds = std::chrono::floor<std::chrono::seconds>(rest);
                left.tv_sec = static_cast<time_t>(seconds.count());
                left.tv_nsec = static_cast<long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(rest - seconds).count());
            }
            const int ready = ::ppoll(FPolls.data(), FPolls.size(), due ? &left : nullptr, nullptr);
            if (ready < 0 && errno != EINTR)
                break; // nothing can be waited for; never spin
            std::size_t next = 0;
            if (FDescriptor >= 0 && FPolls[next++].revents != 0)
                break;
            for (std::size_t i = 0; i < FSnapshot.size() && ready > 0; ++i)
                if (FPolls[next + i].revents != 0 && FSnapshot[i]->Active)
                    FSnapshot[i]->OnReadable();
            FHost.RunDueActions();
            if (deadline && Clock::now() >= *deadline)
                break;
        }
        FSnapshot.clear();
        FDescriptor = -1;
        FRunning = false;
    }

    void Quit() override {
        if (!FRunning)
            return;
        FQuit = true;
        FDescriptor = -1; // the owner may close it straight away
    }

private:
    PollEventHost& FHost;
    bool FRunning = false;
    bool FQuit = false;
    int FDescriptor = -1;
    std::vector<std::shared_ptr<Watched>> FSnapshot;
    std::vector<pollfd> FPolls;
};

PollEventHost::PollEventHost() = default;
PollEventHost::~PollEventHost() = default;

std::unique_ptr<EventHost::Watch> PollEventHost::WatchReadable(int descriptor,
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
    wait.Run(-1, deadline);
}
