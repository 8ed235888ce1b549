// PollEventHost's wait check: it runs while a wait lasts, at its interval and at once when a
// signal handler interrupts the system's wait, and it can end the wait.
#include "varnello/platform/PollEventHost.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

using namespace varnello;
using namespace std::chrono_literals;

namespace {

using Clock = EventHost::Clock;

TEST(PollEventHostWaitCheck, RunsAtItsIntervalAndCanEndTheWait) {
    PollEventHost host;
    const std::unique_ptr<EventHost::Wait> wait = host.NewWait();
    int checks = 0;
    host.SetWaitCheck(
        [&] {
            if (++checks == 3)
                wait->Quit();
        },
        20ms);
    const auto start = Clock::now();
    wait->Run(kNoWaitHandle, start + 30s);
    EXPECT_EQ(checks, 3);
    EXPECT_LT(Clock::now() - start, 5s); // ended by the check, not by its deadline
}

TEST(PollEventHostWaitCheck, AnEmptyCheckLeavesTheWaitToItsDeadline) {
    PollEventHost host;
    int checks = 0;
    host.SetWaitCheck([&] { ++checks; }, 1ms);
    host.SetWaitCheck({}, {});
    host.RunUntil(Clock::now() + 50ms);
    EXPECT_EQ(checks, 0);
}

void NoteSignal(int) {}

TEST(PollEventHostWaitCheck, ASignalHandledOnTheWaitingThreadRunsTheCheckAtOnce) {
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = NoteSignal; // without SA_RESTART, as Python sets its handlers
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);

    PollEventHost host;
    const std::unique_ptr<EventHost::Wait> wait = host.NewWait();
    std::atomic<bool> signalled = false;
    bool checkedAfterSignal = false;
    // An interval far beyond the test: only the interrupted wait can run the check in time.
    host.SetWaitCheck(
        [&] {
            if (signalled) {
                checkedAfterSignal = true;
                wait->Quit();
            }
        },
        60s);
    const pthread_t waiting = ::pthread_self();
    std::thread sender([&] {
        std::this_thread::sleep_for(100ms);
        signalled = true;
        ::pthread_kill(waiting, SIGUSR1);
    });
    const auto start = Clock::now();
    wait->Run(kNoWaitHandle, start + 30s);
    const auto took = Clock::now() - start;
    sender.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_TRUE(checkedAfterSignal);
    EXPECT_LT(took, 5s);
}

} // namespace
