// The whole serial stack over the simulated port, as a front end runs it: TCommX with its
// transmit and receive workers on the poll event host, the protocol on CommXLink, and the servo
// operations, against the servo inside the program.
#include "tests/support/MemoryLink.h"
#include "varnello/platform/PollEventHost.h"
#include "varnello/platform/ServoPortOpening.h"
#include "varnello/protocol/CommXLink.h"
#include "varnello/serial/ServoLine.h"
#include "varnello/servo/ServoOperations.h"
#include "varnello/simulated/SimulatedPortDriver.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace varnello;

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// A receive time-out short enough that a servo that does not answer costs little; the simulated
// servo's answers come at once.
constexpr std::int32_t kShortTimeOut = 200;

// TCommX on the simulated port, and the operations over it.
struct Stack {
    // The order of the members matters. `comm` is built from the host and the driver, and the
    // link, the protocol and the operations each refer to a member above them. Destruction runs
    // the other way, so nothing outlives what it uses.
    std::shared_ptr<SimulatedPortDriver> driver;
    PollEventHost host;
    TCommX comm;
    CommXLink link{comm};
    RecordingStatus status;
    QlxProtocol protocol{link, status};
    ServoOperations servo{protocol};

    explicit Stack(std::shared_ptr<SimulatedPortDriver> simulated,
                   std::int32_t timeOut = kShortTimeOut)
        : driver(std::move(simulated)), comm(host, driver) {
        // The port always starts at 115200, whatever rate the servo has; the operations set the
        // rate they need. Only the receive time-out differs between tests.
        ConfigureServoLine(comm, 115200, timeOut);
    }
    // Opened as varnello-cli and the library open a servo's port; the cause when it fails.
    std::optional<std::string> Open(const std::string& path = kSimulatedPortPath) {
        return OpenServoPort(comm, path);
    }
    // Closes and opens the port on the same driver, so the servo keeps its state. A fatal failure
    // in here ends only this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Reopen() {
        comm.Close();
        ASSERT_EQ(Open(), std::nullopt);
    }
};

// The stack is built directly in the caller's variable. That is needed, because its members refer
// to each other and a copy or a move would leave them pointing into the old object.
Stack MakeStack(int id, std::int32_t rate, std::int32_t timeOut = kShortTimeOut) {
    return Stack(std::make_shared<SimulatedPortDriver>(id, rate), timeOut);
}

TEST(SimulatedStackDetection, FindsTheServoAtItsIdAndRate) {
    struct Row {
        int id;
        std::int32_t rate;
        bool slave;
    };
    for (const Row& row : {Row{1, 115200, false}, Row{12, 625000, false}, Row{31, 1250000, false},
                           Row{5, 625000, true}}) {
        SCOPED_TRACE(std::to_string(row.id) + " at " + std::to_string(row.rate));
        Stack s(std::make_shared<SimulatedPortDriver>(row.id, row.rate, row.slave));
        ASSERT_EQ(s.Open(), std::nullopt);
        DetectedServo d;
        // The search starts at 115200 although three of the rows have the servo at another rate,
        // so it has to try further rates. Afterwards the port must be left at the rate where the
        // servo was found.
        EXPECT_EQ(s.servo.Detect(115200, d), ServoStatus::Ok);
        EXPECT_EQ(d.address, (ServoAddress{row.id, row.rate}));
        EXPECT_EQ(s.comm.BitRate(), row.rate);
        EXPECT_EQ(d.version, SimulatedServo::kDefaultVersion);
        EXPECT_EQ(d.slave, row.slave);
        EXPECT_EQ(d.parameters.forwardLimit, 11500);
        EXPECT_EQ(d.parameters.reverseLimit, 3500);
        // A slave's live values are not read.
        EXPECT_EQ(d.live.position,
                  row.slave ? std::nullopt
                            : std::optional<std::int32_t>(SimulatedServo::kStartPosition));
    }
}

TEST(SimulatedStackParameters, AProgrammedChangeReadsBackAndOutlivesTheOpening) {
    Stack s(std::make_shared<SimulatedPortDriver>(4, 1250000));
    ASSERT_EQ(s.Open(), std::nullopt);
    const ServoAddress at{4, 1250000};
    std::string image;
    ASSERT_EQ(s.servo.ReadParameters(at, image), ServoStatus::Ok);
    ASSERT_EQ(image.size(), 58u);
    ParameterSet set;
    ImageToControls(image, set);
    set.punch = 9;
    // Inverted rather than set to a fixed value, so this setting changes whatever the servo held
    // before.
    set.reverse = !set.reverse;
    set.forwardLimit = 10000;
    std::string back;
    ASSERT_EQ(s.servo.Program(at, set, true, &back), ServoStatus::Ok);
    ParameterSet got;
    ImageToControls(back, got);
    EXPECT_EQ(got, set);
    // Looks into the servo itself, past the protocol, so a read-back that merely repeated what was
    // sent would not pass. The bytes are copied out inside the call.
    const auto memory = s.driver->WithServo([](const SimulatedServo& servo) {
        return std::string(servo.Memory().begin(), servo.Memory().end());
    });
    EXPECT_EQ(memory, back);

    ASSERT_NO_FATAL_FAILURE(s.Reopen());
    std::string again;
    ASSERT_EQ(s.servo.ReadParameters(at, again), ServoStatus::Ok);
    EXPECT_EQ(again, back);
}

