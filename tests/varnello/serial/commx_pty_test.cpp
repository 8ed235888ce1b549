// The serial component on the real POSIX driver, against pseudo-terminals: the test plays the
// device on the master side.
#include "tests/support/PollLoopWait.h"
#include "tests/support/PseudoTerminal.h"
#include "varnello/platform/PollEventHost.h"
#include "varnello/platform/SystemPortDriver.h"
#include "varnello/serial/CommX.h"
#include "varnello/serial/ServoLine.h"

#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

using namespace varnello;

namespace {
// Runs the component over a real pseudo-terminal, so bytes, line rates, time-outs and hang-ups
// pass through the operating system. The fixture owns the terminal and the component; the
// component gets its device path from the fixture whenever it resolves the port. Most tests open
// the port, act on the master side and then use a round trip to show that both directions still
// work. Events and timed actions run only while something on the test thread runs the host's loop.
PseudoTerminal::Bytes AllByteValues() {
    PseudoTerminal::Bytes bytes(256);
    // The values descend, so byte 0 is 255 and byte 255 is 0; a zero byte that ended the string
    // early would show up as missing data.
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<std::uint8_t>(255 - i);
    return bytes;
}

std::string AsString(const PseudoTerminal::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

double ProcessCpuMs() {
    // This clock adds up the CPU time of all threads in the process, so a spinning worker shows up
    // even while the test thread is idle.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}
} // namespace

// COM1 is the slave of the current pseudo-terminal; the window's settings.
class PtyComm : public testing::Test {
public:
    PtyComm() {
        // The lambda reads `pty` when it is called, not when it is set, so a terminal replaced
        // later is the one the next Open finds. The port number is ignored.
        comm.SetPortResolver([this](std::int32_t) { return pty->SlavePath(); });
        ConfigureServoLine(comm, 115200);
    }

    template <class Condition> bool RunEventsUntil(Condition condition, int timeoutMs = 5000) {
        return ::RunEventsUntil(host, condition, timeoutMs);
    }

    // Sends the bytes through the component and checks that the device side gets them, then
    // answers with the same bytes and checks that Read returns them.
    void RoundTrip(const PseudoTerminal::Bytes& bytes) {
        // A failed ASSERT here leaves only this helper; the calling test goes on with its next
        // line.
        ASSERT_TRUE(comm.SendString(AsString(bytes)));
        EXPECT_EQ(pty->ReadExactly(bytes.size()), bytes);
        ASSERT_TRUE(pty->WriteAll(bytes));
        std::string reply(bytes.size(), '\0');
        EXPECT_EQ(comm.Read(reply.data(), static_cast<std::int32_t>(reply.size())),
                  static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(reply, AsString(bytes));
    }

    const std::thread::id hostThread = std::this_thread::get_id();
    PollEventHost host;
    std::unique_ptr<PseudoTerminal> pty = std::make_unique<PseudoTerminal>();
    // Declared last and so destroyed first: the component goes while the host and the terminal it
    // uses still exist.
    TCommX comm{host, SystemPortDriver()};
};

TEST_F(PtyComm, OpensClosesAndReopens) {
    ASSERT_TRUE(pty->IsOpen());
    comm.Open();
    EXPECT_TRUE(comm.IsOpen());
    RoundTrip({0x80, 0x00});
    comm.Close();
    EXPECT_FALSE(comm.IsOpen());
    comm.Open();
    RoundTrip({0xA5, 0x5A, 0x00});
}

TEST_F(PtyComm, AllByteValuesRoundTripAtEveryRate) {
    for (const std::int32_t rate : {115200, 625000, 1250000}) {
        SCOPED_TRACE(rate);
        comm.SetBitRate(rate);
        // Only the first pass opens the port, with the rate already stored. The next two change
        // the rate on the open port, so both ways of applying it are covered.
        if (!comm.IsOpen())
            comm.Open();
        EXPECT_EQ(pty->LineRate(), static_cast<std::uint32_t>(rate));
        RoundTrip(AllByteValues());
    }
    // A rate set before Open is applied by it.
    comm.Close();
    comm.SetBitRate(625000);
    comm.Open();
    EXPECT_EQ(pty->LineRate(), 625000u);
}

TEST_F(PtyComm, ReadGivesWhatArrivedWhenTheTimeOutPasses) {
    const struct {
        PseudoTerminal::Bytes arriving;
        // Both cases ask for 5 bytes: with nothing arriving the result is 0, with three bytes it
        // is 3, not an error.
        std::int32_t result;
    } cases[] = {{{}, 0}, {{1, 2, 3}, 3}};
    comm.SetTimeOutReceive(300);
    comm.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ASSERT_TRUE(pty->WriteAll(c.arriving));
        char buffer[5];
        const Stopwatch clock;
        EXPECT_EQ(comm.Read(buffer, 5), c.result);
        // Partial data does not end the read early: it lasts the full 300 ms. The upper bound
        // leaves a second for scheduling delays.
        EXPECT_GE(clock.ElapsedMs(), 300);
        EXPECT_LT(clock.ElapsedMs(), 1300);
    }
}

TEST_F(PtyComm, PurgeReceiveDropsWaitingInput) {
    comm.Open();
    ASSERT_TRUE(pty->WriteAll({'o', 'l', 'd'}));
    // The purge must wait until all three bytes are counted; bytes arriving after it would survive
    // and spoil the round trip.
    ASSERT_TRUE(RunEventsUntil([&] { return comm.GetInputCount() == 3; }));
    comm.PurgeReceive();
    EXPECT_EQ(comm.GetInputCount(), 0);
    RoundTrip({'n', 'e', 'w'});
}

TEST_F(PtyComm, ASecondOpenerIsRefusedWhileThePortIsInUse) {
    comm.Open();
    TCommX second(host, SystemPortDriver());
    second.SetPortResolver([this](std::int32_t) { return pty->SlavePath(); });
    try {
        second.Open();
        ADD_FAILURE() << "the second Open succeeded";
    } catch (const ECommError& e) {
        EXPECT_STREQ(e.what(), comm_errors::kOpenFailed);
    }
    EXPECT_EQ(second.LastOpenFailure().Error, PortOpenError::Busy);
    EXPECT_FALSE(second.IsOpen());
    RoundTrip({'s', 't', 'i', 'l', 'l'});
    comm.Close();
    // The same component that was refused succeeds once the first has closed, so a Busy failure
    // leaves no lasting state.
    second.Open();
    EXPECT_TRUE(second.IsOpen());
}

TEST_F(PtyComm, OnReceiveRunsOnTheUiThreadWithTheWaitingCount) {
    std::vector<std::int32_t> sizes;
    comm.OnReceive = [&](TCustomCommX&, std::int32_t size) {
        EXPECT_EQ(std::this_thread::get_id(), hostThread);
        sizes.push_back(size);
        comm.PurgeReceive();
    };
    comm.Open();
    ASSERT_TRUE(pty->WriteAll({1, 2, 3, 4}));
    ASSERT_TRUE(RunEventsUntil([&] { return !sizes.empty(); }));
    EXPECT_EQ(sizes, std::vector<std::int32_t>{4});
}

TEST_F(PtyComm, HangUpDuringAReadEndsItAtOnceWithoutSpinningAndANewPortOpens) {
    comm.SetTimeOutReceive(10000);
    comm.Open();
    // Read blocks this thread, so the hang-up can only happen if Read itself runs the host's loop
    // while it waits.
    host.After(std::chrono::milliseconds(50), [&] { pty->HangUp(); });
    char buffer[4];
    const Stopwatch clock;
    // A dead port gives -1, which sets it apart from a time-out with no data, which gives 0.
    EXPECT_EQ(comm.Read(buffer, 4), -1);
    EXPECT_LT(clock.ElapsedMs(), 2000);

    // The port stays open but dead: the workers wait, they do not spin.
    const double cpuBefore = ProcessCpuMs();
    RunEventsUntil([] { return false; }, 500);
    // The condition above never holds, so the loop runs for the full 500 ms. One thread spinning
    // through it would use about 500 ms of CPU, twice this limit.
    EXPECT_LT(ProcessCpuMs() - cpuBefore, 250.0);
    EXPECT_EQ(comm.Read(buffer, 4), -1);
    EXPECT_TRUE(comm.SendString("lost")); // queued; the worker drops it

    comm.Close();
    pty = std::make_unique<PseudoTerminal>();
    comm.Open();
    RoundTrip({'b', 'a', 'c', 'k'});
}
