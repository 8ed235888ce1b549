// The Windows port driver on a COM port that Wine maps to the pseudo-terminal of a running
// varnello-sim (tests/windows/run_with_sim.sh sets it up and names the port in
// VARNELLO_TEST_COM): opening, settings, exchanges with the simulated servo, purges, event waits,
// Close from another thread and a hang-up, and the serial component over this driver.
#include "tests/support/PortConnectionCalls.h"
#include "varnello/platform/PollEventHost.h"
#include "varnello/platform/PortOpenFailureText.h"
#include "varnello/platform/SystemPortDriver.h"
#include "varnello/platform/windows/WinPortDriver.h"
#include "varnello/serial/CommX.h"
#include "varnello/serial/ServoLine.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

using namespace varnello;

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A call that should return does so well within kPrompt; a call that should keep waiting is
// still waiting after kQuiet (a wrong early return shows up at once, so this can stay short).
constexpr auto kPrompt = 5s;
constexpr auto kQuiet = 200ms;

// The simulated servo's frames (ID 1 at 115200) and the length of each answer after the echo.
const Bytes kReadId = {0xE0, 0x00, 0x00, 0x00};
constexpr std::size_t kReadIdAnswer = 1;
const Bytes kReadMemory = {0xA1, 0x00};
constexpr std::size_t kReadMemoryAnswer = 60;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string TestPortPath() {
    const std::string port = Environment("VARNELLO_TEST_COM");
    return port.empty() ? std::string() : "\\\\.\\" + port;
}

#define REQUIRE_SIM_PORT()                                                                         \
    do {                                                                                           \
        if (TestPortPath().empty()) {                                                              \
            GTEST_SKIP() << "VARNELLO_TEST_COM is not set; run this through "                      \
                            "tests/windows/run_with_sim.sh";                                       \
        }                                                                                          \
    } while (false)

// The driver's connection to the simulated servo's line, raw at 115200.
class PortOnSim : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_SIM_PORT();
        PortOpenFailure failure;
        port = driver.Open(TestPortPath(), failure);
        ASSERT_NE(port, nullptr) << "open error " << static_cast<int>(failure.Error) << ": "
                                 << OsErrorText(failure.OsError);
        ASSERT_TRUE(port->SetCommState(RawDcb(115200)));
        ASSERT_TRUE(port->Purge(kPurgeRxAbort | kPurgeRxClear));
    }

    std::unique_ptr<PortCall<WaitResult>> StartWait() { return StartEventWait(port); }

    void Send(const Bytes& frame) {
        std::uint32_t written = 0;
        ASSERT_EQ(port->Write(frame.data(), static_cast<std::uint32_t>(frame.size()), written),
                  WriteOutcome::Completed);
        ASSERT_EQ(written, frame.size());
    }

    // Takes bytes until `count` are in, sleeping on the arrival handle in between; stops early
    // on -1 (`failed` then says so) or when kPrompt has passed.
    Bytes ReadFromPort(std::size_t count, bool* failed = nullptr) {
        Bytes bytes;
        const auto deadline = std::chrono::steady_clock::now() + kPrompt;
        while (bytes.size() < count) {
            std::uint8_t buffer[16];
            const auto want =
                static_cast<std::int32_t>(std::min(sizeof buffer, count - bytes.size()));
            const std::int32_t n = port->ReadAvailable(buffer, want);
            if (n < 0) {
                if (failed != nullptr)
                    *failed = true;
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (bytes.size() >= count || left.count() <= 0)
                break;
            ::WaitForSingleObject(port->ArrivalHandle(), static_cast<DWORD>(left.count()));
        }
        return bytes;
    }

    // The frame's echo followed by the servo's answer.
    Bytes Exchange(const Bytes& frame, std::size_t answer) {
        Send(frame);
        return ReadFromPort(frame.size() + answer);
    }

    std::uint32_t InputCount() {
        std::uint32_t errors = 0;
        TCommStatus status;
        EXPECT_TRUE(port->ClearCommError(errors, status));
        return status.cbInQue;
    }

    WinPortDriver driver;
    std::shared_ptr<PortConnection> port;
};

// --- Opening ---

