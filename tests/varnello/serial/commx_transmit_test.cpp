// Queued writing through the transmit worker: block sizes, back-pressure, AbortTransmit, the RTS
// bursts of the half-duplex modes and failed writes, against the recording fake.
#include "tests/varnello/serial/FakeCommFixture.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace {
// Byte i is i * 7 + i / 256, cut to eight bits. The factor 7 is odd, so 256 bytes in a row are all
// different, and the second term shifts each following run: byte 256 is 1 where byte 0 is 0. Two
// blocks of 2048 therefore differ (the second starts with 8), and a swapped or repeated block
// fails the comparison.
std::string Pattern(int size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    return bytes;
}

// Sizes come in call order, counted from the last ClearCalls, so a test that clears first sees its
// own writes alone.
std::vector<std::uint32_t> WriteSizes(const FakePortDriver& driver) {
    std::vector<std::uint32_t> sizes;
    for (const FakeCall& call : driver.Calls("Write"))
        sizes.push_back(call.A);
    return sizes;
}
} // namespace

TEST_F(FakeComm, WriteQueuesBlocksOfAtMostBufLenTrans) {
    // 5000 bytes split as 2048 + 2048 + 904, and 10 bytes stay one short block. With a limit of 1
    // the request becomes 5000 blocks, far more than the 32 that may be pending, so SendString has
    // to wait for room many times over.
    const struct {
        std::int32_t bufLen;
        int count;
        std::vector<std::uint32_t> blocks;
    } cases[] = {
        {2048, 5000, {2048, 2048, 904}},
        {2048, 10, {10}},
        {1, 5000, std::vector<std::uint32_t>(5000, 1)},
    };
    OpenPort();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufLen);
        comm.SetBufLenTrans(c.bufLen);
        driver->ClearCalls();
        const std::string data = Pattern(c.count);
        // The port stays open across the cases and its written text keeps growing, so each case
        // compares only what follows this prefix.
        const std::string before = Port().Written();
        ASSERT_TRUE(comm.SendString(data));
        ASSERT_TRUE(
            RunEventsUntil([&] { return Port().Written().size() == before.size() + c.count; }));
        EXPECT_EQ(Port().Written().substr(before.size()), data);
        EXPECT_EQ(WriteSizes(*driver), c.blocks);
        // The last byte can show up in the port before the worker has released its block, so the
        // count is waited for and not checked at once.
        EXPECT_TRUE(RunEventsUntil([&] { return comm.PendingBlocks() == 0; }));
        EXPECT_EQ(comm.PendingBytes(), 0);
        EXPECT_TRUE(
            driver->Calls("EscapeCommFunction").empty()); // no RTS change without half duplex
    }
}

