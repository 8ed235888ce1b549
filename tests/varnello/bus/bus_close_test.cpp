// Ending a call that waits on the line: Close from another thread, and the wait check a program
// gives for its own Ctrl+C, against the real varnello-sim on a pseudo-terminal.
#include "tests/support/SimProcess.h"
#include "varnello/varnello.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>

using namespace varnello;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Far below what each call would wait to its end (60 s, 96 s), far above a loaded machine's
// thread switch.
constexpr auto kEndsWithin = 5s;

// Until the servo has taken `count` frames from the call: it waits on the line then.
bool WaitForFrames(const SimProcess& sim, std::size_t count) {
    const auto deadline = Clock::now() + kEndsWithin;
    while (sim.DeviceFrames().size() < count) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct WaitingCall {
    const char* name;
    std::vector<std::string> simArgs;
    std::size_t framesBeforeEnd; // the call waits once the servo has taken these
    std::function<ResultStatus(Bus&)> call;
};

void PrintTo(const WaitingCall& call, std::ostream* out) {
    *out << call.name;
}

const WaitingCall kWaitingCalls[] = {
    {"a scan of 96 probes of 1 s each",
     {"--fault", "silent"},
     1,
     [](Bus& bus) -> ResultStatus {
         return bus.Scan({{}, {}, 1s});
     }},
    {"a memory read waiting 60 s",
     {"--fault", "silent"},
     1,
     [](Bus& bus) -> ResultStatus {
         bus.SetTimeout(60s);
         return bus.ReadParameters(1);
     }},
    // The fresh read, then the write: its answer comes at once, and the 500 ms pause follows.
    {"a memory write, in the pause while the servo stores it",
     {},
     2,
     [](Bus& bus) -> ResultStatus {
         ParameterSet set;
         set.stretch = 90;
         return bus.WriteParameters(1, set);
     }},
};

class BusEndsAWaitingCall : public testing::TestWithParam<WaitingCall> {};

TEST_P(BusEndsAWaitingCall, CloseFromAnotherThreadFailsTheCallAtOnce) {
    SimProcess sim(GetParam().simArgs);
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    auto result = std::async(std::launch::async, [&] { return GetParam().call(bus); });
    ASSERT_TRUE(WaitForFrames(sim, GetParam().framesBeforeEnd));
    const auto closing = Clock::now();
    bus.Close();
    const auto closed = Clock::now() - closing;
    ASSERT_EQ(result.wait_for(kEndsWithin), std::future_status::ready);
    const ResultStatus ended = result.get();
    EXPECT_LT(closed, kEndsWithin);
    EXPECT_EQ(ended.Status(), ServoStatus::PortClosed) << ended.Text();
    EXPECT_FALSE(bus.IsOpen());
    EXPECT_EQ(bus.ReadVersion(1).Status(), ServoStatus::PortClosed);
}

TEST_P(BusEndsAWaitingCall, AWaitCheckThatAnswersTrueClosesTheBusAndFailsTheCall) {
    SimProcess sim(GetParam().simArgs);
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    std::atomic<bool> interrupted = false;
    std::atomic<std::thread::id> checkedOn;
    bus.SetWaitCheck(
        [&] {
            checkedOn = std::this_thread::get_id();
            return interrupted.load();
        },
        20ms);
    std::thread::id callerId;
    auto result = std::async(std::launch::async, [&] {
        callerId = std::this_thread::get_id();
        return GetParam().call(bus);
    });
    ASSERT_TRUE(WaitForFrames(sim, GetParam().framesBeforeEnd));
    interrupted = true;
    ASSERT_EQ(result.wait_for(kEndsWithin), std::future_status::ready);
    const ResultStatus ended = result.get();
    EXPECT_EQ(ended.Status(), ServoStatus::PortClosed) << ended.Text();
    EXPECT_EQ(checkedOn.load(), callerId); // asked on the caller's thread, inside its wait
    EXPECT_FALSE(bus.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Calls, BusEndsAWaitingCall, testing::ValuesIn(kWaitingCalls),
                         [](const testing::TestParamInfo<WaitingCall>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// The adapter goes while a read waits for a silent servo: the wait ends on the hang-up, not at
// the time-out, and neither this call nor the next waits or spins on the dead line.
TEST(BusHangUp, AHangUpDuringTheWaitEndsTheReadAtOnce) {
    SimProcess sim({"--fault", "silent"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    bus.SetTimeout(60s);
    auto result = std::async(std::launch::async, [&] { return bus.ReadParameters(1); });
    ASSERT_TRUE(WaitForFrames(sim, 1));
    ::kill(sim.Pid(), SIGKILL); // its pseudo-terminal goes with it, as an unplugged adapter
    ASSERT_EQ(result.wait_for(kEndsWithin), std::future_status::ready);
    const ResultStatus ended = result.get();
    EXPECT_EQ(ended.Status(), ServoStatus::PortHungUp) << ended.Text();
    EXPECT_TRUE(bus.LineHungUp());
    const auto again = Clock::now();
    EXPECT_EQ(bus.ReadVersion(1).Status(), ServoStatus::PortHungUp);
    EXPECT_LT(Clock::now() - again, kEndsWithin);
    EXPECT_TRUE(bus.IsOpen()); // hung up, not closed: Close is still the program's to call
}

TEST(BusWaitCheck, ACheckThatAnswersFalseLeavesTheCallToEndAsItWould) {
    SimProcess sim({"--fault", "silent"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    bus.SetTimeout(300ms);
    std::atomic<int> checks = 0;
    bus.SetWaitCheck(
        [&] {
            ++checks;
            return false;
        },
        20ms);
    EXPECT_EQ(bus.ReadVersion(1).Status(), ServoStatus::NoReply);
    EXPECT_GT(checks.load(), 0);
    EXPECT_TRUE(bus.IsOpen());
    // Still usable: a check that never fires changes nothing on the line.
    EXPECT_EQ(bus.ReadVersion(1).Status(), ServoStatus::NoReply);
}

TEST(BusWaitCheck, AnExchangeThatIsAnsweredAtOnceNeverAsks) {
    SimProcess sim;
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    std::atomic<int> checks = 0;
    bus.SetWaitCheck(
        [&] {
            ++checks;
            return false;
        },
        10s);
    ASSERT_TRUE(bus.ReadParameters(1));
    EXPECT_EQ(checks.load(), 0);
}

} // namespace
