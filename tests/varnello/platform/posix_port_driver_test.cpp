// The Linux port driver on pseudo-terminals: opening for exclusive use, line settings as the
// kernel holds them, raw data both ways, event waits, writes that a purge, a time-out or Close
// ends, and Close against calls in progress.
#include "tests/support/PortConnectionCalls.h"
#include "tests/support/PseudoTerminal.h"
#include "varnello/platform/PortOpenFailureText.h"
#include "varnello/platform/linux/PosixPortDriver.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace varnello;

using namespace std::chrono_literals;
using Bytes = PseudoTerminal::Bytes;

namespace {

// A call that should return does so well within kPrompt; a call that should keep waiting is
// still waiting after kQuiet (a wrong early return shows up at once, so this can stay short).
constexpr auto kPrompt = 5s;
// A passing test spends this time in full at every check that a call is still waiting.
constexpr auto kQuiet = 150ms;

// Larger than any pseudo-terminal buffers, so a write of it blocks while the master does not
// read.
Bytes BigBlock() {
    // 16 MiB also fits easily into the 32-bit length that the driver's write calls take.
    Bytes bytes(16 * 1024 * 1024);
    // The pattern repeats only every 251 bytes (0, 7, 14 and so on, with index 36 giving 252 % 251
    // = 1). As 251 does not divide the usual power-of-two buffer sizes, a lost or doubled buffer
    // shifts the pattern and shows up in a comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return bytes;
}

// Tests the condition before the deadline, so one that already holds returns at once. The
// condition runs on the calling thread about once a millisecond and may have side effects, as
// ReadFromPort relies on.
template <class Condition> bool WaitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPrompt;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Joins the result of Write and its count, which comes back through a reference, into the single
// value a PortCall can hand over.
struct WriteResult {
    WriteOutcome outcome;
    std::uint32_t written;
};

// The count includes "." and ".." and the descriptor that opendir itself holds, so it is no exact
// number of open files. It serves only for comparing two counts taken the same way.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
}

// A pseudo-terminal with the driver's connection to its slave, in raw mode at 115200.
class PortOnPty : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use `port` without
    // checking it for null.
    void SetUp() override {
        ASSERT_TRUE(pty.IsOpen());
        PortOpenFailure failure;
        port = driver.Open(pty.SlavePath(), failure);
        ASSERT_NE(port, nullptr) << "open error " << static_cast<int>(failure.Error) << ", errno "
                                 << failure.OsError;
        // Sets the state every test starts from. Without raw mode the terminal layer would echo
        // and translate bytes.
        ASSERT_TRUE(port->SetCommState(RawDcb(115200)));
    }

    std::unique_ptr<PortCall<WaitResult>> StartWait() { return StartEventWait(port); }

    // The bytes are captured by reference and not copied, so the caller must keep them alive until
    // the call has ended; the tests hold them in a named local for that. The connection is
    // captured as a shared_ptr and stays alive with the call.
    std::unique_ptr<PortCall<WriteResult>> StartWrite(const Bytes& bytes) {
        return std::make_unique<PortCall<WriteResult>>(port, [port = port, &bytes] {
            WriteResult result{};
            result.outcome =
                port->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), result.written);
            return result;
        });
    }

    // Reads from the driver until `count` bytes are in, waiting on the arrival descriptor.
    Bytes ReadFromPort(std::size_t count) {
        // Gives up after kPrompt and returns what has come so far, so missing data shows as a
        // short vector in the caller's comparison rather than as a hang.
        Bytes bytes;
        std::uint8_t buffer[64];
        WaitUntil([&] {
            // Reads up to 64 bytes at a time whatever `count` says, so surplus bytes taken in the
            // last read are returned too and make the comparison fail.
            const std::int32_t n = port->ReadAvailable(buffer, sizeof buffer);
            if (n > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            // A negative result means the line has failed, and no more data can be expected, so
            // the loop ends early. Zero only means that nothing is there yet.
            return n < 0 || bytes.size() >= count;
        });
        return bytes;
    }

    // Members are destroyed in reverse order, so the fixture lets go of its connection first and
    // closes the pseudo-terminal under it last.
    PseudoTerminal pty;
    PosixPortDriver driver;
    std::shared_ptr<PortConnection> port;
};

// --- Opening ---

