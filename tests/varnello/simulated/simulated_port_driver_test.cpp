// The simulated port as the serial component's workers see it, called directly: which paths open
// and when, the input queue and its arrival handle, the event wait with its delayed answers and
// wake-ups, the hang-up, and Close ending everything.
#include "varnello/platform/ReadyWait.h"
#include "varnello/simulated/SimulatedPortDriver.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace varnello;

using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 5s; // what a wait that must end is given before the test fails

const std::string kIdRead("\xE0\x00\x00\x00", 4);

// The deadline is the present moment, so this looks at the handle and does not wait for it. The
// entry in `ready` is read only after the wait has reported something ready.
bool IsReady(WaitHandle handle) {
    std::vector<bool> ready;
    return WaitForReady({handle}, EventHost::Clock::now(), ready) && ready.at(0);
}

// A failed opening is recorded with its cause, but the test goes on: the fatal ASSERT macros
// cannot be used in a function that returns a value. Callers may therefore get null.
std::shared_ptr<PortConnection> OpenOrFail(SimulatedPortDriver& driver) {
    PortOpenFailure failure;
    auto port = driver.Open(kSimulatedPortPath, failure);
    EXPECT_NE(port, nullptr) << static_cast<int>(failure.Error);
    return port;
}

// The port at the servo's rate, as the component leaves it after opening.
std::shared_ptr<PortConnection> OpenAtRate(SimulatedPortDriver& driver, std::uint32_t rate) {
    auto port = OpenOrFail(driver);
    if (!port)
        return nullptr;
    TDcb dcb;
    // The settings are read first and only the rate is changed, so the rest stays as the port had
    // it.
    EXPECT_TRUE(port->GetCommState(dcb));
    dcb.BaudRate = rate;
    EXPECT_TRUE(port->SetCommState(dcb));
    // The mask names the events WaitCommEvent is to report; the tests below depend on received
    // input being one of them.
    EXPECT_TRUE(port->SetCommMask(kEvRxChar | kEvBreak | kEvErr));
    return port;
}

// The simulated line deals with the frame during the write itself, so with no answer delay the
// echo and the answer can be read as soon as this returns.
std::uint32_t Send(PortConnection& port, const std::string& bytes) {
    std::uint32_t written = 0;
    EXPECT_EQ(port.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         static_cast<std::uint32_t>(bytes.size()), written),
              WriteOutcome::Completed);
    return written;
}

std::string ReadAll(PortConnection& port) {
    std::string got;
    std::uint8_t buffer[16];
    // Reads in pieces of up to 16 bytes until a read brings none. Since ReadAvailable does not
    // wait, this gets what is there now; a negative result, from a line that failed, ends the loop
    // just like an empty queue.
    for (std::int32_t n; (n = port.ReadAvailable(buffer, sizeof buffer)) > 0;)
        got.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    return got;
}

// Asks for the count without taking bytes out, so a test can look at the queue and read it
// afterwards.
std::uint32_t InputCount(PortConnection& port) {
    std::uint32_t errors = 0;
    TCommStatus status;
    EXPECT_TRUE(port.ClearCommError(errors, status));
    EXPECT_EQ(errors, 0u);
    return status.cbInQue;
}