TEST_F(FakeComm, WhatThePortTakesAtOnceGoesOutDirectlyAndTheRestKeepsItsOrder) {
    const struct {
        const char* name;
        TCommFlowCtrls flow;
        std::uint32_t takes;  // bytes the port takes at once
        bool blockPending;    // a held block waits for the worker when the write is made
        // With nothing queued and no half duplex this is the smaller of takes and the 10 bytes
        // sent. A queued block or a half-duplex mode makes it 0, whatever the port would take.
        std::uint32_t direct; // bytes expected to go out without the worker
    } cases[] = {
        {"all taken", cfcNone, 100, false, 10},
        {"part taken", cfcNone, 4, false, 4},
        {"driver cannot tell", cfcNone, 0, false, 0},
        {"behind a queued block", cfcNone, 100, true, 0},
        {"half duplex switches RTS in the worker", cfcHalfHigh, 100, false, 0},
        {"half duplex, low", cfcHalfLow, 100, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comm.SetFlowCtrl(c.flow);
        OpenPort();
        // The worker's writes are held, so what is written now went out directly.
        Port().HoldWrites(true);
        const std::string first = Pattern(5);
        // This block is sent before TakeAtOnce sets the case's value, and must be inside the held
        // write before the second request is made. Otherwise there would be nothing to overtake.
        if (c.blockPending) {
            ASSERT_TRUE(comm.SendString(first));
            ASSERT_TRUE(RunEventsUntil([&] { return Port().WriteInProgress(); }));
        }
        Port().TakeAtOnce(c.takes);
        driver->ClearCalls();
        const std::string data = Pattern(10);
        ASSERT_TRUE(comm.SendString(data));
        // No events are run between the request and this check. With 4 bytes taken, "direct" is
        // the first 4 bytes of data and the other 6 wait for the worker.
        EXPECT_EQ(Port().Written(), data.substr(0, c.direct));
        if (c.blockPending) // nothing may overtake the queued block
            EXPECT_TRUE(driver->Calls("WriteNow").empty());
        Port().HoldWrites(false);
        const std::string all = (c.blockPending ? first : std::string()) + data;
        ASSERT_TRUE(RunEventsUntil([&] { return Port().Written().size() == all.size(); }));
        EXPECT_EQ(Port().Written(), all);
        EXPECT_TRUE(RunEventsUntil([&] { return comm.PendingBlocks() == 0; }));
        // Closing here gives the next case a freshly opened port, whose written text is compared
        // from its start.
        comm.Close();
    }
}

// 40 one-byte blocks against a limit of 32, with writes held: SendString cannot return until
// something lets the worker go on, and only the timer started here does that.
TEST_F(FakeComm, WriteWaitsWhile32BlocksArePendingAndKeepsTheLoopRunning) {
    comm.SetBufLenTrans(1);
    OpenPort();
    Port().HoldWrites(true);
    int pendingWhileWaiting = -1;
    bool timerRan = false;
    // The probe re-arms itself every 5 ms until it sees the full queue. It refers to itself and to
    // the locals by reference, which holds because SendString cannot finish before the probe
    // releases the writes and stops re-arming.
    std::function<void()> probe = [&] {
        timerRan = true; // the UI keeps running inside Write's wait
        // The block being written still counts as pending, so a full queue is 32 including that
        // one.
        if (comm.PendingBlocks() == 32 && Port().WriteInProgress()) {
            pendingWhileWaiting = comm.PendingBlocks();
            Port().HoldWrites(false);
        } else {
            Later(5, probe);
        }
    };
    Later(5, probe);
    const std::string data = Pattern(40);
    EXPECT_TRUE(comm.SendString(data));
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(pendingWhileWaiting, 32);
    ASSERT_TRUE(RunEventsUntil([&] { return Port().Written().size() == 40; }));
    EXPECT_EQ(Port().Written(), data);
}

TEST_F(FakeComm, WriteReturnsFalseWhenThePortClosesDuringTheWait) {
    comm.SetBufLenTrans(1);
    OpenPort();
    Port().HoldWrites(true);
    // The timer can only fire because the wait inside SendString runs the event loop. By then 32
    // of the 40 blocks fill the queue and the call is waiting for room.
    Later(50, [&] { comm.Close(); });
    // The result is false although part of the data had already been queued; closing discards that
    // part, as the empty port shows below.
    EXPECT_FALSE(comm.SendString(Pattern(40)));
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_TRUE(Port().Written().empty());
}

TEST_F(FakeComm, AbortTransmitWithNothingQueuedPurgesOnce) {
    OpenPort();
    comm.AbortTransmit();
    // One purge is expected even with an empty queue, and it carries both the abort and the clear
    // flag.
    EXPECT_EQ(UiCalls(), std::vector<std::string>{"Purge"});
    EXPECT_EQ(driver->Calls("Purge")[0].A, kPurgeTxAbort | kPurgeTxClear);
}

TEST_F(FakeComm, AbortTransmitDiscardsTheWriteInProgressAndEveryQueuedBlock) {
    comm.SetBufLenTrans(4);
    OpenPort();
    Port().HoldWrites(true);
    ASSERT_TRUE(comm.SendString("aaaabbbbcccc"));
    ASSERT_TRUE(RunEventsUntil([&] { return Port().WriteInProgress(); }));
    // Twelve bytes in blocks of 4 make three blocks, the one in progress included.
    EXPECT_EQ(comm.PendingBlocks(), 3);

    comm.AbortTransmit();
    // No events are run before these checks, so AbortTransmit must have emptied the queue by the
    // time it returns.
    EXPECT_EQ(comm.PendingBytes(), 0);
    EXPECT_EQ(comm.PendingBlocks(), 0);

    // Nothing of the discarded blocks is written later; the next request goes out alone.
    Port().HoldWrites(false);
    ASSERT_TRUE(comm.SendString("dd"));
    ASSERT_TRUE(RunEventsUntil([&] { return Port().Written() == "dd"; }));
    // The 4 is the aborted "aaaa", recorded when its write began, and the 2 is "dd". "bbbb" and
    // "cccc" never reached the port.
    EXPECT_EQ(WriteSizes(*driver), (std::vector<std::uint32_t>{4, 2}));
}

TEST_F(FakeComm, HalfDuplexModesSwitchRtsOncePerBurst) {
    const struct {
        TCommFlowCtrls flow;
        std::vector<std::uint32_t> escapes; // before the burst, after it
    } cases[] = {
        {cfcHalfHigh, {kSetRts, kClrRts}},
        {cfcHalfLow, {kClrRts, kSetRts}},
        {cfcNone, {}},
        {cfcRtsCts, {}},
    };
    comm.SetBitRate(9600); // 2 ms per character
    comm.SetBufLenTrans(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flow));
        comm.SetFlowCtrl(c.flow);
        OpenPort();
        // Taken before the request, so the measured delay can only come out longer than the real
        // one, never shorter.
        const auto queued = std::chrono::steady_clock::now();
        ASSERT_TRUE(comm.SendString("aaaabbbbcccc")); // three blocks at once: one burst
        // The closing RTS change comes after the last byte. Waiting for the bytes alone could end
        // too early and miss it.
        ASSERT_TRUE(RunEventsUntil([&] {
            return Port().Written().size() == 12 &&
                   driver->Calls("EscapeCommFunction").size() == c.escapes.size();
        }));
        std::vector<std::string> order;
        std::vector<std::uint32_t> escapes;
        // Both kinds of call are taken from the one full log, which keeps their order relative to
        // each other.
        for (const FakeCall& call : driver->Calls())
            if (call.Name == "EscapeCommFunction" || call.Name == "Write")
                order.push_back(call.Name);
        for (const FakeCall& call : driver->Calls("EscapeCommFunction"))
            escapes.push_back(call.A);
        EXPECT_EQ(escapes, c.escapes);
        EXPECT_EQ(WriteSizes(*driver), (std::vector<std::uint32_t>{4, 4, 4}));
        if (!c.escapes.empty()) {
            EXPECT_EQ(order, (std::vector<std::string>{"EscapeCommFunction", "Write", "Write",
                                                       "Write", "EscapeCommFunction"}));
            const auto escapeCalls = driver->Calls("EscapeCommFunction");
            const auto writes = driver->Calls("Write");
            // The first RTS change comes at least 50 ms after queuing, then at least one character
            // time passes before the first write, and again between the last write and the RTS
            // change back. These are lower bounds only, so a slow machine cannot fail them.
            EXPECT_GE(escapeCalls[0].At - queued, 50ms);
            EXPECT_GE(writes[0].At - escapeCalls[0].At, 2ms);
            EXPECT_GE(escapeCalls[1].At - writes[2].At, 2ms);
        }
        comm.Close();
    }
}