TEST(PosixPortOpen, ExclusiveUntilClosedOrReleased) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    PosixPortDriver driver;
    PortOpenFailure failure;

    auto first = driver.Open(pty.SlavePath(), failure);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(failure.Error, PortOpenError::None);
    // On Linux the port handle and the descriptor that signals arrivals are one and the same
    // number.
    EXPECT_EQ(static_cast<int>(first->Handle()), first->ArrivalHandle());

    // The second attempt comes from the same driver in the same process, so the exclusion must
    // hold there too and not just between programs.
    EXPECT_EQ(driver.Open(pty.SlavePath(), failure), nullptr);
    EXPECT_EQ(failure.Error, PortOpenError::Busy);
    EXPECT_EQ(failure.OsError, EWOULDBLOCK);

    // `first` still owns the connection object after this, so the next open can succeed only
    // because Close itself gave the device up.
    first->Close();
    // A closed connection must not go on showing its old number, which the system may hand to the
    // next file opened.
    EXPECT_EQ(first->ArrivalHandle(), -1);
    auto second = driver.Open(pty.SlavePath(), failure);
    ASSERT_NE(second, nullptr) << "errno " << failure.OsError;
    // `failure` still held Busy from the refused attempt, so a successful open must reset it.
    EXPECT_EQ(failure.Error, PortOpenError::None);

    second.reset(); // dropping the last reference closes the port as well
    EXPECT_NE(driver.Open(pty.SlavePath(), failure), nullptr);
}

TEST(PosixPortOpen, RefusesWhatIsNotAnOpenableSerialPort) {
    // mkstemp replaces the six X in place, so the array must be writable and holds the real path
    // afterwards.
    char file[] = "/tmp/varnello-not-a-port-XXXXXX";
    const int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    ::close(fd);

    // The regular file and /dev/null exist and can be opened but are no terminals, hence ENOTTY. A
    // directory cannot be opened for writing, which gives EISDIR and the general Failed.
    const struct {
        std::string path;
        PortOpenError error;
        int osError;
    } cases[] = {
        {"/dev/varnello-no-such-port", PortOpenError::NoSuchPort, ENOENT},
        {file, PortOpenError::NotASerialPort, ENOTTY},
        {"/dev/null", PortOpenError::NotASerialPort, ENOTTY},
        {"/tmp", PortOpenError::Failed, EISDIR},
    };
    PosixPortDriver driver;
    // Counted after the temporary file is closed and before the first attempt, so that any
    // difference at the end comes from the refused opens.
    const std::size_t descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        PortOpenFailure failure;
        EXPECT_EQ(driver.Open(c.path, failure), nullptr) << c.path;
        EXPECT_EQ(failure.Error, c.error) << c.path;
        EXPECT_EQ(failure.OsError, c.osError) << c.path;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a refused open left a descriptor open";
    ::unlink(file);
}

// --- Line settings ---

class LineRate : public PortOnPty, public ::testing::WithParamInterface<std::uint32_t> {};

// The fixture has already set 115200, so the other rates must really replace it. The rate is
// checked on the terminal side as well as through GetCommState, so a driver that merely remembered
// the number would not pass.
TEST_P(LineRate, ReachesTheDeviceAndReadsBack) {
    const std::uint32_t rate = GetParam();
    ASSERT_TRUE(port->SetCommState(RawDcb(rate)));
    EXPECT_EQ(pty.LineRate(), rate);
    TDcb dcb;
    ASSERT_TRUE(port->GetCommState(dcb));
    EXPECT_EQ(dcb.BaudRate, rate);
}

// Standard rates and the servo's rates that have no Bxxx constant.
INSTANTIATE_TEST_SUITE_P(Rates, LineRate, ::testing::Values(9600u, 115200u, 625000u, 1250000u));

