// varnello-sim with several servos on its line, on a real pseudo-terminal: each servo answering
// its ID, the collision of the ID read, plugging through the control socket while the line stays
// open, the adapter's faults, its latency timer and the wire time, measured; the adapter changed
// through the control socket while a Bus keeps the line open.
#include "tests/support/SimProcess.h"
#include "varnello/bus/Bus.h"
#include "varnello/platform/linux/Termios2.h"
#include "varnello/simulated/SimulatedServo.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>

using namespace varnello;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

// A servo answers this read with one byte, 0xE0 with its ID in the low bits, which arrives behind
// the four echoed bytes. Servo ID 1 alone thus gives E0 00 00 00 E1, five bytes in all.
const Bytes kReadId = {0xE0, 0, 0, 0};

// The ID goes into the low five bits, so it has to lie in 0 to 31: ID 12 gives 0xAC 0x00. A full
// reply is 62 bytes: the two echoed ones, two that repeat them, and 58 of memory.
Bytes ReadMemory(int id) {
    return {static_cast<std::uint8_t>(0xA0 | id), 0x00};
}

// A PC program on the link: raw line, 8E2.
class Pc {
public:
    // O_NONBLOCK lets Exchange read first and leave the waiting to poll, which keeps the deadline;
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    Pc(const std::string& path, std::uint32_t rate)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        SetRate(rate);
    }
    ~Pc() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    // Writes the settings as a whole, so a change of rate keeps even parity and two stop bits. The
    // descriptor stays open, which lets one Pc talk to servos of different rates.
    void SetRate(std::uint32_t rate) {
        LineSettings settings;
        settings.rate = rate;
        settings.parity = 2;
        settings.stopBits = 2;
        SetLineSettings(fd_, settings);
    }
    // Sends `frame` and reads until `count` bytes are in or `timeout` has passed; `took` is the
    // time from the write to the last byte.
    Bytes Exchange(const Bytes& frame, std::size_t count, std::chrono::milliseconds timeout = 300ms,
                   Clock::duration* took = nullptr) {
        ::tcflush(fd_, TCIFLUSH);
        // Taken before the write, so the deadline also covers the time the frame itself needs.
        const auto start = Clock::now();
        if (::write(fd_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            return {};
        const auto deadline = start + timeout;
        Bytes reply(count);
        std::size_t done = 0;
        // Takes what is there and polls only when a read brings nothing. A reply shorter than
        // `count` costs the full timeout, which is how the tests show that nothing more came.
        while (done < count) {
            const ssize_t n = ::read(fd_, reply.data() + done, count - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                // Overwritten at each chunk, so the last one to arrive decides; if no byte comes,
                // the caller's value stays as it was.
                if (took)
                    *took = Clock::now() - start;
                continue;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, SimProcess::MillisecondsLeft(deadline)) <= 0)
                break;
        }
        // Cuts off the part that was never filled, so the size tells how much arrived: 2 for the
        // echo of a memory read without an answer.
        reply.resize(done);
        return reply;
    }

private:
    int fd_;
};

// A client of the control socket.
class Control {
public:
    explicit Control(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts out zeroed and its last byte is never copied over, so the path stays
        // terminated.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            // Marks the client as not connected: IsOpen turns false and the destructor does not
            // close the descriptor again.
            fd_ = -1;
        }
    }
    ~Control() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    // Sends one command and reads its answer line (empty after 2 s without one).
    std::string Command(const std::string& command) {
        const std::string line = command + "\n";
        // MSG_NOSIGNAL turns a connection closed by the simulator into a failed send; otherwise
        // SIGPIPE would end the test program.
        if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(line.size()))
            return {};
        std::string answer;
        const auto deadline = Clock::now() + 2s;
        char c = 0;
        // Reading byte by byte stops right at the newline and leaves what follows it for the next
        // command.
        while (true) {
            pollfd p{fd_, POLLIN, 0};
            // One deadline covers the whole answer line. A closed connection, where read gives 0,
            // also returns an empty string, and a partial answer is dropped.
            if (::poll(&p, 1, SimProcess::MillisecondsLeft(deadline)) <= 0 ||
                ::read(fd_, &c, 1) != 1)
                return {};
            if (c == '\n')
                return answer;
            answer += c;
        }
    }

private:
    int fd_;
};

