// Reading and line events: Read's results and waits, and the notifications of the receive
// worker, against the recording fake.
#include "tests/varnello/serial/FakeCommFixture.h"

#include <chrono>

using namespace std::chrono_literals;

// Each row gives the driver's event mask and error bits and the notifications they must cause.
// Error bits are passed on filtered: overrun with break reports just 2, while framing and parity
// together report 8 + 4 = 12.
TEST_F(FakeComm, NotificationsRunOnTheUiThreadInTheOrderErrorBreakReceive) {
    const struct {
        const char* name;
        std::uint32_t mask;
        std::uint32_t errors;
        std::string input;
        std::vector<std::string> events;
    } cases[] = {
        {"break, characters and an overrun",
         kEvBreak | kEvRxChar,
         kCeOverrun | kCeBreak,
         "abcde",
         {"error 2", "break", "receive 5"}},
        {"framing and parity errors", kEvErr, kCeFrame | kCeRxParity, "", {"error 12"}},
        {"overflow and break bits are no line errors", kEvErr, kCeRxOver | kCeBreak, "", {}},
        {"characters already taken", kEvRxChar, 0, "", {}},
        {"events outside the mask", 0x0004, 0, "", {}},
    };
    std::vector<std::string> events;
    bool workerWaited = true;
    std::size_t waitsAtFirstEvent = 0;
    // Used by all three handlers, so the list keeps their order across kinds.
    const auto record = [&](std::string event) {
        EXPECT_EQ(std::this_thread::get_id(), hostThread);
        // The worker is blocked until the notification is handled: it has not waited again.
        if (events.empty())
            waitsAtFirstEvent = driver->Calls("WaitCommEvent").size();
        else if (driver->Calls("WaitCommEvent").size() != waitsAtFirstEvent)
            workerWaited = false;
        events.push_back(std::move(event));
    };
    comm.OnError = [&](TCustomCommX&, std::int32_t bits) {
        record("error " + std::to_string(bits));
    };
    comm.OnBreak = [&](TCustomCommX& sender) {
        EXPECT_EQ(&sender, &comm);
        record("break");
    };
    comm.OnReceive = [&](TCustomCommX&, std::int32_t size) {
        record("receive " + std::to_string(size));
        // Takes the characters away, so the next row starts with an empty input.
        comm.PurgeReceive();
    };
    OpenPort();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // The case's wake-up (none for events outside the mask), then an empty error event: the
        // worker has handled both when it waits for the next event.
        const std::size_t wakeUps = (c.mask & 0x00C1) != 0 ? 2 : 1;
        // Read before the events are raised, so the wait below counts only this row's wake-ups.
        const std::size_t waits = driver->Calls("WaitCommEvent").size();
        Port().Arrive(c.input, false);
        Port().LineEvent(c.mask, c.errors);
        Port().LineEvent(kEvErr, 0);
        // Waiting for the worker's progress instead of a fixed time also makes the rows with no
        // notifications conclusive: by then the worker has been through the event.
        ASSERT_TRUE(RunEventsUntil(
            [&] { return driver->Calls("WaitCommEvent").size() >= waits + wakeUps; }));
        EXPECT_EQ(events, c.events);
    }
    EXPECT_TRUE(workerWaited);
}

TEST_F(FakeComm, NotificationsOfAClosedPortAreIgnoredEvenAfterAReopen) {
    int received = 0;
    comm.OnReceive = [&](TCustomCommX&, std::int32_t) { ++received; };
    OpenPort();
    Port().Arrive("late"); // the worker reports it; the UI thread handles nothing before Close
    // Sleeps without running the host's loop, so the worker's notification stays queued until
    // after the port has been closed and reopened.
    ASSERT_TRUE(SleepUntil([&] { return driver->Calls("ClearCommError").size() >= 1; }));
    comm.Close();
    comm.Open();
    Port().Arrive("x", false); // input that a stale notification would report
    // Gives the queued notification 100 ms to be delivered; it belongs to the earlier opening and
    // must not reach the handler.
    RunEventsUntil([] { return false; }, 100);
    EXPECT_EQ(received, 0);
}

