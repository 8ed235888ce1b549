// The event host of a program without a window (varnello-cli, tests, benchmarks): its loop waits
// on the watched handles at once (ppoll on Linux, WaitForMultipleObjects on Windows), and runs
// only inside the serial component's waits (and RunUntil), so an idle program sleeps in the
// kernel.
#pragma once

#include "varnello/serial/EventHost.h"

#include <memory>
#include <vector>

namespace varnello {

class PollEventHost final : public EventHost {
public:
    PollEventHost();
    ~PollEventHost() override;
    PollEventHost(const PollEventHost&) = delete;
    PollEventHost& operator=(const PollEventHost&) = delete;

    std::unique_ptr<Watch> WatchReadable(WaitHandle handle,
                                         std::function<void()> onReadable) override;
    std::unique_ptr<Signal> NewSignal(std::function<void()> onRaised) override;
    std::unique_ptr<Wait> NewWait() override;

    // Runs the loop (the watches and the actions due) until `deadline`.
    void RunUntil(Clock::time_point deadline);
    // Runs `action` once in the loop when `delay` has passed (a single-shot timer).
    void After(Clock::duration delay, std::function<void()> action);
    // Runs `check` in every wait of the loop at least every `every`, and whenever the system's
    // wait ends with nothing ready, which is also how a signal handler that ran on this thread
    // shows (ppoll's EINTR). For a program that must notice Ctrl+C, or another thread's word,
    // while a read waits on a silent line; an empty `check` ends it.
    void SetWaitCheck(std::function<void()> check, Clock::duration every);

    struct Watched {
        WaitHandle Handle;
        std::function<void()> OnReadable;
        bool Active = true; // false once its Watch has ended
    };

private:
    class PollWatch;
    class PollWait;

    struct Timed {
        Clock::time_point Due;
        std::function<void()> Action;
    };
    // The earliest deadline of a wait: its own, or the next action's.
    std::optional<Clock::time_point> NextDue(std::optional<Clock::time_point> deadline) const;
    // `due`, or sooner when the wait check comes due first.
    std::optional<Clock::time_point> CheckDue(std::optional<Clock::time_point> due) const;
    void RunDueActions();

    std::vector<std::shared_ptr<Watched>> FWatched;
    std::vector<Timed> FTimed;
    std::function<void()> FWaitCheck;
    Clock::duration FWaitCheckEvery{};
};

} // namespace varnello