TEST_F(FakeComm, AWriteThatFailsPartWayIsRetriedWithTheRestAfterItsErrorIsReported) {
    std::vector<std::string> events;
    comm.OnError = [&](TCustomCommX&, std::int32_t bits) {
        // The number of writes so far is part of the event text. It proves that the error was
        // reported between the failed write and its retry.
        events.push_back("error " + std::to_string(bits) + " after " +
                         std::to_string(driver->Calls("Write").size()) + " writes");
    };
    OpenPort();
    Port().FailNextWrite(WriteOutcome::FailedAfterStart, 3, kCeOverrun | kCeRxOver);
    ASSERT_TRUE(comm.SendString("0123456789"));
    ASSERT_TRUE(RunEventsUntil([&] { return Port().Written() == "0123456789"; }));
    // Three of the ten bytes went out before the failure, so the retry carries 10 - 3 = 7 and
    // repeats none.
    EXPECT_EQ(WriteSizes(*driver), (std::vector<std::uint32_t>{10, 7}));
    // Two error bits were raised, but the handler runs once and is given the value 2 alone.
    EXPECT_EQ(events, std::vector<std::string>{"error 2 after 1 writes"});
}

TEST_F(FakeComm, AWriteThatFailsAtOnceDropsItsBlock) {
    OpenPort();
    Port().FailNextWrite(WriteOutcome::Failed, 0);
    ASSERT_TRUE(comm.SendString("lost"));
    ASSERT_TRUE(comm.SendString("kept"));
    ASSERT_TRUE(RunEventsUntil([&] { return Port().Written() == "kept"; }));
    // The failed write is recorded too. A retry of "lost" would show as a third entry.
    EXPECT_EQ(WriteSizes(*driver), (std::vector<std::uint32_t>{4, 4}));
    EXPECT_TRUE(RunEventsUntil([&] { return comm.PendingBytes() == 0; }));
}