TEST(SimulatedStackRates, AfterARateWriteTheServoAnswersAtTheNewRateOnly) {
    struct Row {
        std::int32_t from, to;
    };
    for (const Row& row : {Row{115200, 1250000}, Row{625000, 115200}}) {
        SCOPED_TRACE(std::to_string(row.from) + " to " + std::to_string(row.to));
        Stack s = MakeStack(6, row.from);
        ASSERT_EQ(s.Open(), std::nullopt);
        ASSERT_EQ(s.servo.WriteRate({6, row.from}, row.to), ServoStatus::Ok);
        // The time-out of 200 ms is spent here, as nothing answers at the old rate any more.
        EXPECT_EQ(s.servo.Probe({6, row.from}), ServoStatus::NoReply);
        EXPECT_EQ(s.servo.Probe({6, row.to}), ServoStatus::Ok);
        // Opened again, the port finds the servo where the write left it.
        ASSERT_NO_FATAL_FAILURE(s.Reopen());
        ServoAddress found;
        // The search is again started at 115200, so in the first row it must go on to 1250000
        // while in the second the servo is at the starting rate.
        EXPECT_EQ(s.servo.FindServo(115200, found), ServoStatus::Ok);
        EXPECT_EQ(found, (ServoAddress{6, row.to}));
    }
}

TEST(SimulatedStackMotion, TheOutputMovesTowardsItsTargetInRealTime) {
    Stack s = MakeStack(2, 115200);
    ASSERT_EQ(s.Open(), std::nullopt);
    const ServoAddress at{2, 115200};
    constexpr std::int32_t kTarget = 11000; // 3500 units from the start: a fraction of a second
    std::vector<std::int32_t> seen;
    const auto deadline = Clock::now() + 5s;
    std::int32_t reported = 0;
    while (reported != kTarget && Clock::now() < deadline) {
        // Each pass sends the same target again and gets the position of that moment, so repeating
        // the move is also how the motion is watched.
        ASSERT_EQ(s.servo.Move(at, kTarget, reported), ServoStatus::Ok);
        seen.push_back(reported);
    }
    ASSERT_EQ(reported, kTarget) << seen.size() << " positions read";
    // The first position reported is still the start, because the output needs time to move after
    // it has been given a target.
    EXPECT_EQ(seen.front(), SimulatedServo::kStartPosition);
    // Equal neighbours are allowed, since two reads can fall within one step; a position that goes
    // back is not. The check after it rules out a jump straight from start to target.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](std::int32_t p) {
        return p > SimulatedServo::kStartPosition && p < kTarget;
    })) << "no position between the start and the target";
}

TEST(SimulatedStackFaults, EachFaultShowsAsTheOperationsSayIt) {
    using Operation = std::function<ServoStatus(ServoOperations&, ServoAddress)>;
    const Operation probe = [](ServoOperations& o, ServoAddress at) { return o.Probe(at); };
    const Operation read = [](ServoOperations& o, ServoAddress at) {
        std::string image;
        return o.ReadParameters(at, image);
    };
    const Operation writeId = [](ServoOperations& o, ServoAddress at) { return o.WriteId(at); };
    // Reads the present parameters first and changes one of them, so that the rest written is what
    // the servo already holds. A failed read is returned as the result.
    const Operation program = [](ServoOperations& o, ServoAddress at) {
        std::string image;
        if (const ServoStatus status = o.ReadParameters(at, image); status != ServoStatus::Ok)
            return status;
        ParameterSet set;
        ImageToControls(image, set);
        // Picks 8 if the value is 9 and otherwise 9, so the new image always differs from the old.
        // If they were equal, a servo that ignores the write would still read back as expected.
        set.punch = set.punch == 9 ? 8 : 9;
        return o.Program(at, set, true);
    };
    struct Row {
        const char* name;
        std::function<void(ServoFaults&)> set;
        Operation operation;
        ServoStatus expected;
    };
    // Each row pairs a fault with an operation able to show it: bad guards and an ignored write
    // only come out when programming. The power cut after 0 frames hits the very first answer, and
    // the slow servo's delay is 2 × 200 = 400 ms against a time-out of 200.
    const Row rows[] = {
        {"none", [](ServoFaults&) {}, program, ServoStatus::Ok},
        {"silent", [](ServoFaults& f) { f.silent = true; }, probe, ServoStatus::NoReply},
        {"short reply", [](ServoFaults& f) { f.shortReply = true; }, read, ServoStatus::ShortReply},
        {"wrong ID answer", [](ServoFaults& f) { f.wrongIdAnswer = true; }, writeId,
         ServoStatus::WrongAnswer},
        {"bad guards", [](ServoFaults& f) { f.badGuards = true; }, program,
         ServoStatus::GuardTestFailed},
        {"memory not written", [](ServoFaults& f) { f.ignoreMemoryWrite = true; }, program,
         ServoStatus::ReadBackDiffers},
        {"power cut in the answer", [](ServoFaults& f) { f.powerOffAfterFrames = 0; }, read,
         ServoStatus::ShortReply},
        {"slower than the time-out",
         [](ServoFaults& f) { f.answerDelay = 2 * 1ms * kShortTimeOut; }, probe,
         ServoStatus::NoReply},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new servo and port for each row, so a power cut or a changed memory does not reach the
        // next one.
        Stack s = MakeStack(3, 625000);
        ASSERT_EQ(s.Open(), std::nullopt);
        // Switched while the port is open, as a test or the window's fault menu would.
        ServoFaults faults;
        row.set(faults);
        s.driver->SetFaults(faults);
        EXPECT_EQ(row.operation(s.servo, {3, 625000}), row.expected);
    }
}