// A refused record must be rejected as a whole. Each one also asks for the rate 1250000 while the
// port stands at 57600, so settings applied in part before the refusal would show in the line
// rate.
TEST_F(PortOnPty, RefusedSettingsChangeNothing) {
    using namespace dcb_flags;
    const struct {
        const char* name;
        std::function<void(TDcb&)> change;
    } cases[] = {
        {"rate 0", [](TDcb& d) { d.BaudRate = 0; }},
        {"9 data bits", [](TDcb& d) { d.ByteSize = 9; }},
        {"4 data bits", [](TDcb& d) { d.ByteSize = 4; }},
        {"parity 5", [](TDcb& d) { d.Parity = 5; }},
        {"parity 7", [](TDcb& d) { d.Parity = 7; }},
        {"1.5 stop bits with 8 data bits", [](TDcb& d) { d.StopBits = kOne5StopBits; }},
        {"2 stop bits with 5 data bits",
         [](TDcb& d) {
             d.ByteSize = 5;
             d.StopBits = kTwoStopBits;
         }},
        {"stop bits 3", [](TDcb& d) { d.StopBits = 3; }},
        {"DTR handshake",
         [](TDcb& d) {
             // The DTR control is a two-bit field, so both bits are cleared before the new value
             // goes in. A plain OR would mix it with the value already there.
             d.Flags =
                 (d.Flags & ~(3u << kDtrControlShift)) | (kControlHandshake << kDtrControlShift);
         }},
        {"DSR output flow", [](TDcb& d) { d.Flags |= kOutxDsrFlow; }},
        {"RTS control 3", [](TDcb& d) { d.Flags |= 3u << kRtsControlShift; }},
    };
    // Read back from the port rather than built by hand, so the comparison holds whatever
    // GetCommState fills in by itself.
    TDcb before;
    ASSERT_TRUE(port->SetCommState(RawDcb(57600)));
    ASSERT_TRUE(port->GetCommState(before));
    for (const auto& c : cases) {
        TDcb refused = RawDcb(1250000);
        c.change(refused);
        EXPECT_FALSE(port->SetCommState(refused)) << c.name;
        EXPECT_EQ(pty.LineRate(), 57600u) << c.name;
        TDcb after;
        ASSERT_TRUE(port->GetCommState(after));
        EXPECT_EQ(after, before) << c.name;
    }
}

// Each record is set over the previous one, so a flag must also go again. The kernel's view is
// read through the master with the C library, apart from the driver's own termios2 code.
TEST_F(PortOnPty, SettingsReachTheKernelAndReadBack) {
    using namespace dcb_flags;
    constexpr std::uint32_t kRtsField = 3u << kRtsControlShift;
    // Serves both as a change and as an expected difference. The kernel has the single flag
    // CRTSCTS for both directions, so asking for CTS output flow also reads back as RTS handshake,
    // and the other way round.
    const auto rtsHandshake = [](TDcb& d) {
        d.Flags = (d.Flags & ~kRtsField) | (kControlHandshake << kRtsControlShift);
    };
    const struct {
        const char* name;
        std::function<void(TDcb&)> change;
        std::function<void(TDcb&)> readsBackAs; // how GetCommState differs from what was set
        // The full expected state of the watched bits, not just the added ones: a zero means that
        // the bit set by an earlier row must be gone.
        tcflag_t iflag, cflag;                  // of INPCK|IXON|IXOFF and CRTSCTS|CSTOPB
    } cases[] = {
        {"plain", [](TDcb&) {}, [](TDcb&) {}, 0, 0},
        {"parity check", [](TDcb& d) { d.Flags |= kParity; }, [](TDcb&) {}, INPCK, 0},
        {"XON/XOFF output with own characters",
         [](TDcb& d) {
             d.Flags |= kOutX;
             d.XonChar = 0x01;
             d.XoffChar = 0x02;
         },
         [](TDcb&) {}, IXON, 0},
        {"XON/XOFF input", [](TDcb& d) { d.Flags |= kInX; }, [](TDcb&) {}, IXOFF, 0},
        {"CTS output flow", [](TDcb& d) { d.Flags |= kOutxCtsFlow; }, rtsHandshake, 0, CRTSCTS},
        {"RTS handshake", rtsHandshake, [](TDcb& d) { d.Flags |= kOutxCtsFlow; }, 0, CRTSCTS},
        {"two stop bits", [](TDcb& d) { d.StopBits = kTwoStopBits; }, [](TDcb&) {}, 0, CSTOPB},
        {"lines off and fields the kernel has no place for",
         [](TDcb& d) {
             // None of these values shows in the watched kernel bits, yet they must read back as
             // set, so the connection has to keep them itself.
             d.Flags &= ~(kRtsField | (3u << kDtrControlShift));
             d.Flags |= kAbortOnError;
             d.XonLim = 100;
             d.XoffLim = 200;
             d.ErrorChar = '?';
             d.EofChar = 0x1A;
             d.EvtChar = '\n';
         },
         [](TDcb&) {}, 0, 0},
        {"plain again", [](TDcb&) {}, [](TDcb&) {}, 0, 0},
    };
    for (const auto& c : cases) {
        // Starts from a fresh record each time, so a row's change does not carry over into the
        // next one.
        TDcb set = RawDcb(115200);
        c.change(set);
        ASSERT_TRUE(port->SetCommState(set)) << c.name;

        termios kernel{};
        ASSERT_EQ(::tcgetattr(pty.MasterFd(), &kernel), 0);
        EXPECT_EQ(kernel.c_iflag & (INPCK | IXON | IXOFF), c.iflag) << c.name;
        EXPECT_EQ(kernel.c_cflag & (CRTSCTS | CSTOPB), c.cflag) << c.name;
        EXPECT_EQ(kernel.c_cc[VSTART], set.XonChar) << c.name;
        EXPECT_EQ(kernel.c_cc[VSTOP], set.XoffChar) << c.name;

        TDcb expected = set;
        c.readsBackAs(expected);
        // The same odd length stands in the record passed to GetCommState, which must therefore
        // leave this field as the caller filled it.
        expected.DCBlength = 0xABCD;
        TDcb got;
        got.DCBlength = 0xABCD;
        ASSERT_TRUE(port->GetCommState(got)) << c.name;
        EXPECT_EQ(got, expected) << c.name;
    }
}

