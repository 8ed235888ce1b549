// Link detection through the whole stack: the protocol on TCommX, on a real pseudo-terminal,
// against the varnello-sim program. What the simulator received is read back from its frame log.
#include "core/platform/PollEventHost.h"
#include "core/platform/SystemPortDriver.h"
#include "core/protocol/CommXLink.h"
#include "core/protocol/LinkDetection.h"
#include "core/simulated/SimulatedServo.h"
#include "tests/support/MemoryLink.h"
#include "tests/support/SimProcess.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

// The simulator, and the protocol on a port opened to it at 115200 bit/s, 8E2.
struct SimLink {
    SimProcess sim;
    PollEventHost host;
    TCommX comm{host, SystemPortDriver()};
    CommXLink link{comm};
    RecordingStatus status;
    RecordingView view;
    QlxProtocol protocol{link, status, view};

    explicit SimLink(std::vector<std::string> args) : sim(std::move(args)) {
        comm.SetBitRate(115200);
        comm.SetParityBit(cpbEven);
        comm.SetStopBit(csb2);
        comm.SetFlowCtrl(cfcNone);
        comm.SetTimeOutReceive(1000);
        comm.SetPortResolver([this](std::int32_t) { return sim.LinkPath(); });
    }
    void Open() {
        ASSERT_TRUE(sim.IsReady()) << sim.Errors();
        comm.Open();
    }
    std::vector<std::pair<std::uint32_t, std::string>> DeviceFrames() const {
        return sim.DeviceFrames();
    }
};

TEST(DetectionOverPty, FindsADeviceAtEachRate) {
    const std::int32_t rates[] = {115200, 625000, 1250000};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(rates[row]);
        SimLink s({"--id", "3", "--rate", std::to_string(rates[row])});
        ASSERT_NO_FATAL_FAILURE(s.Open());
        EXPECT_EQ(DetectDevice(s.protocol, s.view), kDetectComplete);
        EXPECT_EQ(s.view.rateIndex, row);
        EXPECT_EQ(s.view.idIndex, 4);
        EXPECT_EQ(s.comm.BitRate(), rates[row]);
        EXPECT_EQ(s.view.version, QString::number(SimulatedServo::kDefaultVersion));
        ASSERT_TRUE(s.view.parameters);
        EXPECT_EQ(s.view.parameters->forwardLimit, 11500);
        EXPECT_EQ(s.view.parameters->reverseLimit, 3500);
        EXPECT_EQ(s.view.move, SimulatedServo::kStartPosition / 10);
        // The live values start from the memory image.
        EXPECT_EQ(s.view.stretch, s.view.parameters->stretch);
        EXPECT_EQ(s.view.speed, s.view.parameters->speed);
        EXPECT_EQ(s.status.shown.last(), QString()); // back at the bare title
        EXPECT_EQ(s.sim.Stop(), 0);
    }
}

TEST(DetectionOverPty, Id12At625000) {
    SimLink s({"--id", "12", "--rate", "625000"});
    ASSERT_NO_FATAL_FAILURE(s.Open());
    EXPECT_EQ(DetectDevice(s.protocol, s.view), kDetectComplete);
    EXPECT_EQ(s.view.rateIndex, 1);
    EXPECT_EQ(s.view.idIndex, 13);
    const auto frames = s.DeviceFrames();
    const decltype(frames) expected = {{625000, "e0 00 00 00"},
                                       {625000, "ac 00"},
                                       {625000, "8c 00 00"},
                                       {625000, "ac 01"},
                                       {625000, "ac 02"}};
    EXPECT_EQ(frames, expected);
    // The try at 115200 reached the line, not the device.
    bool noiseAt115200 = false;
    for (const auto& line : s.sim.LogLines())
        noiseAt115200 |= line.kind == "noise" && line.rate == 115200;
    EXPECT_TRUE(noiseAt115200);
}

TEST(DetectionOverPty, ASlaveIsFoundButItsLiveValuesAreNotRead) {
    SimLink s({"--id", "5", "--slave"});
    ASSERT_NO_FATAL_FAILURE(s.Open());
    EXPECT_EQ(DetectDevice(s.protocol, s.view), kDetectSlave);
    EXPECT_EQ(s.view.idIndex, 6);
    ASSERT_TRUE(s.view.parameters);
    EXPECT_TRUE(s.view.parameters->slave);
    EXPECT_EQ(s.view.move, -1);
    EXPECT_EQ(s.view.stretch, -1);
    EXPECT_EQ(s.view.speed, -1);
    EXPECT_EQ(s.DeviceFrames().size(), 2u); // the ID read and the memory read
}

TEST(DetectionOverPty, NoDeviceCostsThreeTimeOutsAndRestoresTheChosenRate) {
    SimLink s({"--fault", "silent", "--rate", "625000"});
    ASSERT_NO_FATAL_FAILURE(s.Open());
    s.view.rateIndex = 1;
    const auto start = std::chrono::steady_clock::now();
    QByteArray reply;
    EXPECT_EQ(DetectBitRate(s.protocol, reply), -1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("no device: detection gave up after %.2f s\n", seconds);
    EXPECT_GE(seconds, 2.9); // one full receive time-out per rate
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(s.comm.BitRate(), 625000);
    EXPECT_EQ(s.status.shown, (QStringList{"com", "", "com", "", "com", ""}));
}

TEST(DetectionOverPty, AFailureAfterTheDeviceWasFoundLeavesAPartialFill) {
    // The line hangs up after the ID read and the memory read: the position read fails.
    SimLink s({"--id", "7", "--hang-up-after", "2"});
    ASSERT_NO_FATAL_FAILURE(s.Open());
    EXPECT_EQ(DetectDevice(s.protocol, s.view), kDetectFailed);
    EXPECT_EQ(s.view.rateIndex, 0);
    EXPECT_EQ(s.view.idIndex, 8);
    EXPECT_EQ(s.view.version, QString::number(SimulatedServo::kDefaultVersion));
    EXPECT_TRUE(s.view.parameters);
    EXPECT_EQ(s.view.move, -1);
    EXPECT_EQ(s.view.stretch, -1);
    EXPECT_EQ(s.view.speed, -1);
}

} // namespace