TEST(SimulatedPortOpening, OpensItsOwnPathOnceAtATime) {
    SimulatedPortDriver driver;
    struct Row {
        const char* path;
        bool heldElsewhere;
        PortOpenError expected;
    };
    // The path must match exactly: the row with a trailing space finds no port, nor do the empty
    // path and names of real ports.
    const Row rows[] = {
        {kSimulatedPortPath, false, PortOpenError::None},
        {kSimulatedPortPath, true, PortOpenError::Busy},
        {"/dev/ttyUSB0", false, PortOpenError::NoSuchPort},
        {"COM999", false, PortOpenError::NoSuchPort},
        {"simulated:servo ", false, PortOpenError::NoSuchPort},
        {"", false, PortOpenError::NoSuchPort},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.path + "\"");
        // The holder belongs to this pass of the loop, so the port it keeps busy is free again
        // when the pass ends.
        std::shared_ptr<PortConnection> holder;
        if (row.heldElsewhere)
            holder = OpenOrFail(driver);
        // Filled with a wrong cause beforehand, so the expected values can only come from Open. It
        // has to reset both fields even when it succeeds.
        PortOpenFailure failure{PortOpenError::Failed, 5};
        const auto port = driver.Open(row.path, failure);
        EXPECT_EQ(port != nullptr, row.expected == PortOpenError::None);
        EXPECT_EQ(failure.Error, row.expected);
        EXPECT_EQ(failure.OsError, 0);
        if (port)
            port->Close();
    }
    // Closed (or merely dropped), the port opens again.
    auto first = OpenOrFail(driver);
    first->Close();
    // Here the connection is dropped without Close. The next opening succeeds only if letting go
    // of the last reference frees the port.
    OpenOrFail(driver).reset();
    EXPECT_NE(OpenOrFail(driver), nullptr);
}

TEST(SimulatedPortOpening, TheServoKeepsItsStateAcrossOpenings) {
    auto servo = std::make_shared<SimulatedServo>(3, 625000, SimulatedServo::Clock::now());
    // The servo is made outside and handed in, so its ID lives in it and not in the connection.
    // That is why the second opening below finds the ID written during the first.
    SimulatedPortDriver driver(servo);
    {
        auto port = OpenAtRate(driver, 625000);
        Send(*port, std::string("\xE9\x01\x01\x01", 4)); // every servo takes ID 9
        // Four bytes of echo, then the servo confirms with the new ID: 0xE0 | 9 is 0xE9.
        EXPECT_EQ(ReadAll(*port), std::string("\xE9\x01\x01\x01\xE9", 5));
        port->Close();
    }
    auto port = OpenAtRate(driver, 625000);
    Send(*port, kIdRead);
    EXPECT_EQ(ReadAll(*port), kIdRead + "\xE9");
    EXPECT_EQ(driver.WithServo([](const SimulatedServo& s) { return s.Id(); }), 9);
}

TEST(SimulatedPortLine, TheServoHearsOnlyItsOwnRateAndTheLineEchoesEveryByte) {
    SimulatedPortDriver driver(7, 1250000);
    struct Row {
        std::uint32_t rate;
        std::string expected;
    };
    const Row rows[] = {{1250000, kIdRead + "\xE7"}, {115200, kIdRead}, {625000, kIdRead}};
    // One opening serves for every row, so this also shows that a rate changed on an open port
    // counts from the next frame on.
    auto port = OpenAtRate(driver, 115200);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        TDcb dcb;
        ASSERT_TRUE(port->GetCommState(dcb));
        dcb.BaudRate = row.rate;
        ASSERT_TRUE(port->SetCommState(dcb));
        TDcb back;
        ASSERT_TRUE(port->GetCommState(back));
        EXPECT_EQ(back, dcb);
        Send(*port, kIdRead);
        EXPECT_EQ(ReadAll(*port), row.expected);
    }
}

TEST(SimulatedPortLine, TheArrivalHandleIsReadyExactlyWhileInputWaits) {
    SimulatedPortDriver driver;
    auto port = OpenAtRate(driver, 115200);
    const WaitHandle arrival = port->ArrivalHandle();
    EXPECT_FALSE(IsReady(arrival));
    // WriteNow takes the whole frame at once: nothing ever waits to be sent.
    EXPECT_EQ(port->WriteNow(reinterpret_cast<const std::uint8_t*>(kIdRead.data()), 4), 4u);
    EXPECT_TRUE(IsReady(arrival));
    // The four echoed bytes and the one-byte answer.
    EXPECT_EQ(InputCount(*port), 5u);

    std::uint8_t two[2];
    EXPECT_EQ(port->ReadAvailable(two, 2), 2);
    EXPECT_TRUE(IsReady(arrival)); // three bytes are still there
    EXPECT_EQ(InputCount(*port), 3u);
    // Two of the five bytes were taken above, so two zeros of the echo and the answer remain.
    // Reading the last one is what makes the handle unready.
    EXPECT_EQ(ReadAll(*port), std::string("\x00\x00\xE1", 3));
    EXPECT_FALSE(IsReady(arrival));
    EXPECT_EQ(port->ReadAvailable(two, 2), 0); // nothing there, and no wait

    Send(*port, kIdRead);
    // The queue is filled again first, so the purge has something to drop. It must clear the
    // handle with the bytes, or a worker would wake for input that is gone.
    ASSERT_TRUE(port->Purge(kPurgeRxAbort | kPurgeRxClear));
    EXPECT_FALSE(IsReady(arrival));
    EXPECT_EQ(InputCount(*port), 0u);
}