TEST(WinPortOpen, RefusesWhatIsNotAnOpenableSerialPort) {
    wchar_t folder[MAX_PATH] = {};
    wchar_t file[MAX_PATH] = {};
    ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
    ASSERT_NE(::GetTempFileNameW(folder, L"vnl", 0, file), 0u); // creates it
    char utf8[4 * MAX_PATH] = {};
    ASSERT_GT(::WideCharToMultiByte(CP_UTF8, 0, file, -1, utf8, sizeof utf8, nullptr, nullptr), 0);
    const std::string filePath = utf8;

    const struct {
        std::string path;
        PortOpenError error;
        int osError; // 0: any
    } cases[] = {
        {"\\\\.\\COM231", PortOpenError::NoSuchPort, ERROR_FILE_NOT_FOUND},
        {"C:\\no-such-folder\\port", PortOpenError::NoSuchPort, ERROR_PATH_NOT_FOUND},
        {"\\\\.\\COM\xff", PortOpenError::NoSuchPort, ERROR_NO_UNICODE_TRANSLATION},
        {filePath, PortOpenError::NotASerialPort, 0},
    };
    WinPortDriver driver;
    for (const auto& c : cases) {
        PortOpenFailure failure;
        EXPECT_EQ(driver.Open(c.path, failure), nullptr) << c.path;
        EXPECT_EQ(failure.Error, c.error) << c.path;
        if (c.osError != 0) {
            EXPECT_EQ(failure.OsError, c.osError) << c.path;
        }
    }
    // The refused file is not held open: it can be deleted at once.
    EXPECT_TRUE(::DeleteFileW(file));
}

TEST(WinPortOpen, FailureTextsAreSentencePartsWithTheSystemsReason) {
    const std::string notFound = OsErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(notFound.empty());
    for (char end : {'.', '\n', '\r', ' '})
        EXPECT_NE(notFound.back(), end) << "\"" << notFound << "\"";
    EXPECT_NE(notFound, OsErrorText(ERROR_ACCESS_DENIED));
    constexpr DWORD kNoMessage = 0x7A5A5;
    EXPECT_EQ(OsErrorText(kNoMessage), "system error " + std::to_string(kNoMessage));

    EXPECT_EQ(PortOpenFailureText({PortOpenError::Failed, ERROR_FILE_NOT_FOUND}, "\\\\.\\COM1"),
              notFound);
    EXPECT_EQ(PortOpenFailureText({PortOpenError::Busy, 0}, "\\\\.\\COM1"),
              "the port is in use by another program");
    EXPECT_EQ(PortOpenFailureText({PortOpenError::None, 0}, "\\\\.\\COM1"), "");
}

TEST(WinPortOpen, ExclusiveUntilClosedOrReleased) {
    REQUIRE_SIM_PORT();
    WinPortDriver driver;
    PortOpenFailure failure;
    auto first = driver.Open(TestPortPath(), failure);
    ASSERT_NE(first, nullptr) << OsErrorText(failure.OsError);
    EXPECT_EQ(failure.Error, PortOpenError::None);
    EXPECT_NE(first->ArrivalHandle(), kNoWaitHandle);

    // Also under another spelling of the same port.
    const std::string port = Environment("VARNELLO_TEST_COM");
    std::string lower = port;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& path : {TestPortPath(), "\\\\.\\" + lower}) {
        EXPECT_EQ(driver.Open(path, failure), nullptr) << path;
        EXPECT_EQ(failure.Error, PortOpenError::Busy) << path;
    }

    first->Close();
    EXPECT_EQ(first->ArrivalHandle(), kNoWaitHandle);
    auto second = driver.Open(TestPortPath(), failure);
    ASSERT_NE(second, nullptr) << OsErrorText(failure.OsError);
    second.reset(); // dropping the last reference closes the port as well
    EXPECT_NE(driver.Open(TestPortPath(), failure), nullptr);
}

// --- Settings ---

TEST_F(PortOnSim, RefusedSettingsChangeNothing) {
    const struct {
        const char* name;
        std::function<void(TDcb&)> change;
    } cases[] = {
        {"a rate the line does not take", [](TDcb& d) { d.BaudRate = 625000; }},
        {"rate 0", [](TDcb& d) { d.BaudRate = 0; }},
        {"9 data bits", [](TDcb& d) { d.ByteSize = 9; }},
    };
    ASSERT_TRUE(port->SetCommState(RawDcb(57600)));
    TDcb before;
    ASSERT_TRUE(port->GetCommState(before));
    for (const auto& c : cases) {
        TDcb refused = RawDcb(57600);
        refused.StopBits = kTwoStopBits; // would show if the refusal left part of it applied
        c.change(refused);
        EXPECT_FALSE(port->SetCommState(refused)) << c.name;
        TDcb after;
        ASSERT_TRUE(port->GetCommState(after));
        EXPECT_EQ(after, before) << c.name;
    }
}