TEST(SimulatedStackFaults, ADelayedAnswerArrivesOnTimeWithoutSpinning) {
    // The longer time-out of 1000 ms leaves room for the 300 ms delay; with the usual 200 ms this
    // read would end without a reply.
    Stack s = MakeStack(8, 115200, 1000);
    ASSERT_EQ(s.Open(), std::nullopt);
    ServoFaults slow;
    slow.answerDelay = 300ms;
    s.driver->SetFaults(slow);
    const auto start = Clock::now();
    // This counts the processor time of the whole process, its workers included. A worker that
    // spun through the delay would use about as much of it as the time that passed, and so exceed
    // the half allowed below.
    const std::clock_t cpuStart = std::clock();
    std::string image;
    EXPECT_EQ(s.servo.ReadParameters({8, 115200}, image), ServoStatus::Ok);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, slow.answerDelay);
    EXPECT_LT(took, 1000ms); // before the receive time-out: the answer woke the read
#ifndef _WIN32               // clock() counts wall time there
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuSeconds, 0.5 * std::chrono::duration<double>(took).count());
#else
    static_cast<void>(cpuStart);
#endif
}

TEST(SimulatedStackHangUp, TheLineHangsUpAfterTheFramesGivenAndThePortIsGoneUntilPluggedIn) {
    Stack s = MakeStack(7, 115200);
    ASSERT_EQ(s.Open(), std::nullopt);
    ServoFaults faults;
    faults.hangUpAfterFrames = 2; // the ID read and the memory read
    s.driver->SetFaults(faults);
    DetectedServo d;
    // The third exchange, reading the position, is the one that meets the hang-up. What the first
    // two brought stays in `d`: the address and the version are filled in, the position is not.
    EXPECT_EQ(s.servo.Detect(115200, d), ServoStatus::PortHungUp);
    EXPECT_EQ(d.address, (ServoAddress{7, 115200}));
    EXPECT_EQ(d.version, SimulatedServo::kDefaultVersion);
    EXPECT_FALSE(d.live.position);
    EXPECT_EQ(s.servo.LastExchange(), ServoExchange::Position);
    EXPECT_TRUE(LineHungUp(s.comm));

    s.comm.Close();
    EXPECT_NE(s.Open(), std::nullopt);
    EXPECT_EQ(s.comm.LastOpenFailure().Error, PortOpenError::NoSuchPort);
    EXPECT_FALSE(s.comm.IsOpen());

    // Taking the faults away is what plugs the servo in again. The hang-up must not linger in the
    // component either, so LineHungUp is false after the new opening.
    s.driver->SetFaults({});
    ASSERT_EQ(s.Open(), std::nullopt);
    EXPECT_FALSE(LineHungUp(s.comm));
    EXPECT_EQ(s.servo.Detect(115200, d), ServoStatus::Ok);
}

TEST(SimulatedStackOpening, ASecondOwnerFindsThePortBusyAndOtherPathsAreNoPort) {
    Stack first = MakeStack(1, 115200);
    ASSERT_EQ(first.Open(), std::nullopt);
    // Shares the first stack's driver and so its one port, but has a component, workers and
    // protocol of its own.
    Stack second(first.driver);
    struct Row {
        std::string path;
        PortOpenError expected;
    };
    for (const Row& row : {Row{kSimulatedPortPath, PortOpenError::Busy},
                           Row{"/dev/ttyQLX0", PortOpenError::NoSuchPort}}) {
        SCOPED_TRACE(row.path);
        // The busy port and the unknown path are both refused with a text for the user and a cause
        // in LastOpenFailure. The component stays closed, so the same object can try again in the
        // next row and once more after the loop.
        const auto cause = second.Open(row.path);
        ASSERT_NE(cause, std::nullopt);
        EXPECT_FALSE(cause->empty());
        EXPECT_EQ(second.comm.LastOpenFailure().Error, row.expected);
        EXPECT_FALSE(second.comm.IsOpen());
    }
    // The first owner goes on undisturbed, and once it lets go the second one gets the port.
    EXPECT_EQ(first.servo.Probe({1, 115200}), ServoStatus::Ok);
    first.comm.Close();
    ASSERT_EQ(second.Open(), std::nullopt);
    EXPECT_EQ(second.servo.Probe({1, 115200}), ServoStatus::Ok);
}

} // namespace