TEST(SimulatedPortEvents, InputWakesTheEventWaitAndWakeEventWaitEndsIt) {
    SimulatedPortDriver driver;
    auto port = OpenAtRate(driver, 115200);
    std::uint32_t mask = 0;
    // Input that came while nobody waited is reported by the next wait.
    Send(*port, kIdRead);
    // The event is remembered until a wait collects it, so input that arrives between two waits is
    // not missed.
    EXPECT_EQ(port->WaitCommEvent(mask), EventWaitOutcome::Event);
    EXPECT_EQ(mask, kEvRxChar);

    // The five bytes are still unread, but their event was collected above. This wait must
    // therefore block, and it runs on a thread of its own so that the test can end it.
    auto waiting = std::async(std::launch::async, [&] {
        std::uint32_t m = 0;
        return port->WaitCommEvent(m);
    });
    EXPECT_EQ(waiting.wait_for(50ms),
              std::future_status::timeout); // unread input keeps no wait awake
    port->WakeEventWait();
    ASSERT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(waiting.get(), EventWaitOutcome::Woken);

    // The send below may come before or after this thread has begun to wait. Both orders give the
    // same result, because an event that nobody waits for is kept.
    auto arriving = std::async(std::launch::async, [&] {
        std::uint32_t m = 0;
        const EventWaitOutcome outcome = port->WaitCommEvent(m);
        return std::make_pair(outcome, m);
    });
    Send(*port, kIdRead);
    ASSERT_EQ(arriving.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(arriving.get(), std::make_pair(EventWaitOutcome::Event, kEvRxChar));
}

TEST(SimulatedPortEvents, ADelayedAnswerArrivesWhenItFallsDue) {
    SimulatedPortDriver driver(1, 115200);
    ServoFaults slow;
    slow.answerDelay = 150ms;
    driver.SetFaults(slow);
    EXPECT_EQ(driver.Faults(), slow);
    auto port = OpenAtRate(driver, 115200);
    const WaitHandle arrival = port->ArrivalHandle();
    std::uint32_t mask = 0;

    // Taken before the send, so the time measured below cannot be shorter than the delay by the
    // test's own doing.
    const auto sent = std::chrono::steady_clock::now();
    Send(*port, kIdRead);
    EXPECT_EQ(ReadAll(*port), kIdRead); // the echo is the line's, and comes at once
    auto waiting = std::async(std::launch::async, [&] { return port->WaitCommEvent(mask); });
    ASSERT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
    // The echo was already read, yet its event is still there. It has to be collected first, or
    // the next wait would return for it and not for the answer.
    EXPECT_EQ(waiting.get(), EventWaitOutcome::Event); // the echo's event
    // The receive worker's wait brings the answer in on time, raising the arrival handle.
    EXPECT_EQ(port->WaitCommEvent(mask), EventWaitOutcome::Event);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, slow.answerDelay);
    EXPECT_TRUE(IsReady(arrival));
    EXPECT_EQ(ReadAll(*port), "\xE1");
}

TEST(SimulatedPortEvents, AnAnswerDueIsTakenByAReadEvenWithoutAnEventWait) {
    SimulatedPortDriver driver;
    ServoFaults slow;
    slow.answerDelay = 20ms;
    driver.SetFaults(slow);
    auto port = OpenAtRate(driver, 115200);
    Send(*port, kIdRead);
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Five bytes are the echo and the answer. The deadline ends the loop if the answer never
    // comes, and the comparison after it then fails with what was received.
    while (got.size() < 5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms); // polling is this test's point: no event wait runs
        got += ReadAll(*port);
    }
    EXPECT_EQ(got, kIdRead + "\xE1");
}