// --- Data ---

TEST_F(PortOnPty, EveryByteValuePassesUnchangedBothWays) {
    // All 256 values include the ones a terminal treats specially outside raw mode, such as
    // carriage return, line feed, Ctrl-C, XON (0x11) and XOFF (0x13).
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);

    ASSERT_TRUE(pty.WriteAll(all));
    EXPECT_EQ(ReadFromPort(all.size()), all);

    // In another order than the input, so that an echo of the input cannot pass for it. The
    // time-out ends the write if an XOFF in the input (IXON left on) has stopped the output.
    const Bytes reversed(all.rbegin(), all.rend());
    // The constant is in milliseconds, so a stopped write would come back after five seconds with
    // a short count and fail the checks below instead of hanging the test.
    TCommTimeouts timeouts;
    timeouts.WriteTotalTimeoutConstant = 5000;
    ASSERT_TRUE(port->SetCommTimeouts(timeouts));
    std::uint32_t written = 0;
    EXPECT_EQ(port->Write(reversed.data(), 256, written), WriteOutcome::Completed);
    EXPECT_EQ(written, 256u);
    EXPECT_EQ(pty.ReadExactly(256), reversed);
}

TEST_F(PortOnPty, ReceivePurgeEmptiesTheInputQueue) {
    ASSERT_TRUE(pty.WriteAll(Bytes(10, 'x')));
    // Starts at 1 so that the zero expected below proves that ClearCommError wrote to it.
    std::uint32_t errors = 1;
    TCommStatus status;
    // Bytes from the master need not be in the slave's queue at once, so the test waits for all
    // ten. Purging earlier could let the late ones arrive afterwards.
    ASSERT_TRUE(
        WaitUntil([&] { return port->ClearCommError(errors, status) && status.cbInQue == 10; }));
    EXPECT_EQ(errors, 0u);

    ASSERT_TRUE(port->Purge(kPurgeRxClear | kPurgeRxAbort));
    ASSERT_TRUE(port->ClearCommError(errors, status));
    EXPECT_EQ(status.cbInQue, 0u);
    std::uint8_t byte = 0;
    // Zero means an empty queue on a working line; a failed line would give -1.
    EXPECT_EQ(port->ReadAvailable(&byte, 1), 0);
}

// A pseudo-terminal has no modem lines: setting them is accepted as a no-op, not refused.
TEST_F(PortOnPty, EscapeFunctionsKnownAndUnknown) {
    const struct {
        std::uint32_t code;
        bool accepted;
    } cases[] = {{kSetRts, true}, {kClrRts, true},   {kSetDtr, true},
                 {kClrDtr, true}, {kSetBreak, true}, {kClrBreak, true},
                 {0, false},      {7, false},        {10, false}};
    for (const auto& c : cases)
        EXPECT_EQ(port->EscapeCommFunction(c.code), c.accepted) << "code " << c.code;
}