std::vector<std::string> Args(std::initializer_list<const char*> args) {
    return {args.begin(), args.end()};
}

// varnello-sim with `args` and a control socket beside its link, and a client of that socket.
struct ControlledSim {
    // Members are built in the order of their declaration and the lambda reads `socket`, so
    // `probe` and `socket` have to stay above `sim`. `control` comes last because it connects just
    // once, in its constructor, when the simulator must already be listening.
    explicit ControlledSim(std::vector<std::string> args)
        : sim([&] {
              args.insert(args.end(), {"--control", socket});
              return args;
          }()),
          control(socket) {}
    SimProcess probe; // only for a directory of its own
    // Derived from the link of `probe`, since the path must be known before `sim` exists: it is
    // one of its arguments.
    std::string socket = probe.LinkPath() + ".control";
    SimProcess sim;
    Control control;
};

TEST(SimLine, ThreeServosEachAnswerTheirOwnId) {
    SimProcess sim(Args({"--servo", "3", "--servo", "7:625000", "--servo", "12:115200"}));
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    EXPECT_NE(sim.ReadyLine().find("servos ID 3 at 115200 bit/s, ID 7 at 625000 bit/s, ID 12 at "
                                   "115200 bit/s"),
              std::string::npos)
        << sim.ReadyLine();
    Pc pc(sim.LinkPath(), 115200);
    ASSERT_TRUE(pc.IsOpen());
    struct Case {
        int id;
        std::uint32_t rate;
        // 62 where ID and rate both match a servo, 2 where only the echo comes back: ID 7 asked at
        // 115200, ID 3 at 625000, and ID 5, which is not on the line.
        std::size_t length;
    } const cases[] = {{3, 115200, 62}, {12, 115200, 62}, {7, 625000, 62},
                       {7, 115200, 2},  {3, 625000, 2},   {5, 115200, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.rate));
        pc.SetRate(c.rate);
        // Asks for 62 bytes even where 2 are expected, so an answer that should not come would be
        // caught.
        const Bytes reply = pc.Exchange(ReadMemory(c.id), 62);
        ASSERT_EQ(reply.size(), c.length);
        if (c.length == 62)
            EXPECT_EQ(reply[2], 0xA0 | c.id);
    }
    // The answers are logged with the servo that gave them.
    const auto lines = sim.LogLines();
    // The number in the log counts the servos in the order given, so servo 2 is the one with ID 7.
    // It answered one of the two reads sent to it, hence one line.
    const auto answered = std::count_if(lines.begin(), lines.end(), [](const auto& l) {
        return l.text.find(" dev ") != std::string::npos &&
               l.text.find(" servo 2") != std::string::npos;
    });
    EXPECT_EQ(answered, 1);
}

TEST(SimLine, TheIdReadOfTwoServosCollides) {
    SimProcess sim(Args({"--servo", "3", "--servo", "5"}));
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Pc pc(sim.LinkPath(), 115200);
    // Both answers meet on the line and a 0 bit wins over a 1: 0xE3 & 0xE5 is 0xE1, which looks
    // like ID 1. Six bytes are asked for so that a second answer byte would show.
    EXPECT_EQ(pc.Exchange(kReadId, 6), (Bytes{0xE0, 0, 0, 0, 0xE3 & 0xE5}));
}