// Each record is set over the previous one, so a flag must also go again. Compared are the
// fields a pseudo-terminal keeps (it forces 8 data bits without parity, and Wine keeps no place
// for the limits and the other characters).
TEST_F(PortOnSim, SettingsReadBack) {
    using namespace dcb_flags;
    constexpr std::uint32_t kKept = kOutX | kInX | kOutxCtsFlow;
    const auto evenParity = [](TDcb& d) {
        d.Parity = kEvenParity;
        d.StopBits = kTwoStopBits;
        d.Flags |= kParity;
    };
    const struct {
        const char* name;
        std::function<void(TDcb&)> change;
    } cases[] = {
        {"plain", [](TDcb&) {}},
        {"9600", [](TDcb& d) { d.BaudRate = 9600; }},
        {"two stop bits", [](TDcb& d) { d.StopBits = kTwoStopBits; }},
        {"XON/XOFF output with own characters",
         [](TDcb& d) {
             d.Flags |= kOutX;
             d.XonChar = 0x01;
             d.XoffChar = 0x02;
         }},
        {"XON/XOFF input", [](TDcb& d) { d.Flags |= kInX; }},
        {"CTS output flow", [](TDcb& d) { d.Flags |= kOutxCtsFlow; }},
        // The servo's line, asked for again as each of the component's writers does.
        {"even parity, checked", evenParity},
        {"even parity, checked, again", evenParity},
        {"plain again", [](TDcb&) {}},
    };
    for (const auto& c : cases) {
        TDcb set = RawDcb(115200);
        c.change(set);
        ASSERT_TRUE(port->SetCommState(set)) << c.name;
        TDcb got;
        got.DCBlength = 0xABCD;
        ASSERT_TRUE(port->GetCommState(got)) << c.name;
        EXPECT_EQ(got.DCBlength, 0xABCDu) << c.name;
        EXPECT_EQ(got.BaudRate, set.BaudRate) << c.name;
        EXPECT_EQ(got.ByteSize, set.ByteSize) << c.name;
        EXPECT_EQ(got.StopBits, set.StopBits) << c.name;
        EXPECT_EQ(got.XonChar, set.XonChar) << c.name;
        EXPECT_EQ(got.XoffChar, set.XoffChar) << c.name;
        EXPECT_EQ(got.Flags & kKept, set.Flags & kKept) << c.name;
        EXPECT_NE(got.Flags & kBinary, 0u) << c.name;
    }
    TCommTimeouts timeouts;
    timeouts.ReadIntervalTimeout = 0xFFFFFFFF;
    timeouts.ReadTotalTimeoutConstant = 1000;
    timeouts.WriteTotalTimeoutConstant = 3000;
    ASSERT_TRUE(port->SetCommTimeouts(timeouts));
    TCommTimeouts readBack;
    ASSERT_TRUE(port->GetCommTimeouts(readBack));
    EXPECT_EQ(readBack, timeouts); // the component's own, not what the reader needs
}

// The codes go to the system by name; unknown ones are refused without reaching it. (A
// pseudo-terminal has no modem lines: Wine refuses DTR and RTS there, so those are not checked.)
TEST_F(PortOnSim, EscapeFunctionsKnownAndUnknown) {
    const struct {
        std::uint32_t code;
        bool accepted;
    } cases[] = {{kSetBreak, true}, {kClrBreak, true}, {0, false}, {7, false}, {10, false}};
    for (const auto& c : cases) {
        ::SetLastError(0);
        EXPECT_EQ(port->EscapeCommFunction(c.code), c.accepted) << "code " << c.code;
        if (!c.accepted) {
            EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
    }
}

// --- Data ---

TEST_F(PortOnSim, FramesAndRepliesPassWhole) {
    for (int round = 0; round < 3; ++round) {
        const Bytes reply = Exchange(kReadId, kReadIdAnswer);
        ASSERT_EQ(reply.size(), kReadId.size() + kReadIdAnswer) << "round " << round;
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), kReadId);
        EXPECT_EQ(reply[4] & 0x1F, 1) << "the servo's ID";
        EXPECT_EQ(port->ReadAvailable(nullptr, 0), 0);

        const Bytes memory = Exchange(kReadMemory, kReadMemoryAnswer);
        ASSERT_EQ(memory.size(), kReadMemory.size() + kReadMemoryAnswer) << "round " << round;
        EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 2), kReadMemory);
        // Nothing more comes, and the arrival handle rests once everything is taken.
        std::this_thread::sleep_for(50ms);
        std::uint8_t extra = 0;
        EXPECT_EQ(port->ReadAvailable(&extra, 1), 0);
        EXPECT_EQ(::WaitForSingleObject(port->ArrivalHandle(), 0),
                  static_cast<DWORD>(WAIT_TIMEOUT));
    }
}