// --- Event waits ---

TEST_F(PortOnPty, NewInputWakesTheWaitEvenWhileOlderInputIsUnread) {
    ASSERT_TRUE(port->SetCommMask(kEvRxChar | kEvBreak | kEvErr));

    ASSERT_TRUE(pty.WriteAll({'a'})); // before the wait: the wait reports it
    auto first = StartWait();
    ASSERT_TRUE(first->ReturnsWithin(kPrompt));
    const WaitResult a = first->Get();
    EXPECT_EQ(a.outcome, EventWaitOutcome::Event);
    EXPECT_EQ(a.mask, kEvRxChar);

    // The 'a' has been reported but not read. A wait that merely looked for unread input would
    // return at once here, so the driver must react to arrivals.
    auto second = StartWait();
    EXPECT_FALSE(second->ReturnsWithin(kQuiet)) << "unread input woke the wait again";
    ASSERT_TRUE(pty.WriteAll({'b'}));
    ASSERT_TRUE(second->ReturnsWithin(kPrompt));
    const WaitResult b = second->Get();
    EXPECT_EQ(b.outcome, EventWaitOutcome::Event);
    EXPECT_EQ(b.mask, kEvRxChar);

    // Both bytes are still there, as waiting for events takes nothing out of the queue.
    EXPECT_EQ(ReadFromPort(2), (Bytes{'a', 'b'}));
}

// A wake sent while no wait runs is kept for the next one, so it cannot get lost between two
// waits. Pending wakes do not add up: the two sent here end only the first wait.
TEST_F(PortOnPty, WakeEndsOneWaitAndResetsItself) {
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
}

// The mask decides what ends a wait, and changing it acts on a wait already in progress. Setting
// it to 0 ends the wait with the outcome Event and an empty mask, so a caller must not take Event
// to mean that something arrived.
TEST_F(PortOnPty, WaitReportsOnlyMaskedEventsAndClearingTheMaskEndsIt) {
    ASSERT_TRUE(port->SetCommMask(kEvBreak));
    auto unmasked = StartWait();
    ASSERT_TRUE(pty.WriteAll({'a'}));
    EXPECT_FALSE(unmasked->ReturnsWithin(kQuiet)) << "input woke a wait without kEvRxChar";
    ASSERT_TRUE(port->SetCommMask(0));
    ASSERT_TRUE(unmasked->ReturnsWithin(kPrompt));
    const WaitResult cleared = unmasked->Get();
    EXPECT_EQ(cleared.outcome, EventWaitOutcome::Event);
    EXPECT_EQ(cleared.mask, 0u);

    // A mask set during a wait applies to it.
    auto later = StartWait();
    // This wait begins with the mask still 0 and blocks: clearing the mask ends a running wait,
    // but an empty mask does not end a new one.
    EXPECT_FALSE(later->ReturnsWithin(kQuiet));
    ASSERT_TRUE(port->SetCommMask(kEvRxChar));
    ASSERT_TRUE(pty.WriteAll({'b'}));
    ASSERT_TRUE(later->ReturnsWithin(kPrompt));
    const WaitResult input = later->Get();
    EXPECT_EQ(input.outcome, EventWaitOutcome::Event);
    EXPECT_EQ(input.mask, kEvRxChar);
}

// After a hang-up each call reports failure in its own way: -1 from a read, Failed with a count of
// 0 from a write, Failed from an event wait.
TEST_F(PortOnPty, HangUpFailsEveryWaitAtOnceAndWakeWaitStillBlocks) {
    ASSERT_TRUE(port->SetCommMask(kEvRxChar));
    auto wait = StartWait();
    EXPECT_FALSE(wait->ReturnsWithin(kQuiet));
    pty.HangUp();
    ASSERT_TRUE(wait->ReturnsWithin(kPrompt));
    EXPECT_EQ(wait->Get().outcome, EventWaitOutcome::Failed);

    std::uint8_t byte = 'x';
    EXPECT_EQ(port->ReadAvailable(&byte, 1), -1);
    // Starts at 1 so that the zero below shows that the count is set on failure too.
    std::uint32_t written = 1;
    EXPECT_EQ(port->Write(&byte, 1, written), WriteOutcome::Failed);
    EXPECT_EQ(written, 0u);

    auto again = StartWait(); // no edge comes any more: it must fail, not block
    ASSERT_TRUE(again->ReturnsWithin(kPrompt));
    EXPECT_EQ(again->Get().outcome, EventWaitOutcome::Failed);

    // WaitForWake looks at wakes alone, so the hang-up that fails every event wait at once must
    // not end it. A caller can therefore rest here on a dead line without spinning.
    PortCall<bool> wake(port, [port = port] {
        port->WaitForWake();
        return true;
    });
    EXPECT_FALSE(wake.ReturnsWithin(kQuiet)) << "WaitForWake returned without a wake";
    port->WakeEventWait();
    EXPECT_TRUE(wake.ReturnsWithin(kPrompt));
}