TEST(SimulatedPortHangUp, TheLastAnswerIsReadThenTheLineFailsAndStaysUnplugged) {
    SimulatedPortDriver driver;
    ServoFaults faults;
    faults.hangUpAfterFrames = 1;
    driver.SetFaults(faults);
    auto port = OpenAtRate(driver, 115200);
    auto waiting = std::async(std::launch::async, [&] {
        std::uint32_t mask = 0;
        EventWaitOutcome outcome;
        // The echo and the answer may still be reported as events before the hang-up, so the loop
        // passes over those and stops at the first other outcome.
        while ((outcome = port->WaitCommEvent(mask)) == EventWaitOutcome::Event) {
        }
        return outcome;
    });
    Send(*port, kIdRead);
    ASSERT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(waiting.get(), EventWaitOutcome::Failed);

    EXPECT_TRUE(IsReady(port->ArrivalHandle()));
    std::uint8_t buffer[16];
    // Bytes received before the hang-up are handed out first, and only the read after them returns
    // -1. A last answer is thus not lost with the line.
    EXPECT_EQ(port->ReadAvailable(buffer, sizeof buffer), 5); // what came before the hang-up
    EXPECT_EQ(port->ReadAvailable(buffer, sizeof buffer), -1);
    EXPECT_TRUE(IsReady(port->ArrivalHandle())); // the hang-up keeps it ready
    // Starts at 7 so that the 0 expected below must have been written by the failing call.
    std::uint32_t written = 7;
    EXPECT_EQ(port->Write(buffer, 1, written), WriteOutcome::Failed);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(port->WriteNow(buffer, 1), 0u);
    std::uint32_t mask = 0;
    EXPECT_EQ(port->WaitCommEvent(mask), EventWaitOutcome::Failed);
    // Settings are taken still: the operation under way ends at its read, as hung up.
    TDcb dcb;
    EXPECT_TRUE(port->GetCommState(dcb));
    EXPECT_TRUE(port->SetCommState(dcb));

    port->Close();
    PortOpenFailure failure;
    // Closing does not plug the line in again: while the fault stands, the path is no port at all
    // rather than a busy one.
    EXPECT_EQ(driver.Open(kSimulatedPortPath, failure), nullptr);
    EXPECT_EQ(failure.Error, PortOpenError::NoSuchPort);
    // Plugged in again: the faults no longer call for the hang-up.
    driver.SetFaults({});
    auto again = OpenAtRate(driver, 115200);
    Send(*again, kIdRead);
    EXPECT_EQ(ReadAll(*again), kIdRead + "\xE1");
}

