// The Bus as a user's program sees it: the simulated bus in-process, and the real stack on a
// pseudo-terminal against the varnello-sim program.
#include "tests/support/SimProcess.h"
#include "varnello/serial/CommX.h"
#include "varnello/simulated/SimulatedLink.h"
#include "varnello/varnello.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace varnello;

namespace {

// The offset is not set here, so a test that compares whole sets must first put in the servo's own
// offset, as the read-back test does. The test through the port compares only the stretch.
ParameterSet Changed() {
    ParameterSet set;
    set.stretch = 90;
    set.speed = 45;
    set.punch = 7;
    set.reverse = true;
    set.forwardLimit = 11000;
    return set;
}

TEST(SimulatedBusTest, ReadsWritesAndReadsBack) {
    SimulatedBus bus;
    // Read before the write, because the expected set below needs the offset the servo already
    // had.
    const auto before = bus.ReadParameters(1);
    ASSERT_TRUE(before) << before.Text();
    const auto written = bus.WriteParameters(1, Changed());
    ASSERT_TRUE(written) << written.Text();
    ParameterSet expected = Changed();
    expected.offset = before->offset; // a write leaves the offset as the servo has it
    EXPECT_EQ(*written, expected);
    // A fresh read shows that the set the write returned is what the servo now holds, not merely
    // the argument handed back.
    EXPECT_EQ(bus.ReadParameters(1).Value(), expected);
}

TEST(SimulatedBusTest, FailuresComeBackAsResultsWithTheirText) {
    // The servo sits at ID 4, so the cases that address ID 4 can fail only for their value, while
    // ID 5 is valid but has nobody to answer.
    SimulatedBus bus(4);
    struct Case {
        const char* name;
        ResultStatus result;
        ServoStatus status;
        const char* text;
    };
    // The calls run here, in order, while the array is filled; the loop below only looks at their
    // results. Each refused value lies one past its limit: ID 32 against 31, position 16384
    // against 16383, offset 251 against 250, stretch 0 against 1.
    const Case cases[] = {
        {"no servo at that ID", bus.ReadVersion(5), ServoStatus::NoReply,
         "ID 5 at 115200 bit/s did not answer the memory read"},
        {"ID beyond 31", bus.ReadParameters(32), ServoStatus::OutOfRange, "the ID is 0 to 31"},
        {"position beyond 16383", bus.Move(4, 16384), ServoStatus::OutOfRange,
         "the position is 0 to 16383"},
        {"offset outside 190..250", bus.SetOffset(4, 251), ServoStatus::OutOfRange,
         "the offset is 190 to 250"},
        {"stretch 0", bus.WriteStretch(4, 0), ServoStatus::OutOfRange, "the stretch is 1 to 127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.result.Ok());
        EXPECT_EQ(c.result.Status(), c.status);
        EXPECT_NE(c.result.Text().find(c.text), std::string::npos) << c.result.Text();
    }
    const auto failed = bus.ReadParameters(5);
    // A failed result holds no value, so taking it throws. Callers must check the result first, as
    // the other tests do with ASSERT_TRUE.
    EXPECT_THROW((void)failed.Value(), BadResultAccess);
}

TEST(DeviceTextTest, NamesTheServoByIdAndRate) {
    // The address is given as ID first, then rate.
    EXPECT_EQ(DeviceText({3, 625000}), "ID 3 at 625000 bit/s");
    EXPECT_EQ(DeviceText({0, 115200}), "ID 0 at 115200 bit/s");
}

TEST(SimulatedBusTest, GuardTestRefusalWritesNothing) {
    SimulatedBus bus;
    ServoFaults faults;
    faults.badGuards = true;
    bus.Servo().SetFaults(faults);
    // Taken before the write, since the last check compares the servo's memory with this state. A
    // refusal that came after part of the set was stored would show there.
    const auto image = bus.Servo().Memory();
    const auto written = bus.WriteParameters(1, Changed());
    EXPECT_EQ(written.Status(), ServoStatus::GuardTestFailed);
    EXPECT_NE(written.Text().find("guard test"), std::string::npos);
    EXPECT_EQ(bus.Servo().Memory(), image);
}

TEST(SimulatedBusTest, ScanAndDetectFindTheServoAtItsRate) {
    SimulatedBus bus(12, 625000);
    // An empty rate list stands for the three rates 115200, 625000 and 1250000. The servo is
    // therefore found at 625000 although the bus itself is at 115200.
    const auto found = bus.Scan({{10, 11, 12, 13}, {}, std::chrono::milliseconds(20)});
    ASSERT_TRUE(found) << found.Text();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().address, (ServoAddress{12, 625000}));
    EXPECT_EQ(found->front().version, SimulatedServo::kDefaultVersion);
    EXPECT_EQ(bus.BitRate(), 115200); // a scan leaves the bus's rate alone
    // An ID or rate given more than once is still one servo.
    const auto repeated =
        bus.Scan({{12, 12, 12, 12}, {625000, 625000}, std::chrono::milliseconds(20)});
    ASSERT_TRUE(repeated) << repeated.Text();
    EXPECT_EQ(repeated->size(), 1u);

    const auto detected = bus.Detect();
    ASSERT_TRUE(detected) << detected.Text();
    EXPECT_EQ(detected->address, (ServoAddress{12, 625000}));
    EXPECT_EQ(bus.BitRate(), 625000); // detection takes the servo's rate
    // This call names only the ID and goes out at the bus's rate, so it is answered because
    // detection has just moved the bus to 625000.
    EXPECT_TRUE(bus.ReadVersion(12));
}

TEST(SimulatedBusTest, TheOperationsGiveWhatTheCallsDoNot) {
    SimulatedBus bus(12, 625000);
    ServoAddress found;
    // The search starts from 115200 yet finds the servo at 625000, so the rate passed in does not
    // limit it. The address comes back through the second argument and the return value is a bare
    // status.
    EXPECT_EQ(bus.Operations().FindServo(115200, found), ServoStatus::Ok);
    EXPECT_EQ(found, (ServoAddress{12, 625000}));
    std::int32_t version = 0;
    // The address carries its own rate, so the read reaches the servo at 625000 without a
    // SetBitRate before it.
    EXPECT_EQ(bus.Operations().ReadVersion(found, version), ServoStatus::Ok);
    EXPECT_EQ(version, SimulatedServo::kDefaultVersion);
    // A bus over a link of its own has no port to hang up or to set.
    EXPECT_FALSE(bus.LineHungUp());
    EXPECT_EQ(bus.PortBitRate(), 0);
}

TEST(SimulatedBusTest, AClosedBusFailsEveryCall) {
    SimulatedBus bus;
    bus.Close();
    // The second Close checks that closing a closed bus does no harm.
    bus.Close();
    EXPECT_FALSE(bus.IsOpen());
    EXPECT_EQ(bus.ReadParameters(1).Status(), ServoStatus::PortClosed);
    EXPECT_EQ(bus.Scan().Status(), ServoStatus::PortClosed);
}

TEST(SimulatedBusTest, UnsupportedRatesAreRefusedAsArguments) {
    // A rate outside the supported ones throws instead of coming back as a result, unlike an ID or
    // position out of range. That holds for the constructor, SetBitRate and SetRate alike.
    EXPECT_THROW(SimulatedBus(1, 115200, false, 9600), std::invalid_argument);
    SimulatedBus bus;
    EXPECT_THROW(bus.SetBitRate(57600), std::invalid_argument);
    EXPECT_THROW((void)bus.SetRate(1, 57600), std::invalid_argument);
}

TEST(BusOnPort, ReadsAndWritesTheSimulatorThroughARealPort) {
    // The simulator's ID must match the ID 3 used in the calls below, or they would end without a
    // reply.
    SimProcess sim({"--id", "3"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    EXPECT_EQ(bus.DevicePath(), sim.LinkPath());
    const auto written = bus.WriteParameters(3, Changed());
    ASSERT_TRUE(written) << written.Text();
    EXPECT_EQ(written->stretch, 90);
    const auto moved = bus.Move(3, 9000);
    ASSERT_TRUE(moved) << moved.Text();
    EXPECT_EQ(*moved, SimulatedServo::kStartPosition); // where it stood when the move began
}

// The simulated servo behind a port that refuses one rate, as the serial component refuses it:
// the rate is kept as asked for, then the setting throws.
class RateRefusingLink final : public SimulatedLink {
public:
    RateRefusingLink(SimulatedServo& servo, std::int32_t refused)
        : SimulatedLink(servo), FRefused(refused) {}
    // The base class takes the rate before the check, so a refused rate is already the link's rate
    // when the error is thrown. Throwing first would leave the old rate in place and no longer
    // match the serial component. A refused value of 0 matches no rate that is scanned, so nothing
    // is refused.
    void SetBitRate(std::int32_t rate) override {
        SimulatedLink::SetBitRate(rate);
        if (rate == FRefused)
            throw ECommError(comm_errors::kBitRate);
    }

private:
    std::int32_t FRefused;
};

// The order of the bases matters. The holder comes first, so the servo exists when the Bus
// initialiser dereferences it for the link, and it is destroyed only after the Bus that owns the
// link. With the bases swapped, the link would be built from a servo pointer not yet set. The
// servo has ID 3, and the bus starts at 115200 whatever rate the servo has.
class RateRefusingBus : private detail::SimulatedServoHolder, public Bus {
public:
    RateRefusingBus(std::int32_t servoRate, std::int32_t refused)
        : detail::SimulatedServoHolder{std::make_unique<SimulatedServo>(
              3, servoRate, SimulatedServo::Clock::now())},
          Bus("refusing", std::make_unique<RateRefusingLink>(*servo, refused), 115200) {}
};

TEST(SimulatedBusTest, ARefusedRateIsSkippedAndTheOtherRatesAreScanned) {
    const ScanOptions options{{2, 3, 4}, {}, std::chrono::milliseconds(20)};
    struct Case {
        std::int32_t servoRate;
        // Scans go through 115200, 625000 and 1250000 in that order, so the rows put the refusal
        // after the servo's rate, before it, and at the last rate. A scan that stopped at the
        // refusal would miss the servo in the second row.
        std::int32_t refused;
    } const cases[] = {{115200, 625000}, {1250000, 625000}, {625000, 1250000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.servoRate) + " with " + std::to_string(c.refused) +
                     " refused");
        RateRefusingBus bus(c.servoRate, c.refused);
        std::vector<ResultStatus> refused;
        const auto found = bus.Scan(options, &refused);
        ASSERT_TRUE(found) << found.Text();
        ASSERT_EQ(found->size(), 1u);
        EXPECT_EQ(found->front().address, (ServoAddress{3, c.servoRate}));
        // Three IDs are asked for, but the refusal is listed once for the rate, not once for each
        // ID.
        ASSERT_EQ(refused.size(), 1u);
        // The refusal names the rate refused, not the bus's own.
        EXPECT_NE(refused[0].Text().find("refused the bit rate " + std::to_string(c.refused)),
                  std::string::npos)
            << refused[0].Text();
        // Without the list the servo found is still the result.
        const auto plain = bus.Scan(options);
        ASSERT_TRUE(plain) << plain.Text();
        EXPECT_EQ(plain->size(), 1u);
    }
    // Nothing found and a rate refused: the refusal is the result.
    RateRefusingBus bus(625000, 625000);
    // The servo's only rate is the refused one, so no probe can reach it. The scan then fails with
    // the refusal instead of giving an empty list, which would look like a bus without servos.
    const auto none = bus.Scan(options);
    EXPECT_EQ(none.Status(), ServoStatus::OutOfRange);
    EXPECT_NE(none.Text().find("625000"), std::string::npos) << none.Text();
}

// The scan's progress hook: each probe once, in the scan's order, before it goes out.
TEST(SimulatedBusTest, TheProgressHookHearsOfEveryProbeBeforeItGoes) {
    struct Case {
        const char* what;
        std::int32_t refused; // 0: none
        // The expected probes as pairs of rate and ID, matched by index with the counts in done.
        std::vector<std::pair<std::int32_t, int>> probes;
        std::vector<std::size_t> done;
    } const cases[] = {
        {"every rate",
         0,
         {{115200, 2}, {115200, 3}, {625000, 2}, {625000, 3}, {1250000, 2}, {1250000, 3}},
         {0, 1, 2, 3, 4, 5}},
        // The first probe at the refused rate fails, so the count leaps past the rest of it.
        {"a refused rate",
         625000,
         {{115200, 2}, {115200, 3}, {625000, 2}, {1250000, 2}, {1250000, 3}},
         {0, 1, 2, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RateRefusingBus bus(1250000, c.refused);
        std::vector<ScanProgress> heard;
        // ID 3 is given twice but probed once per rate, so the total is 2 IDs times 3 rates, 6 and
        // not 9.
        ScanOptions options{{2, 3, 3}, {}, std::chrono::milliseconds(20)};
        options.progress = [&](const ScanProgress& p) { heard.push_back(p); };
        const auto found = bus.Scan(options);
        ASSERT_TRUE(found) << found.Text();
        ASSERT_EQ(heard.size(), c.probes.size());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].port, "refusing");
            EXPECT_EQ(std::make_pair(heard[i].rate, heard[i].id), c.probes[i]) << i;
            EXPECT_EQ(heard[i].done, c.done[i]) << i;
            // The total stays 6 even when a rate is refused and only five probes are heard. There
            // the third probe reports 2 done, ID 3 at that rate is skipped, and the next probe
            // reports 4.
            EXPECT_EQ(heard[i].total, 6u);
        }
    }
}

TEST(BusOnPort, AProgressHookThatThrowsLeavesTheBusReady) {
    SimProcess sim({"--id", "3"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    ScanOptions options{{1, 2, 3, 4}, {115200}, std::chrono::milliseconds(20)};
    int probes = 0;
    // The hook runs before its probe goes out, so throwing on the third call stops the scan before
    // ID 3 is asked, and ID 4 is not reached.
    options.progress = [&](const ScanProgress&) {
        if (++probes == 3)
            throw std::runtime_error("stop");
    };
    EXPECT_THROW((void)bus.Scan(options), std::runtime_error);
    EXPECT_EQ(probes, 3);
    // The probes' short wait is undone, and the bus answers the next call.
    EXPECT_EQ(bus.Timeout(), std::chrono::milliseconds(1000));
    // ID 3 is the servo whose probe was cut off, so its answer shows that the abandoned scan left
    // nothing in the way of a new exchange.
    const auto version = bus.ReadVersion(3);
    EXPECT_TRUE(version) << version.Text();
}

TEST(BusOnPort, APortThatDoesNotOpenSaysWhyInEnglish) {
    ::unsetenv("VARNELLO_PORTS");
    struct Case {
        // A std::string and not a char pointer, because the last case has a NUL inside. Its length
        // of 11 is the 9 characters of /dev/null, the NUL and the x; without the length the string
        // would end at the NUL and become plain /dev/null.
        std::string port;
        PortErrorKind kind;
        const char* text;
    } const cases[] = {
        {"/dev/varnello-no-such-device", PortErrorKind::NoSuchPort, "no such device"},
        {"COM777", PortErrorKind::NoSuchPort, "no port COM777 is listed"},
        {"ttyUSB0", PortErrorKind::NoSuchPort, "takes COM<n> or a device path"},
        {"/dev/null", PortErrorKind::NotASerialPort, "not a serial port"},
        // The system would read the name only up to the NUL and open /dev/null.
        {std::string("/dev/null\0x", 11), PortErrorKind::NoSuchPort, "NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        try {
            Bus bus(c.port);
            // Reached only if the constructor did not throw, so a port that opens by mistake fails
            // the test instead of passing unnoticed.
            ADD_FAILURE() << "opened";
        } catch (const PortError& e) {
            EXPECT_EQ(e.Kind(), c.kind);
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
}

TEST(BusOnPort, APortErrorGivesItsCauseAlone) {
    ::unsetenv("VARNELLO_PORTS");
    const std::vector<std::string> ports = {"/dev/varnello-no-such-device", "COM777", "/dev/null",
                                            std::string("/dev/null\0x", 11)};
    for (const std::string& port : ports) {
        SCOPED_TRACE(port);
        try {
            Bus bus(port);
            ADD_FAILURE() << "opened";
        } catch (const PortError& e) {
            EXPECT_FALSE(e.Cause().empty());
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the cause lacks the "cannot open" prefix.
            EXPECT_EQ(e.Cause().rfind("cannot open", 0), std::string::npos) << e.Cause();
            const std::string text = e.what();
            // The full text must end with the cause. If the cause were longer than the text, the
            // subtraction would wrap and substr would throw, which also fails the test.
            EXPECT_EQ(text.substr(text.size() - e.Cause().size()), e.Cause()) << text;
        }
    }
}

TEST(BusOnPort, TheOpenOptionsGiveALongerTimeOutFromTheStart) {
    SimProcess sim({"--id", "3"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    BusOpenOptions options;
    // Ten minutes, ten times the 60000 ms that SetTimeout accepts. The options have the wider
    // range, so such a wait can be given only when the bus is opened.
    options.timeout = std::chrono::milliseconds(600000);
    Bus bus(sim.LinkPath(), 625000, options);
    EXPECT_EQ(bus.Timeout(), std::chrono::milliseconds(600000));
    EXPECT_EQ(bus.PortBitRate(), 625000);
    // SetTimeout keeps to its own range.
    EXPECT_THROW(bus.SetTimeout(std::chrono::milliseconds(60001)), std::invalid_argument);
    // Both values lie outside the range of the options: 0 is no wait at all, and 600001 is one
    // past the 600000 accepted above.
    for (const long ms : {0L, 600001L}) {
        options.timeout = std::chrono::milliseconds(ms);
        EXPECT_THROW(Bus(sim.LinkPath(), 115200, options), std::invalid_argument) << ms;
    }
}

TEST(BusOnPort, ARateSetBeforeEachCallFindsAHungUpLine) {
    for (const bool eachCall : {false, true}) {
        SCOPED_TRACE(eachCall);
        // A new simulator for each round, since its line is dead after the hang-up. It answers one
        // exchange, the version read, and is gone for the parameter read.
        SimProcess sim({"--id", "1", "--hang-up-after", "1"});
        ASSERT_TRUE(sim.IsReady()) << sim.Errors();
        BusOpenOptions options;
        options.applyRateEachCall = eachCall;
        Bus bus(sim.LinkPath(), 115200, options);
        EXPECT_TRUE(bus.ReadVersion(1));
        EXPECT_EQ(bus.ReadParameters(1).Status(), ServoStatus::PortHungUp);
        EXPECT_TRUE(bus.LineHungUp());
        // The rate is unchanged: only a bus that sets it anyway meets the refusal.
        if (eachCall)
            EXPECT_THROW(bus.Operations().ApplyRate(115200), ECommError);
        else
            EXPECT_EQ(bus.Operations().ApplyRate(115200), ServoStatus::Ok);
    }
}

TEST(BusOnPort, AComNameOpensTheListedPort) {
    SimProcess sim({"--id", "2"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    ::setenv("VARNELLO_PORTS", ("COM42=" + sim.LinkPath()).c_str(), 1);
    // The name is given in lower case and still finds the COM42 entry. The variable must be set
    // before this line, because the name is looked up while the bus opens; afterwards it can be
    // removed, as the open bus no longer needs it.
    Bus bus("com42");
    ::unsetenv("VARNELLO_PORTS");
    EXPECT_EQ(bus.DevicePath(), sim.LinkPath());
    EXPECT_TRUE(bus.ReadVersion(2));
}

TEST(BusOnPort, AnUnpluggedLineFailsTheCallAndEveryOneAfter) {
    SimProcess sim({"--id", "1", "--hang-up-after", "1"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    EXPECT_TRUE(bus.ReadVersion(1));
    const auto lost = bus.ReadParameters(1);
    EXPECT_EQ(lost.Status(), ServoStatus::PortHungUp);
    EXPECT_NE(lost.Text().find("hung up"), std::string::npos) << lost.Text();
    // Also at another rate, whose setting the hung-up port refuses.
    EXPECT_EQ(bus.ReadVersion(1).Status(), ServoStatus::PortHungUp);
    // Setting a supported rate on the dead line does not throw here. The loss shows in the next
    // call, as a result like the one before.
    bus.SetBitRate(625000);
    EXPECT_EQ(bus.ReadVersion(1).Status(), ServoStatus::PortHungUp);
}

TEST(BusOnPort, ThreadsSharingABusTakeTurnsAndNoneIsRefused) {
    SimProcess sim({"--id", "1"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    // Counted in an atomic because the three threads share it, and checked once on the main thread
    // after they have ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            // Each round makes two calls, so 3 threads of 15 rounds make up to 90 calls competing
            // for one line. A failed parameter read skips the live read, so a round adds at most
            // one failure.
            for (int i = 0; i < 15; ++i)
                if (!bus.ReadParameters(1) || !bus.ReadLive(1))
                    ++failures;
        });
    // The threads use the bus and the counter by reference, so they must end before the count is
    // read and before either goes out of scope. Destroying a thread that is still joinable would
    // terminate the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

} // namespace