// --- Writes that do not complete ---

TEST_F(PortOnPty, TransmitPurgeEndsTheWriteInProgressOnly) {
    ASSERT_TRUE(port->Purge(kPurgeTxAbort)); // no write runs: the next one must not see it
    const Bytes big = BigBlock();
    auto write = StartWrite(big);
    // Bytes on the master side prove that the write has begun. A purge sent sooner would find no
    // write to end and would have no effect, as with the one above.
    ASSERT_TRUE(WaitUntil([&] { return pty.Pending() > 0; }));
    EXPECT_FALSE(write->ReturnsWithin(kQuiet)) << "the write ended before the purge";

    ASSERT_TRUE(port->Purge(kPurgeTxAbort));
    ASSERT_TRUE(write->ReturnsWithin(kPrompt));
    const WriteResult result = write->Get();
    // FailedAfterStart tells the caller that part of the data has gone out, unlike the plain
    // Failed of a write on a hung-up line, whose count is 0.
    EXPECT_EQ(result.outcome, WriteOutcome::FailedAfterStart);
    ASSERT_GT(result.written, 0u);
    ASSERT_LT(result.written, big.size());
    // `written` counts exactly the bytes that went.
    EXPECT_EQ(pty.ReadExactly(result.written), Bytes(big.begin(), big.begin() + result.written));

    // The purge was used up by the write it ended, so this one goes through. Reading the stuck
    // bytes above has also made room for it in the queue.
    const Bytes next = {1, 2, 3};
    std::uint32_t written = 0;
    EXPECT_EQ(port->Write(next.data(), 3, written), WriteOutcome::Completed);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(pty.ReadExactly(3), next);
}

TEST_F(PortOnPty, WriteTimeOutEndsTheWriteWithAShortCount) {
    TCommTimeouts timeouts;
    // 200 milliseconds lie far below kPrompt, so the write must end by its own time-out well
    // before the check gives up.
    timeouts.WriteTotalTimeoutConstant = 200;
    ASSERT_TRUE(port->SetCommTimeouts(timeouts));
    TCommTimeouts readBack;
    ASSERT_TRUE(port->GetCommTimeouts(readBack));
    EXPECT_EQ(readBack, timeouts);

    const Bytes big = BigBlock();
    auto write = StartWrite(big);
    ASSERT_TRUE(write->ReturnsWithin(kPrompt));
    const WriteResult result = write->Get();
    // A time-out counts as Completed, unlike a purge, so only the count shows that the block was
    // cut short. Callers must compare it with the length they asked for.
    EXPECT_EQ(result.outcome, WriteOutcome::Completed);
    ASSERT_GT(result.written, 0u);
    ASSERT_LT(result.written, big.size());
    EXPECT_EQ(pty.ReadExactly(result.written), Bytes(big.begin(), big.begin() + result.written));
}

// WriteNow reports nothing but the number of bytes taken. What it takes is the front of the block,
// so a caller can go on from that offset.
TEST_F(PortOnPty, WriteNowTakesWhatFitsWithoutWaitingAndNothingFromAHungUpLine) {
    const Bytes frame = {0xA5, 0x00};
    EXPECT_EQ(port->WriteNow(frame.data(), 2), 2u);
    EXPECT_EQ(pty.ReadExactly(2), frame);

    // A queue nobody drains fills up: WriteNow stops there at once instead of waiting.
    const Bytes big = BigBlock();
    const std::uint32_t taken = port->WriteNow(big.data(), static_cast<std::uint32_t>(big.size()));
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, big.size());
    EXPECT_EQ(pty.ReadExactly(taken), Bytes(big.begin(), big.begin() + taken));

    pty.HangUp();
    // The result 0 stands for a dead line here, so a caller cannot tell it from a full queue by
    // the count alone.
    EXPECT_EQ(port->WriteNow(frame.data(), 2), 0u);
}