TEST_F(FakeComm, ReadRefusesAClosedPortAndANullBuffer) {
    char buffer[8];
    EXPECT_EQ(comm.Read(buffer, 8), -1);
    OpenPort();
    // A refusal is -1, apart from the 0 of a time-out without input. The empty call list below
    // shows that neither refusal asked the driver for data.
    EXPECT_EQ(comm.Read(nullptr, 8), -1);
    EXPECT_TRUE(driver->Calls("ReadAvailable").empty());
}

TEST_F(FakeComm, ReadReturnsWhatArrivedWhenTheTimeOutPasses) {
    const struct {
        std::string arriving;
        std::int32_t result;
    } cases[] = {{"", 0}, {"abc", 3}};
    comm.SetTimeOutReceive(300);
    OpenPort();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // Arrives while Read is waiting. The reference to `c` stays valid because Read lasts
        // longer than the 30 ms.
        Later(30, [&] { Port().Arrive(c.arriving); });
        char buffer[5] = {};
        const Stopwatch clock;
        EXPECT_EQ(comm.Read(buffer, 5), c.result);
        EXPECT_GE(clock.ElapsedMs(), 300);
        EXPECT_LT(clock.ElapsedMs(), 1300);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.result)), c.arriving);
    }
}

TEST_F(FakeComm, ReadReturnsAsSoonAsTheCountHasArrivedInPieces) {
    comm.SetTimeOutReceive(10000);
    OpenPort();
    Later(20, [&] { Port().Arrive("he"); });
    // Six bytes come in two pieces and five are wanted, so Read has to go on after "he" and end
    // during the second piece.
    Later(40, [&] { Port().Arrive("llo!"); });
    char buffer[5] = {};
    const Stopwatch clock;
    EXPECT_EQ(comm.Read(buffer, 5), 5);
    EXPECT_LT(clock.ElapsedMs(), 5000);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(comm.GetInputCount(), 1); // the rest stays for the next read
}

TEST_F(FakeComm, AReadStartedInsideAnotherReadsWaitIsRefused) {
    comm.SetTimeOutReceive(10000);
    OpenPort();
    // Starts at 0, so the -1 expected below can only come from the inner call.
    std::int32_t inner = 0;
    Later(20, [&] {
        char other[2];
        inner = comm.Read(other, 2);
        // Sent after the inner attempt; both bytes must go to the outer read, which shows that the
        // refusal took nothing from it.
        Port().Arrive("ok");
    });
    char buffer[2];
    EXPECT_EQ(comm.Read(buffer, 2), 2);
    EXPECT_EQ(inner, -1);
}

TEST_F(FakeComm, ReadEndsWithMinusOneWhenThePortGoesAwayDuringTheWait) {
    const struct {
        const char* name;
        std::function<void(FakeComm&)> action;
    } cases[] = {
        {"closed by a handler", [](FakeComm& f) { f.comm.Close(); }},
        {"hung up", [](FakeComm& f) { f.Port().HangUp(); }},
    };
    comm.SetTimeOutReceive(10000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row closes the port, so the second needs it opened again.
        if (!comm.IsOpen())
            OpenPort();
        Later(30, [&] { c.action(*this); });
        char buffer[4];
        const Stopwatch clock;
        EXPECT_EQ(comm.Read(buffer, 4), -1);
        EXPECT_LT(clock.ElapsedMs(), 5000);
    }
    // A hung-up port leaves the receive worker waiting for Close, not spinning.
    const auto waits = driver->Calls("WaitCommEvent").size();
    RunEventsUntil([] { return false; }, 100);
    EXPECT_EQ(driver->Calls("WaitCommEvent").size(), waits);
    comm.Close();
    EXPECT_FALSE(comm.IsOpen());
}