TEST(SimLine, ServosArePluggedAndUnpluggedWhileTheLineStaysOpen) {
    ControlledSim controlled(Args({"--servo", "1"}));
    SimProcess& sim = controlled.sim;
    Control& control = controlled.control;
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    ASSERT_TRUE(control.IsOpen());
    Pc pc(sim.LinkPath(), 115200);
    const auto answers = [&](int id) { return pc.Exchange(ReadMemory(id), 62).size() == 62; };
    // An entry reads number, ID, rate and power. The number, not the ID, names the servo in later
    // commands: the one added next is number 2 with ID 4.
    EXPECT_EQ(control.Command("list"), "ok 1:1:115200:on");
    EXPECT_TRUE(answers(1));
    EXPECT_EQ(control.Command("add 4:115200 version=33"), "ok 2");
    EXPECT_TRUE(answers(4));
    EXPECT_EQ(control.Command("power 1 off"), "ok");
    EXPECT_FALSE(answers(1));
    EXPECT_EQ(control.Command("list"), "ok 1:1:115200:off 2:4:115200:on");
    EXPECT_EQ(control.Command("power 1 on"), "ok");
    EXPECT_TRUE(answers(1));
    EXPECT_EQ(control.Command("remove 2"), "ok");
    EXPECT_FALSE(answers(4));
    // The number of a removed servo is not given out again: 2 is free by now, yet the next is 3.
    EXPECT_EQ(control.Command("add"), "ok 3") << "factory-fresh";
    // Servo 1 and the new one answer together, and the merged byte has to remain 0xE1; an ID
    // without bit 0 set would clear that bit.
    EXPECT_EQ(pc.Exchange(kReadId, 5), (Bytes{0xE0, 0, 0, 0, 0xE1}));
    const std::string memory = control.Command("memory 1");
    // "ok " and then 58 characters, as many as a 62-byte reply has bytes of memory.
    ASSERT_EQ(memory.size(), 3u + 58u) << memory;
    for (const char* bad : {"remove 9", "power 1 dim", "add 32", "add 1:9600", "fly", "memory"})
        EXPECT_EQ(control.Command(bad).rfind("error ", 0), 0u) << bad;
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(controlled.socket));
}

TEST(SimLine, AdapterFaults) {
    struct Case {
        const char* fault;
        // With no-echo the servo's answer is missing too, hence 0 and not 60.
        std::size_t length; // of the reply to a memory read of the servo at 115200 bit/s
        // Whether the first two bytes match the frame sent. garbled-at works only at the rate it
        // names: the 115200 case keeps its length but not its content, while the 625000 case comes
        // back whole at 115200.
        bool echoIntact;
    } const cases[] = {{"no-echo", 0, false},
                       {"echo-only", 2, true},
                       {"garbled-at:115200", 62, false},
                       {"garbled-at:625000", 62, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        SimProcess sim(Args({"--adapter-fault", c.fault}));
        ASSERT_TRUE(sim.IsReady()) << sim.Errors();
        Pc pc(sim.LinkPath(), 115200);
        const Bytes reply = pc.Exchange(ReadMemory(1), 62);
        ASSERT_EQ(reply.size(), c.length);
        if (c.length >= 2)
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 2) == ReadMemory(1), c.echoIntact);
    }
}

// Generous bounds: a loaded machine may be late, never early.
TEST(SimLine, TheLatencyTimerHoldsTheAnswer) {
    SimProcess sim(Args({"--rate", "1250000", "--latency-timer", "40"}));
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Pc pc(sim.LinkPath(), 1250000);
    Clock::duration took{};
    // The 1 s timeout is longer than the upper bound below, so a late answer is still received and
    // measured.
    ASSERT_EQ(pc.Exchange(ReadMemory(1), 62, 1000ms, &took).size(), 62u);
    std::printf("memory read behind a 40 ms latency timer: %.3f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_GE(took, 39ms);
    EXPECT_LT(took, 400ms);
}

TEST(SimLine, WithWireTimeAMemoryReadTakesAtLeastItsWireTime) {
    SimProcess sim(Args({"--wire-time"}));
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Pc pc(sim.LinkPath(), 115200);
    Clock::duration took{};
    ASSERT_EQ(pc.Exchange(ReadMemory(1), 62, 1000ms, &took).size(), 62u);
    std::printf("memory read at 115200 bit/s with wire time: %.3f ms (wire time 6.458 ms)\n",
                std::chrono::duration<double, std::milli>(took).count());
    // A byte takes 12 bits with its start, parity and two stop bits, so 62 bytes are 744 bits, and
    // 744 / 115200 s is 6.458 ms.
    EXPECT_GE(took, 6458us);
    EXPECT_LT(took, 500ms);
}

TEST(SimLine, BadLineOptionsAreRefused) {
    // The trace below reads args[2] and args[3], so a row needs at least four strings.
    const std::vector<std::vector<std::string>> cases = {
        {"--link", "/tmp/x", "--servo", "32"},
        {"--link", "/tmp/x", "--servo", "1:9600"},
        {"--link", "/tmp/x", "--servo", "1:115200:smoke"},
        {"--link", "/tmp/x", "--servo", "1", "--id", "2"},
        {"--link", "/tmp/x", "--latency-timer", "0"},
        {"--link", "/tmp/x", "--adapter-fault", "garbled-at:9600"},
        {"--link", "/tmp/x", "--adapter-fault", "loose"},
        {"--link", "/tmp/x", "--answer-delay", "0.0001"},
        {"--link", "/tmp/x", "--control", ""},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[2] + " " + args[3]);
        const auto outcome = SimProcess::RunToEnd(args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.errors.rfind("varnello-sim: ", 0), 0u) << outcome.errors;
    }
}