TEST_F(PortOnSim, ReceivePurgeDropsUnreadInputForGood) {
    Send(kReadMemory);
    // The whole reply in, and the reader has moved it (or its first part) into its buffer.
    const std::uint32_t full = kReadMemory.size() + kReadMemoryAnswer;
    const auto deadline = std::chrono::steady_clock::now() + kPrompt;
    while (!(InputCount() == full && ::WaitForSingleObject(port->ArrivalHandle(), 0) == 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(InputCount(), full);
    ASSERT_EQ(::WaitForSingleObject(port->ArrivalHandle(), 0), WAIT_OBJECT_0);

    ASSERT_TRUE(port->Purge(kPurgeRxAbort | kPurgeRxClear));
    EXPECT_EQ(InputCount(), 0u);
    std::this_thread::sleep_for(kQuiet);
    std::uint8_t byte = 0;
    EXPECT_EQ(port->ReadAvailable(&byte, 1), 0) << "purged input came back";
    EXPECT_EQ(::WaitForSingleObject(port->ArrivalHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // The next exchange gets its own reply and nothing of the purged one.
    const Bytes reply = Exchange(kReadId, kReadIdAnswer);
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), kReadId);
}

// --- Event waits ---

TEST_F(PortOnSim, InputWakesTheWaitEvenWhileOlderInputIsUnread) {
    ASSERT_TRUE(port->SetCommMask(kEvRxChar | kEvBreak | kEvErr));
    auto first = StartWait();
    EXPECT_FALSE(first->ReturnsWithin(kQuiet)) << "the wait ended without input";
    Send(kReadId);
    ASSERT_TRUE(first->ReturnsWithin(kPrompt));
    const WaitResult a = first->Get();
    EXPECT_EQ(a.outcome, EventWaitOutcome::Event);
    EXPECT_EQ(a.mask, kEvRxChar);

    // The reply stays unread. It may have come in more than one piece, and an arrival not
    // reported yet ends the next wait at once; after that, only new input may end a wait.
    const auto deadline = std::chrono::steady_clock::now() + kPrompt;
    while (InputCount() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    std::unique_ptr<PortCall<WaitResult>> second;
    for (int piece = 0; piece < 5 && !second; ++piece) {
        auto wait = StartWait();
        if (!wait->ReturnsWithin(kQuiet))
            second = std::move(wait);
        else
            EXPECT_EQ(wait->Get().mask, kEvRxChar);
    }
    ASSERT_NE(second, nullptr) << "unread input kept waking the wait";
    Send(kReadId);
    ASSERT_TRUE(second->ReturnsWithin(kPrompt));
    const WaitResult b = second->Get();
    EXPECT_EQ(b.outcome, EventWaitOutcome::Event);
    EXPECT_EQ(b.mask, kEvRxChar);

    const Bytes both = ReadFromPort(10);
    ASSERT_EQ(both.size(), 10u);
    EXPECT_EQ(Bytes(both.begin() + 5, both.begin() + 9), kReadId);
}

TEST_F(PortOnSim, WakeAndMaskClearEndOneWaitEach) {
    ASSERT_TRUE(port->SetCommMask(kEvRxChar));
    port->WakeEventWait();
    port->WakeEventWait(); // a second wake while one is pending adds nothing
    auto first = StartWait();
    ASSERT_TRUE(first->ReturnsWithin(kPrompt));
    EXPECT_EQ(first->Get().outcome, EventWaitOutcome::Woken);

    auto second = StartWait();
    EXPECT_FALSE(second->ReturnsWithin(kQuiet)) << "the wake did not reset";
    port->WakeEventWait();
    ASSERT_TRUE(second->ReturnsWithin(kPrompt));
    EXPECT_EQ(second->Get().outcome, EventWaitOutcome::Woken);

    // Without kEvRxChar input does not end the wait; clearing the mask does, with no events.
    ASSERT_TRUE(port->SetCommMask(kEvBreak));
    auto unmasked = StartWait();
    Send(kReadId);
    EXPECT_FALSE(unmasked->ReturnsWithin(kQuiet)) << "input woke a wait without kEvRxChar";
    ASSERT_TRUE(port->SetCommMask(0));
    ASSERT_TRUE(unmasked->ReturnsWithin(kPrompt));
    const WaitResult cleared = unmasked->Get();
    EXPECT_EQ(cleared.outcome, EventWaitOutcome::Event);
    EXPECT_EQ(cleared.mask, 0u);
}

TEST_F(PortOnSim, CloseFromAnotherThreadEndsTheWaitAndEveryLaterCallFails) {
    ASSERT_TRUE(port->SetCommMask(kEvRxChar | kEvBreak | kEvErr));
    auto wait = StartWait();
    EXPECT_FALSE(wait->ReturnsWithin(kQuiet));

    PortCall<bool> close(port, [port = port] {
        port->Close();
        return true;
    });
    ASSERT_TRUE(close.ReturnsWithin(kPrompt));
    ASSERT_TRUE(wait->ReturnsWithin(kPrompt));
    EXPECT_EQ(wait->Get().outcome, EventWaitOutcome::Failed);

    // The port itself is free again at once.
    PortOpenFailure failure;
    EXPECT_NE(driver.Open(TestPortPath(), failure), nullptr) << OsErrorText(failure.OsError);

    EXPECT_EQ(CallsThatDidNotFail(*port), std::vector<std::string>{});

    PortCall<bool> wake(port, [port = port] {
        port->WaitForWake();
        return true;
    });
    EXPECT_TRUE(wake.ReturnsWithin(kPrompt)) << "WaitForWake blocked on a closed port";
}

// Needs the simulator started with --hang-up-after 1: it hangs the line up after answering.
TEST_F(PortOnSim, HangUpFailsReadsAndEveryWaitAndWakeWaitStillBlocks) {
    if (Environment("VARNELLO_SIM_ARGS").find("--hang-up-after 1") == std::string::npos)
        GTEST_SKIP() << "needs run_with_sim.sh --sim-arg --hang-up-after --sim-arg 1";
    ASSERT_TRUE(port->SetCommMask(kEvRxChar));
    Send(kReadId);
    bool failed = false;
    const Bytes reply = ReadFromPort(64, &failed); // everything up to the hang-up
    EXPECT_TRUE(failed) << "ReadAvailable did not report the hang-up";
    EXPECT_EQ(reply.size(), 5u) << "the answer before the hang-up";
    EXPECT_EQ(::WaitForSingleObject(port->ArrivalHandle(), 0), WAIT_OBJECT_0)
        << "the arrival handle must stay ready after a hang-up";

    auto wait = StartWait(); // no arrival can come any more: it must fail, not block
    ASSERT_TRUE(wait->ReturnsWithin(kPrompt));
    EXPECT_EQ(wait->Get().outcome, EventWaitOutcome::Failed);
    std::uint8_t byte = 'x';
    std::uint32_t written = 1;
    EXPECT_EQ(port->Write(&byte, 1, written), WriteOutcome::Failed);
    EXPECT_EQ(written, 0u);

    PortCall<bool> wake(port, [port = port] {
        port->WaitForWake();
        return true;
    });
    EXPECT_FALSE(wake.ReturnsWithin(kQuiet)) << "WaitForWake returned without a wake";
    port->WakeEventWait();
    EXPECT_TRUE(wake.ReturnsWithin(kPrompt));
}

// --- Writes that do not complete (a line nobody reads) ---

struct WriteResult {
    WriteOutcome outcome;
    std::uint32_t written;
};

// Larger than any pseudo-terminal buffers, so a write of it blocks on a line nobody reads.
const Bytes& BigBlock() {
    static const Bytes bytes(16 * 1024 * 1024, 0x55);
    return bytes;
}

class PortOnIdleLine : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string idle = Environment("VARNELLO_TEST_IDLE_COM");
        if (idle.empty())
            GTEST_SKIP() << "needs run_with_sim.sh --idle-port";
        PortOpenFailure failure;
        port = driver.Open("\\\\.\\" + idle, failure);
        ASSERT_NE(port, nullptr) << OsErrorText(failure.OsError);
        ASSERT_TRUE(port->SetCommState(RawDcb(115200)));
    }

    std::unique_ptr<PortCall<WriteResult>> StartWrite() {
        return std::make_unique<PortCall<WriteResult>>(port, [port = port] {
            WriteResult result{};
            result.outcome = port->Write(
                BigBlock().data(), static_cast<std::uint32_t>(BigBlock().size()), result.written);
            return result;
        });
    }

    WinPortDriver driver;
    std::shared_ptr<PortConnection> port;
};

TEST_F(PortOnIdleLine, TransmitPurgeEndsTheWriteInProgressOnly) {
    ASSERT_TRUE(port->Purge(kPurgeTxAbort)); // no write runs: the next one must not see it
    auto write = StartWrite();
    EXPECT_FALSE(write->ReturnsWithin(kQuiet)) << "the write ended before the purge";
    ASSERT_TRUE(port->Purge(kPurgeTxAbort | kPurgeTxClear));
    ASSERT_TRUE(write->ReturnsWithin(kPrompt));
    const WriteResult result = write->Get();
    EXPECT_EQ(result.outcome, WriteOutcome::FailedAfterStart);
    EXPECT_LT(result.written, BigBlock().size());

    // The line is cleared: a short write goes through again.
    const Bytes frame = {1, 2, 3};
    std::uint32_t written = 0;
    EXPECT_EQ(port->Write(frame.data(), 3, written), WriteOutcome::Completed);
    EXPECT_EQ(written, 3u);
}

TEST_F(PortOnIdleLine, WriteTimeOutEndsTheWriteWithAShortCount) {
    TCommTimeouts timeouts;
    timeouts.WriteTotalTimeoutConstant = 200;
    ASSERT_TRUE(port->SetCommTimeouts(timeouts));
    auto write = StartWrite();
    ASSERT_TRUE(write->ReturnsWithin(kPrompt));
    const WriteResult result = write->Get();
    EXPECT_EQ(result.outcome, WriteOutcome::Completed);
    EXPECT_GT(result.written, 0u);
    EXPECT_LT(result.written, BigBlock().size());
}

TEST_F(PortOnIdleLine, CloseEndsABlockedWrite) {
    auto write = StartWrite();
    EXPECT_FALSE(write->ReturnsWithin(kQuiet));
    PortCall<bool> close(port, [port = port] {
        port->Close();
        return true;
    });
    ASSERT_TRUE(close.ReturnsWithin(kPrompt));
    ASSERT_TRUE(write->ReturnsWithin(kPrompt));
    const WriteResult result = write->Get();
    EXPECT_NE(result.outcome, WriteOutcome::Completed);
    EXPECT_LT(result.written, BigBlock().size());
}

// --- The serial component over this driver ---

TEST(WinPortComponent, ReadsTheServosMemoryThroughTheEventHost) {
    REQUIRE_SIM_PORT();
    PollEventHost host;
    TCommX comm(host, SystemPortDriver());
    comm.SetPortResolver([](std::int32_t) { return TestPortPath(); });
    ConfigureServoLine(comm, 115200);
    ASSERT_NO_THROW(comm.Open());
    ASSERT_NO_THROW(PrepareOpenedServoLine(comm));

    for (int round = 0; round < 3; ++round) {
        comm.PurgeReceive();
        ASSERT_TRUE(comm.SendString(std::string(kReadMemory.begin(), kReadMemory.end())));
        std::uint8_t reply[256] = {};
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(comm.Read(reply, 62), 62) << "round " << round;
        // The arrival woke the read; without it the read would sleep to its 1000 ms time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms) << "round " << round;
        EXPECT_EQ(Bytes(reply, reply + 2), kReadMemory);
    }
    // A read with nothing coming waits for its time-out and gives what it got.
    comm.SetTimeOutReceive(100);
    std::uint8_t nothing[4] = {};
    EXPECT_EQ(comm.Read(nothing, 4), 0);
    comm.Close();
    EXPECT_EQ(comm.Read(nothing, 4), -1);
}

} // namespace