// The UI thread waits for the worker here. If the worker in turn waited for the UI thread to
// handle its notification, neither could go on.
TEST_F(FakeComm, AbortTransmitNeverWaitsForTheWorkersErrorNotification) {
    std::vector<std::int32_t> errors;
    comm.OnError = [&](TCustomCommX&, std::int32_t bits) { errors.push_back(bits); };
    comm.SetBufLenTrans(4);
    OpenPort();
    Port().HoldWrites(true);
    ASSERT_TRUE(comm.SendString("aaaabbbb"));
    ASSERT_TRUE(RunEventsUntil([&] { return Port().WriteInProgress(); }));
    // The aborted write finds an overrun pending and reports it while AbortTransmit, which
    // handles no messages, waits for the worker.
    Port().LineEvent(0, kCeOverrun);
    comm.AbortTransmit();
    EXPECT_EQ(comm.PendingBlocks(), 0);
    EXPECT_TRUE(errors.empty());
    // The notification is not lost: it runs when the UI thread next handles messages.
    EXPECT_TRUE(RunEventsUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::int32_t>{kCeOverrun});
}

TEST(CommXShutdown, DestroyingTheComponentNeverHangsWhateverItsWorkersAreDoing) {
    const struct {
        const char* name;
        // Each case has a step that provokes the state and a test, read from the driver, that
        // tells when the worker has reached it.
        std::function<void(TCommX&, FakePort&)> arrange;
        std::function<bool(FakePortDriver&)> workerThere;
    } cases[] = {
        {"receive worker inside a notification nobody handles",
         [](TCommX&, FakePort& port) { port.Arrive("unread"); },
         [](FakePortDriver& d) { return !d.Calls("ClearCommError").empty(); }},
        {"transmit worker inside a write that never completes",
         [](TCommX& comm, FakePort& port) {
             port.HoldWrites(true);
             comm.SendString("held");
         },
         [](FakePortDriver& d) { return d.Port()->WriteInProgress(); }},
        {"port hung up", [](TCommX&, FakePort& port) { port.HangUp(); },
         [](FakePortDriver& d) { return !d.Calls("WaitForWake").empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test keeps its own share of the driver, so the port can still be examined after the
        // component is gone.
        auto driver = std::make_shared<FakePortDriver>();
        PollEventHost host;
        auto comm = std::make_unique<TCommX>(host, driver);
        comm->OnReceive = [](TCustomCommX&, std::int32_t) {};
        comm->SetPortResolver([](std::int32_t) { return std::string("/dev/fake1"); });
        comm->Open();
        driver->ClearCalls();
        c.arrange(*comm, *driver->Port());
        // The worker gets where the case puts it; the UI thread handles none of its messages.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Sleeping instead of running events is essential: the event loop would handle the
        // notification that the first case needs left open.
        while (!c.workerThere(*driver) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(c.workerThere(*driver));
        // The destructor must end the workers by itself. There is no time limit here, so a hang
        // shows as a test that never finishes.
        comm.reset();
        EXPECT_TRUE(driver->Port()->IsClosed());
    }
}
