// How long a scan and a detection wait for each answer: as long as the probe's echo tells. Behind
// a USB adapter's latency timer (16 ms by default, 1 ms with low latency) no servo that answers is
// missed, at any rate, on the real stack against varnello-sim and on the line inside the program;
// a rate at which not even the echo comes back is left after one probe.
#include "tests/support/SimProcess.h"
#include "varnello/bus/Bus.h"
#include "varnello/bus/SimulatedBus.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace varnello;

namespace {

using Addresses = std::set<std::pair<int, std::int32_t>>;

// Servos at both ends of the ID range and at every rate, one a little slow to answer.
const std::vector<std::string> kServos = {"0:115200", "31:115200", "9:625000:delay=3", "30:1250000",
                                          "5:1250000"};
const Addresses kAddresses = {{0, 115200}, {31, 115200}, {9, 625000}, {30, 1250000}, {5, 1250000}};

std::vector<std::string> WireLine(const std::string& latencyMs) {
    return {"--wire-time", "--latency-timer", latencyMs};
}

Addresses Found(const std::vector<FoundServo>& servos) {
    Addresses found;
    for (const FoundServo& servo : servos) {
        EXPECT_GE(servo.version, 0) << DeviceText(servo.address) << ": its memory was not read";
        found.insert({servo.address.id, servo.address.bitRate});
    }
    return found;
}

class BehindTheLatencyTimer : public testing::TestWithParam<const char*> {};

TEST_P(BehindTheLatencyTimer, AScanFindsEveryServoThatAnswers) {
    std::vector<std::string> arguments = WireLine(GetParam());
    for (const std::string& servo : kServos)
        arguments.insert(arguments.end(), {"--servo", servo});
    SimProcess sim(arguments);
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    const auto found = bus.Scan();
    ASSERT_TRUE(found) << found.Text();
    EXPECT_EQ(Found(*found), kAddresses);
    // The bus's own exchanges are as before: its time-out, and the servo answers.
    EXPECT_EQ(bus.Timeout(), std::chrono::milliseconds(1000));
    bus.SetBitRate(625000);
    EXPECT_TRUE(bus.ReadPosition(9)) << "the line was left settled";
}

TEST_P(BehindTheLatencyTimer, DetectionFindsTheServoAtEachRate) {
    for (const std::int32_t rate : SupportedRates()) {
        std::vector<std::string> arguments = WireLine(GetParam());
        arguments.insert(arguments.end(), {"--servo", "7:" + std::to_string(rate)});
        SimProcess sim(arguments);
        ASSERT_TRUE(sim.IsReady()) << sim.Errors();
        Bus bus(sim.LinkPath());
        const auto detected = bus.Detect();
        ASSERT_TRUE(detected) << rate << ": " << detected.Text();
        EXPECT_EQ(detected->address.id, 7);
        EXPECT_EQ(detected->address.bitRate, rate);
        EXPECT_EQ(bus.BitRate(), rate);
    }
}

INSTANTIATE_TEST_SUITE_P(LatencyTimerMs, BehindTheLatencyTimer, testing::Values("16", "1"));

TEST(ScanWait, TheLineInsideTheProgramWaitsTheSameWay) {
    auto line = std::make_shared<SimulatedLine>();
    SimulatedLineSettings settings;
    settings.wireTime = true;
    settings.latencyTimer = std::chrono::milliseconds(16);
    line->SetSettings(settings);
    for (const auto& [id, rate] : kAddresses)
        line->Plug(std::make_shared<SimulatedServo>(id, rate, SimulatedServo::Clock::now()));
    SimulatedBus bus(line);
    const auto found = bus.Scan();
    ASSERT_TRUE(found) << found.Text();
    EXPECT_EQ(Found(*found), kAddresses);
}

TEST(ScanWait, ARateThatGivesNotEvenAnEchoIsLeftAfterOneProbe) {
    SimProcess sim({"--adapter-fault", "no-echo"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    std::vector<ResultStatus> failed;
    const auto found = bus.Scan({}, &failed);
    ASSERT_TRUE(found) << found.Text();
    EXPECT_TRUE(found->empty());
    ASSERT_EQ(failed.size(), 3u);
    for (const ResultStatus& rate : failed) {
        EXPECT_EQ(rate.Status(), ServoStatus::NoReply);
        EXPECT_NE(rate.Text().find("not even the echo"), std::string::npos) << rate.Text();
    }
    const auto alone = bus.Scan({{3}, {625000}, std::nullopt});
    EXPECT_EQ(alone.Status(), ServoStatus::NoReply);
    EXPECT_NE(alone.Text().find("at 625000 bit/s, not even the echo"), std::string::npos)
        << alone.Text();
}

// A servo slower than the wait is missed, but its late answer never makes another ID answer: it
// lands in a later probe, which is then confirmed after a quiet and found silent.
TEST(ScanWait, ALateAnswerNeverMakesAServoOfAnotherId) {
    SimProcess sim({"--wire-time", "--servo", "5:115200:delay=65", "--servo", "6"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    const auto found = bus.Scan({{}, {115200}, std::nullopt});
    ASSERT_TRUE(found) << found.Text();
    EXPECT_EQ(Found(*found), (Addresses{{6, 115200}}));

    // Inside the program a read runs out its wait as on a port, so the answer arrives late there
    // too.
    auto line = std::make_shared<SimulatedLine>();
    SimulatedLineSettings settings;
    settings.wireTime = true;
    line->SetSettings(settings);
    for (const int id : {5, 20, 6})
        line->Plug(std::make_shared<SimulatedServo>(id, 115200, SimulatedServo::Clock::now()));
    ServoFaults slow;
    slow.answerDelay = std::chrono::milliseconds(40);
    line->Servo(1)->SetFaults(slow);
    SimulatedBus inside(line);
    const auto there = inside.Scan({{}, {115200}, std::nullopt});
    ASSERT_TRUE(there) << there.Text();
    EXPECT_EQ(Found(*there), (Addresses{{6, 115200}, {20, 115200}}));
}

// A rate the adapter garbles gives an echo that is not the frame: nothing is found there, the
// other rates are scanned, and the rate is not taken for one without an echo.
TEST(ScanWait, AGarbledRateIsScannedAndFindsNothing) {
    SimProcess sim(
        {"--servo", "3:625000", "--servo", "4:115200", "--adapter-fault", "garbled-at:625000"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    std::vector<ResultStatus> failed;
    const auto found = bus.Scan({}, &failed);
    ASSERT_TRUE(found) << found.Text();
    EXPECT_EQ(Found(*found), (Addresses{{4, 115200}}));
    EXPECT_TRUE(failed.empty()) << failed.front().Text();
}

// The echo is awaited as long as it takes to come, whatever the bus's own time-out.
TEST(ScanWait, AShortBusTimeOutDoesNotCutTheEchoShort) {
    SimProcess sim({"--wire-time", "--latency-timer", "16", "--servo", "3"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    bus.SetTimeout(std::chrono::milliseconds(10));
    const auto found = bus.Scan({{2, 3}, {115200}, std::nullopt});
    ASSERT_TRUE(found) << found.Text();
    EXPECT_EQ(Found(*found), (Addresses{{3, 115200}}));
    const auto detected = bus.Detect();
    ASSERT_TRUE(detected) << detected.Text();
    EXPECT_EQ(detected->address.id, 3);
}

TEST(ScanWait, AScanWithATimeOutOfItsOwnWaitsThatLongFromTheSending) {
    // 30 ms from the sending: an answer 40 ms late is missed, one 5 ms late is found.
    SimProcess sim({"--servo", "1:115200:delay=40", "--servo", "2:115200:delay=5"});
    ASSERT_TRUE(sim.IsReady()) << sim.Errors();
    Bus bus(sim.LinkPath());
    const auto found = bus.Scan({{1, 2}, {115200}, std::chrono::milliseconds(30)});
    ASSERT_TRUE(found) << found.Text();
    EXPECT_EQ(Found(*found), (Addresses{{2, 115200}}));
}

} // namespace
