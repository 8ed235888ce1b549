// WaitForReady on Linux: ppoll, so a deadline is kept to the microsecond, as a precise timer
// would.
#include "varnello/platform/ReadyWait.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>

namespace varnello {

bool WaitForReady(const std::vector<WaitHandle>& handles,
                  std::optional<EventHost::Clock::time_point> due, std::vector<bool>& ready) {
    // Kept per thread so that its capacity is reused from one wait to the next and no two threads
    // share it.
    thread_local std::vector<pollfd> polls;
    polls.clear();
    for (const WaitHandle handle : handles)
        polls.push_back(pollfd{handle, POLLIN, 0});
    timespec left{};
    if (due) {
        // A due time already past counts as zero, so ppoll looks once and returns.
        const auto rest =
            std::max(*due - EventHost::Clock::now(), EventHost::Clock::duration::zero());
        // ppoll refuses a nanosecond part of a whole second or more: 1.5 s must go as 1 and
        // 500000000.
        const auto seconds = std::chrono::floor<std::chrono::seconds>(rest);
        left.tv_sec = static_cast<time_t>(seconds.count());
        left.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(rest - seconds).count());
    }
    const int count = ::ppoll(polls.data(), polls.size(), due ? &left : nullptr, nullptr);
    ready.assign(handles.size(), false);
    // A signal ends the wait as a success with nothing ready.
    if (count < 0)
        return errno == EINTR;
    // Errors and hang-ups count as ready too.
    for (std::size_t i = 0; i < polls.size() && count > 0; ++i)
        ready[i] = polls[i].revents != 0;
    return true;
}

} // namespace varnello