// The adapter's settings switched while a Bus holds the line open: with no echo every read fails
// with no reply, switched back the same bus reads again; each command answers with the settings.
TEST(SimLine, TheAdapterIsSwitchedWhileABusKeepsTheLineOpen) {
    ControlledSim controlled(Args({"--servo", "4"}));
    SimProcess& sim = controlled.sim;
    Control& control = controlled.control;
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    ASSERT_TRUE(control.IsOpen());
    BusOpenOptions quick;
    // Keeps the read that is meant to fail from holding up the test.
    quick.timeout = 200ms;
    Bus bus(sim.LinkPath(), 115200, quick);
    const auto read = [&] { return bus.ReadVersion(4); };
    // The second read() runs only if the first has failed, to give the message its text.
    ASSERT_TRUE(read()) << read().Text();

    EXPECT_EQ(control.Command("adapter no-echo on"),
              "ok wire-time=off latency-timer=off no-echo=on echo-only=off garbled-at=none");
    const auto deaf = read();
    EXPECT_EQ(deaf.Status(), ServoStatus::NoReply) << deaf.Text();
    EXPECT_EQ(control.Command("adapter no-echo off"),
              "ok wire-time=off latency-timer=off no-echo=off echo-only=off garbled-at=none");
    const auto again = read();
    ASSERT_TRUE(again) << again.Text();
    EXPECT_EQ(*again, SimulatedServo::kDefaultVersion);

    // Each setting as the command spells it, the settings after it, and the refusals.
    const struct {
        // The rows build on each other: wire-time, switched on in the second, stays on until the
        // clear at the end, and garbled-at collects 625000 and 1250000 before one is taken out
        // again. Moving a row changes the answers expected after it.
        const char* command;
        const char* answer;
    } rows[] = {
        {"adapter", "ok wire-time=off latency-timer=off no-echo=off echo-only=off garbled-at=none"},
        {"adapter wire-time on",
         "ok wire-time=on latency-timer=off no-echo=off echo-only=off garbled-at=none"},
        {"adapter latency-timer 16",
         "ok wire-time=on latency-timer=16 no-echo=off echo-only=off garbled-at=none"},
        {"adapter garbled-at:625000 on",
         "ok wire-time=on latency-timer=16 no-echo=off echo-only=off garbled-at=625000"},
        {"adapter garbled-at:1250000 on",
         "ok wire-time=on latency-timer=16 no-echo=off echo-only=off garbled-at=625000,1250000"},
        {"adapter garbled-at:625000 off",
         "ok wire-time=on latency-timer=16 no-echo=off echo-only=off garbled-at=1250000"},
        {"adapter echo-only on",
         "ok wire-time=on latency-timer=16 no-echo=off echo-only=on garbled-at=1250000"},
        {"adapter latency-timer off",
         "ok wire-time=on latency-timer=off no-echo=off echo-only=on garbled-at=1250000"},
        {"adapter no-echo dim", "error adapter no-echo takes on or off"},
        {"adapter latency-timer 0",
         "error adapter latency-timer takes a whole number from 1 to 255, not \"0\""},
        {"adapter latency-timer", "error adapter latency-timer takes MS, 1 to 255, or off"},
        {"adapter garbled-at:9600 on",
         "error adapter garbled-at: takes 115200, 625000 or 1250000, not \"9600\""},
        {"adapter loose on",
         "error adapter takes wire-time on|off, latency-timer MS|off, no-echo on|off, echo-only "
         "on|off, garbled-at:RATE on|off or clear, not \"loose\""},
        {"adapter clear",
         "ok wire-time=off latency-timer=off no-echo=off echo-only=off garbled-at=none"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(control.Command(row.command), row.answer) << row.command;
    // The rows had left echo-only on until the clear, which would keep the servo's answer away, so
    // this read shows that clear reached the open line.
    EXPECT_TRUE(read()) << "cleared, the adapter carries the bytes again";
}

} // namespace