// --- Close against calls in progress ---

TEST_F(PortOnPty, CloseEndsBlockedCallsAndEveryLaterCallFails) {
    // Sets up one blocked wait and one blocked write at the same time, since Close has to end
    // both.
    ASSERT_TRUE(port->SetCommMask(kEvRxChar));
    auto wait = StartWait();
    const Bytes big = BigBlock();
    auto write = StartWrite(big);
    ASSERT_TRUE(WaitUntil([&] { return pty.Pending() > 0; }));
    EXPECT_FALSE(wait->ReturnsWithin(kQuiet));
    // No further pause is needed, as the write has already had the kQuiet of the line above in
    // which to return wrongly.
    EXPECT_FALSE(write->ReturnsWithin(0ms));

    // Close runs as a call of its own, so that one stuck behind the blocked calls fails the time
    // check instead of holding up the test thread.
    PortCall<bool> close(port, [port = port] {
        port->Close();
        return true;
    });
    ASSERT_TRUE(close.ReturnsWithin(kPrompt));
    ASSERT_TRUE(wait->ReturnsWithin(kPrompt));
    ASSERT_TRUE(write->ReturnsWithin(kPrompt));
    EXPECT_EQ(wait->Get().outcome, EventWaitOutcome::Failed);
    const WriteResult written = write->Get();
    // Close ends a write the same way as a purge does: bytes had already gone, so the outcome is
    // FailedAfterStart and the count is kept.
    EXPECT_EQ(written.outcome, WriteOutcome::FailedAfterStart);
    EXPECT_GT(written.written, 0u);

    // The device itself is free again at once.
    PortOpenFailure failure;
    // The fixture still holds `port`, so this open succeeds because of Close and not because the
    // connection was destroyed.
    EXPECT_NE(driver.Open(pty.SlavePath(), failure), nullptr) << "errno " << failure.OsError;

    // The helper names the calls that did not report failure on the closed port, so a mismatch
    // shows directly which ones they are.
    EXPECT_EQ(CallsThatDidNotFail(*port), std::vector<std::string>{});

    // WaitForWake returns nothing and so cannot report a failure. On a closed port it must come
    // back without any wake, or a thread that waits there could not finish.
    PortCall<bool> wake(port, [port = port] {
        port->WaitForWake();
        return true;
    });
    EXPECT_TRUE(wake.ReturnsWithin(kPrompt)) << "WaitForWake blocked on a closed port";
}

} // namespace

TEST(PosixPortOpen, FailureTextsNameEachCause) {
    // No such device exists, so no owning group can be read from it and the AccessDenied text
    // falls back to "dialout".
    const std::string path = "/dev/varnello-no-such-device";
    EXPECT_EQ(PortOpenFailureText({PortOpenError::NoSuchPort, ENOENT}, path),
              "no such device; is the adapter plugged in?");
    // A device that cannot be looked at is taken to belong to Debian's group.
    EXPECT_EQ(PortOpenFailureText({PortOpenError::AccessDenied, EACCES}, path),
              "permission denied; join the group \"dialout\" that may use it (sudo usermod -aG "
              "dialout $USER), then log out and in again");
    // The cause picks the text: Busy reads the same way whatever error number comes with it, and
    // here that is EBUSY, not the EWOULDBLOCK of the refused second open.
    EXPECT_EQ(PortOpenFailureText({PortOpenError::Busy, EBUSY}, path),
              "the port is in use by another program");
    EXPECT_EQ(PortOpenFailureText({PortOpenError::NotASerialPort, ENOTTY}, path),
              "this is not a serial port");
    // The general Failed has no wording of its own and passes on the system's text for the error
    // number.
    EXPECT_EQ(PortOpenFailureText({PortOpenError::Failed, EIO}, path), OsErrorText(EIO));
    EXPECT_FALSE(OsErrorText(EIO).empty());
    // No failure gives an empty text, so a caller can build the message without asking first.
    EXPECT_EQ(PortOpenFailureText({PortOpenError::None, 0}, path), "");
}
