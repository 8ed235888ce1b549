// Win32EventHost, the serial component's event host on the window's message pump: a wait ends on
// its handle, on a signal raised by another thread, on its deadline and on Quit; watches run
// inside a wait, and a watch may run a wait of its own; window messages go on meanwhile.
#include "tests/windows/win32/Operator.h"
#include "window/win32/Win32WidgetSet.h"

#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using varnello::EventHost;

namespace {

// A manual-reset event that another thread sets after a delay.
class LaterEvent {
public:
    LaterEvent() : FHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~LaterEvent() {
        if (FThread.joinable())
            FThread.join();
        ::CloseHandle(FHandle);
    }
    void SetAfter(std::chrono::milliseconds delay) {
        FThread = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            ::SetEvent(FHandle);
        });
    }
    HANDLE Handle() const { return FHandle; }

private:
    HANDLE FHandle;
    std::thread FThread;
};

double SecondsSince(EventHost::Clock::time_point start) {
    return std::chrono::duration<double>(EventHost::Clock::now() - start).count();
}

EventHost& Host() {
    return Win32Widgets().Host();
}

TEST(Win32EventHost, AWaitEndsOnItsHandleOnItsDeadlineAndOnQuit) {
    auto wait = Host().NewWait();
    LaterEvent ready;
    ready.SetAfter(50ms);
    auto start = EventHost::Clock::now();
    wait->Run(ready.Handle(), start + 5s);
    EXPECT_EQ(::WaitForSingleObject(ready.Handle(), 0), WAIT_OBJECT_0);
    EXPECT_LT(SecondsSince(start), 2.0);

    start = EventHost::Clock::now();
    wait->Run(varnello::kNoWaitHandle, start + 150ms);
    EXPECT_GE(SecondsSince(start), 0.149);
    EXPECT_LT(SecondsSince(start), 2.0);

    // Quit from inside the wait (a later call, as a notification would): it ends at once.
    start = EventHost::Clock::now();
    const auto alive = std::make_shared<int>(0);
    Widgets().CallLater(30, alive, [&] { wait->Quit(); });
    wait->Run(varnello::kNoWaitHandle, start + 5s);
    EXPECT_LT(SecondsSince(start), 2.0);
    // A Quit made while it does not run is forgotten.
    wait->Quit();
    start = EventHost::Clock::now();
    wait->Run(varnello::kNoWaitHandle, start + 100ms);
    EXPECT_GE(SecondsSince(start), 0.099);
}

TEST(Win32EventHost, ASignalRaisedOnAnotherThreadRunsOnTheHostsThread) {
    const std::thread::id hostThread = std::this_thread::get_id();
    std::thread::id ranOn;
    auto wait = Host().NewWait();
    auto signal = Host().NewSignal([&] {
        ranOn = std::this_thread::get_id();
        wait->Quit();
    });
    const auto start = EventHost::Clock::now();
    std::thread raiser([&] {
        std::this_thread::sleep_for(50ms);
        signal->Raise();
    });
    wait->Run(varnello::kNoWaitHandle, start + 5s);
    raiser.join();
    EXPECT_EQ(ranOn, hostThread);
    EXPECT_LT(SecondsSince(start), 2.0);
}

TEST(Win32EventHost, AWatchMayRunAWaitOfItsOwnInsideAnother) {
    LaterEvent outerReady, watched, innerReady;
    std::vector<std::string> order;
    auto outer = Host().NewWait();
    auto inner = Host().NewWait();
    auto watch = Host().WatchReadable(watched.Handle(), [&] {
        ::ResetEvent(watched.Handle());
        order.push_back("watch");
        innerReady.SetAfter(50ms);
        inner->Run(innerReady.Handle(), EventHost::Clock::now() + 5s);
        order.push_back("inner done");
        outerReady.SetAfter(10ms);
    });
    watched.SetAfter(20ms);
    // Window messages are handled meanwhile too.
    int laterCalls = 0;
    const auto alive = std::make_shared<int>(0);
    Widgets().CallLater(10, alive, [&] { ++laterCalls; });
    outer->Run(outerReady.Handle(), EventHost::Clock::now() + 5s);
    order.push_back("outer done");
    EXPECT_EQ(order, (std::vector<std::string>{"watch", "inner done", "outer done"}));
    EXPECT_EQ(laterCalls, 1);
}

TEST(Win32EventHost, AnEndedWatchRunsNoMore) {
    LaterEvent watched;
    int runs = 0;
    auto watch = Host().WatchReadable(watched.Handle(), [&] { ++runs; });
    watch.reset();
    watched.SetAfter(0ms);
    win32_operator::RunFor(100ms);
    EXPECT_EQ(runs, 0);
}

} // namespace
