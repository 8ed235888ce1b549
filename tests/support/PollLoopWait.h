// Test helpers for code that waits in a PollEventHost: run the host's loop until a condition
// holds or a deadline passes (so that the workers' notifications are handled meanwhile), and
// measure how long a call took.
#pragma once

#include "varnello/platform/PollEventHost.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace varnello;

template <class Condition>
bool RunEventsUntil(PollEventHost& host, Condition condition, int timeoutMs = 5000) {
    using Clock = PollEventHost::Clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        host.RunUntil(std::min(now + std::chrono::milliseconds(1), deadline));
    }
    return true;
}

// Waits for `condition` without running any loop, so that no notification is handled meanwhile.
template <class Condition> bool SleepUntil(Condition condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Milliseconds since it was made.
class Stopwatch {
public:
    long long ElapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - FStart).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point FStart = Clock::now();
};