TEST(SimulatedPortHangUp, AFaultSetWhileOpenHangsTheLineUpAtOnce) {
    SimulatedPortDriver driver;
    auto port = OpenAtRate(driver, 115200);
    Send(*port, kIdRead); // one answered frame
    std::uint32_t mask = 0;
    // Collects the event of the exchange above, so that the wait started next blocks and can only
    // be ended by the hang-up.
    ASSERT_EQ(port->WaitCommEvent(mask), EventWaitOutcome::Event);
    auto waiting = std::async(std::launch::async, [&] { return port->WaitCommEvent(mask); });
    ServoFaults faults;
    // One frame has been answered already, so the limit of 1 is reached the moment it is set. The
    // waiting thread must be woken then, not at the next frame.
    faults.hangUpAfterFrames = 1;
    driver.SetFaults(faults);
    ASSERT_EQ(waiting.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(waiting.get(), EventWaitOutcome::Failed);
}

TEST(SimulatedPortClose, CloseEndsEveryWaitAndEveryCallFailsAfterIt) {
    SimulatedPortDriver driver;
    auto port = OpenAtRate(driver, 115200);
    Send(*port, kIdRead);
    std::uint32_t mask = 0;
    // With this event collected, the wait started below has nothing to return for until Close.
    ASSERT_EQ(port->WaitCommEvent(mask), EventWaitOutcome::Event);
    auto eventWait = std::async(std::launch::async, [&] {
        std::uint32_t m = 0;
        return port->WaitCommEvent(m);
    });
    auto wakeWait = std::async(std::launch::async, [&] { port->WaitForWake(); });
    // Shows that the event wait is really blocked, and gives both threads time to start before
    // Close is called under them.
    EXPECT_EQ(eventWait.wait_for(50ms), std::future_status::timeout);
    port->Close();
    ASSERT_EQ(eventWait.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(eventWait.get(), EventWaitOutcome::Failed);
    ASSERT_EQ(wakeWait.wait_for(kPatience), std::future_status::ready);

    // From here on the connection object still exists but the port is closed, so each call must
    // report failure in its own way: no handle, -1, a count of 0 or false.
    EXPECT_EQ(port->ArrivalHandle(), kNoWaitHandle);
    std::uint8_t buffer[8];
    EXPECT_EQ(port->ReadAvailable(buffer, sizeof buffer), -1);
    std::uint32_t written = 0;
    EXPECT_EQ(port->Write(buffer, 1, written), WriteOutcome::Failed);
    EXPECT_EQ(port->WriteNow(buffer, 1), 0u);
    TDcb dcb;
    TCommTimeouts timeouts;
    std::uint32_t errors = 0;
    TCommStatus status;
    EXPECT_FALSE(port->GetCommState(dcb));
    EXPECT_FALSE(port->SetCommState(dcb));
    EXPECT_FALSE(port->GetCommTimeouts(timeouts));
    EXPECT_FALSE(port->SetCommTimeouts(timeouts));
    EXPECT_FALSE(port->SetupComm(64, 64));
    EXPECT_FALSE(port->SetCommMask(kEvRxChar));
    EXPECT_FALSE(port->EscapeCommFunction(kSetDtr));
    EXPECT_FALSE(port->Purge(kPurgeRxClear));
    EXPECT_FALSE(port->ClearCommError(errors, status));
    EXPECT_EQ(port->WaitCommEvent(mask), EventWaitOutcome::Failed);
}

TEST(SimulatedPortSettings, WhatIsSetReadsBack) {
    SimulatedPortDriver driver;
    auto port = OpenOrFail(driver);
    TCommTimeouts timeouts;
    timeouts.ReadIntervalTimeout = 0xFFFFFFFF;
    timeouts.WriteTotalTimeoutConstant = 250;
    ASSERT_TRUE(port->SetCommTimeouts(timeouts));
    TCommTimeouts back;
    ASSERT_TRUE(port->GetCommTimeouts(back));
    EXPECT_EQ(back, timeouts);

    TDcb dcb;
    dcb.DCBlength = 28;
    ASSERT_TRUE(port->GetCommState(dcb));
    // GetCommState fills in the settings but keeps the length the caller put there.
    EXPECT_EQ(dcb.DCBlength, 28u); // the caller's record size stays
    dcb.BaudRate = 0;              // the line would hang up
    EXPECT_FALSE(port->SetCommState(dcb));
    EXPECT_TRUE(port->SetupComm(4096, 4096));
    EXPECT_TRUE(port->EscapeCommFunction(kClrDtr));
    // 77 stands for no function the port knows, and it is refused rather than ignored.
    EXPECT_FALSE(port->EscapeCommFunction(77));
}

TEST(SimulatedPortDriverMaking, RefusesAServoItCannotMake) {
    // IDs end at 31: the bit of 32 is already set in 0xE0, so such a servo would answer like ID 0.
    // The next line refuses a rate the servo does not have, and the one after it a missing servo.
    EXPECT_THROW(SimulatedPortDriver(32, 115200), std::invalid_argument);
    EXPECT_THROW(SimulatedPortDriver(1, 9600), std::invalid_argument);
    EXPECT_THROW(SimulatedPortDriver(std::shared_ptr<SimulatedServo>()), std::invalid_argument);
    SimulatedPortDriver slave(4, 625000, true);
    EXPECT_TRUE(slave.WithServo([](const SimulatedServo& s) { return s.IsSlave(); }));
}

} // namespace
