// The servo operations through the whole stack: the protocol on TCommX, on a real
// pseudo-terminal, against the varnello-sim program. What the simulator received is read back
// from its frame log.
#include "tests/support/MemoryLink.h"
#include "tests/support/SimProcess.h"
#include "varnello/platform/PollEventHost.h"
#include "varnello/platform/SystemPortDriver.h"
#include "varnello/protocol/CommXLink.h"
#include "varnello/servo/ServoOperations.h"
#include "varnello/simulated/SimulatedServo.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace varnello;

namespace {

// The simulator, and the protocol on a port opened to it at 115200 bit/s, 8E2.
struct SimLink {
    // Members are built in this order and destroyed in reverse. Each layer is built on an earlier
    // one, so the simulator object outlives the port opened on it.
    SimProcess sim;
    PollEventHost host;
    TCommX comm{host, SystemPortDriver()};
    CommXLink link{comm};
    RecordingStatus status;
    QlxProtocol protocol{link, status};
    ServoOperations servo{protocol};

    explicit SimLink(std::vector<std::string> args) : sim(std::move(args)) {
        comm.SetBitRate(115200);
        comm.SetParityBit(cpbEven);
        comm.SetStopBit(csb2);
        comm.SetFlowCtrl(cfcNone);
        // This time-out, in milliseconds, is what each rate without an answer costs; the
        // elapsed-time check of the no-servo test counts on it.
        comm.SetTimeOutReceive(1000);
        // The port number is ignored: whatever number is asked for, the simulator's
        // pseudo-terminal is opened. The lambda holds `this`, so a SimLink must stay where it was
        // built.
        comm.SetPortResolver([this](std::int32_t) { return sim.LinkPath(); });
    }
    // ASSERT_TRUE needs a function returning void, so this cannot sit in the constructor. It
    // leaves only this function, and callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the
    // test as well.
    void Open() {
        ASSERT_TRUE(sim.IsReady()) << sim.Errors();
        comm.Open();
    }
    std::vector<std::pair<std::uint32_t, std::string>> DeviceFrames() const {
        return sim.DeviceFrames();
    }
};

TEST(DetectionOverPty, FindsAServoAtEachRate) {
    for (const std::int32_t rate : {115200, 625000, 1250000}) {
        SCOPED_TRACE(rate);
        SimLink s({"--id", "3", "--rate", std::to_string(rate)});
        ASSERT_NO_FATAL_FAILURE(s.Open());
        DetectedServo d;
        EXPECT_EQ(s.servo.Detect(115200, d), ServoStatus::Ok);
        EXPECT_EQ(d.address, (ServoAddress{3, rate}));
        // The link stays at the rate that answered; the 115200 given to Detect matters only when
        // no rate does.
        EXPECT_EQ(s.comm.BitRate(), rate);
        EXPECT_EQ(d.version, SimulatedServo::kDefaultVersion);
        EXPECT_EQ(d.parameters.forwardLimit, 11500);
        EXPECT_EQ(d.parameters.reverseLimit, 3500);
        EXPECT_EQ(d.live.position, SimulatedServo::kStartPosition);
        // The live values start from the memory image.
        EXPECT_EQ(d.live.stretch, d.parameters.stretch);
        EXPECT_EQ(d.live.speed, d.parameters.speed);
        EXPECT_EQ(s.status.shown.back(), ""); // back at the bare title
        EXPECT_EQ(s.sim.Stop(), 0);
    }
}

TEST(DetectionOverPty, Id12At625000) {
    SimLink s({"--id", "12", "--rate", "625000"});
    ASSERT_NO_FATAL_FAILURE(s.Open());
    DetectedServo d;
    EXPECT_EQ(s.servo.Detect(115200, d), ServoStatus::Ok);
    EXPECT_EQ(d.address, (ServoAddress{12, 625000}));
    const auto frames = s.DeviceFrames();
    // The command byte has the code in its top three bits and the ID in the low five: 0xA0 + 12 =
    // 0xAC, 0x80 + 12 = 0x8C. The ID read goes out as plain 0xE0, as no ID is known yet.
    const decltype(frames) expected = {{625000, "e0 00 00 00"},
                                       {625000, "ac 00"},
                                       {625000, "8c 00 00"},
                                       {625000, "ac 01"},
                                       {625000, "ac 02"}};
    EXPECT_EQ(frames, expected);
    // The try at 115200 reached the line, not the servo.
    bool noiseAt115200 = false;
    for (const auto& line : s.sim.LogLines())
        noiseAt115200 |= line.kind == "noise" && line.rate == 115200;
    EXPECT_TRUE(noiseAt115200);
}

TEST(DetectionOverPty, ASlaveIsFoundButItsLiveValuesAreNotRead) {
    SimLink s({"--id", "5", "--slave"});
    ASSERT_NO_FATAL_FAILURE(s.Open());
    DetectedServo d;
    EXPECT_EQ(s.servo.Detect(115200, d), ServoStatus::Ok);
    EXPECT_EQ(d.address->id, 5);
    EXPECT_TRUE(d.slave);
    EXPECT_FALSE(d.live.position);
    EXPECT_EQ(s.DeviceFrames().size(), 2u); // the ID read and the memory read
}

TEST(DetectionOverPty, NoServoCostsThreeTimeOutsAndRestoresTheFallbackRate) {
    SimLink s({"--fault", "silent", "--rate", "625000"});
    ASSERT_NO_FATAL_FAILURE(s.Open());
    const auto start = std::chrono::steady_clock::now();
    ServoAddress found;
    // Three rates at 1000 ms each make about 3 s; the lower bound below leaves 0.1 s of slack.
    EXPECT_EQ(s.servo.FindServo(625000, found), ServoStatus::NoReply);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("no servo: detection gave up after %.2f s\n", seconds);
    EXPECT_GE(seconds, 2.9); // one full receive time-out per rate
    EXPECT_EQ(s.comm.BitRate(), 625000);
    // Each of the three ID reads shows "com" and clears it again, also when it fails.
    EXPECT_EQ(s.status.shown, (std::vector<std::string>{"com", "", "com", "", "com", ""}));
}

TEST(DetectionOverPty, ALineThatHangsUpAfterTheServoWasFoundKeepsWhatWasRead) {
    // The line hangs up after the ID read and the memory read: the position read fails.
    SimLink s({"--id", "7", "--hang-up-after", "2"});
    ASSERT_NO_FATAL_FAILURE(s.Open());
    DetectedServo d;
    EXPECT_EQ(s.servo.Detect(115200, d), ServoStatus::PortHungUp);
    EXPECT_EQ(d.address, (ServoAddress{7, 115200}));
    EXPECT_EQ(d.version, SimulatedServo::kDefaultVersion);
    EXPECT_FALSE(d.live.position);
    // After a failure this names the exchange that failed, not the last one that succeeded.
    EXPECT_EQ(s.servo.LastExchange(), ServoExchange::Position);
}

TEST(ServoOperationsOverPty, ProgramWithReadBack) {
    SimLink s({"--id", "4", "--rate", "1250000"});
    ASSERT_NO_FATAL_FAILURE(s.Open());
    const ServoAddress at{4, 1250000};
    std::string image;
    ASSERT_EQ(s.servo.ReadParameters(at, image), ServoStatus::Ok);
    ParameterSet set;
    // The set starts from the servo's own values, so the comparison at the end covers the
    // untouched fields too.
    ImageToControls(image, set);
    set.punch = 9;
    // Flipped rather than set, so the set differs from the stored image whatever the simulator
    // starts with.
    set.reverse = !set.reverse;
    std::string back;
    EXPECT_EQ(s.servo.Program(at, set, true, &back), ServoStatus::Ok);
    ParameterSet got;
    ImageToControls(back, got);
    EXPECT_EQ(got, set);
    const auto frames = s.DeviceFrames();
    // The test's own read comes first, then the three frames of Program: a fresh read, the write
    // (index 2) and the read-back.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[2].second.substr(0, 5), "c4 00");
}

} // namespace
