// Link detection over an in-memory line: the rate table, the ID taken from the ID read, what
// detection fills in and in what order it stops.
#include "core/protocol/LinkDetection.h"
#include "tests/support/MemoryLink.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A device at one rate: it answers every frame with the echo and `answerLength` more bytes made
// by `answer`, and stops answering after `answered` frames.
struct ScriptedDevice {
    // The default is the second rate tried, so detection normally costs one unanswered ID read at
    // 115200 before the one that succeeds. The frame counts in the tests include that first try.
    std::int32_t rate = 625000;
    // The low five bits are the ID: 0xEC & 0x1F is 12, which is entry 13 in the ID list because
    // entry 0 stands for no number.
    std::uint8_t idAnswer = 0xEC;
    // A fill of 3 leaves bit 0x8 of byte 14 clear, so the device is not a slave unless a test sets
    // that bit.
    QByteArray image = QByteArray(58, 3);
    int position = 7509;
    int stretch = 40;
    int speed = 90;
    // Counts down on frames at the device's own rate and nowhere else.
    int framesToAnswer = 1000;

    QByteArray Reply(const QByteArray& frame, std::int32_t lineRate) {
        // The rate is compared first, so a try at a wrong rate does not use up one of the frames
        // to answer. An echo alone is shorter than any expected reply and makes the exchange fail.
        if (lineRate != rate || framesToAnswer-- <= 0)
            return frame; // the echo only
        // Dropping the low five bits makes the device answer whatever ID a frame carries; a wrong
        // ID has to be caught by looking at the sent frames.
        const auto code = static_cast<std::uint8_t>(frame[0]) & 0xE0;
        const auto sub = frame.size() > 1 ? frame[1] : 0;
        if (code == 0xE0)
            return frame + Bytes({idAnswer});
        // The position travels as two base-128 digits: 7509 is sent as 58 and 85, since 58 * 128 +
        // 85 = 7509. The zero before them puts the digits at reply bytes 4 and 5.
        if (code == 0x80)
            return frame + Bytes({0, position / 128, position % 128});
        // Two echoed bytes, the same two again and 58 image bytes make the 62 that a memory read
        // collects, with the image starting at byte 4.
        if (sub == 0x00)
            return frame + frame.left(2) + image;
        return frame + frame.left(2) + Bytes({sub == 0x01 ? stretch : speed});
    }
};

struct Fixture {
    MemoryLink link;
    RecordingStatus status;
    RecordingView view;
    QlxProtocol protocol{link, status, view};
    ScriptedDevice device;
    Fixture() {
        // The lambda looks at the device when a frame arrives, so a test can change the device's
        // fields after the fixture is built.
        link.peer = [this](const QByteArray& frame, std::int32_t rate) {
            return device.Reply(frame, rate);
        };
    }
};

TEST(LinkDetection, ApplyBitRateSetsTheOperatingRate) {
    Fixture f;
    const std::int32_t rates[] = {115200, 625000, 1250000};
    for (int row = 0; row < 3; ++row) {
        ApplyBitRate(f.protocol, row);
        EXPECT_EQ(f.link.BitRate(), rates[row]);
        EXPECT_EQ(kRateTable[static_cast<std::size_t>(row)].operating, rates[row]);
    }
    EXPECT_EQ(kRateTable[0].code, 10);
    EXPECT_EQ(kRateTable[1].code, 1);
    EXPECT_EQ(kRateTable[2].code, 0);
    EXPECT_THROW(ApplyBitRate(f.protocol, 3), std::out_of_range);
    // Detection returns -1 when nothing answers; passing that on as a row must throw rather than
    // index in front of the table.
    EXPECT_THROW(ApplyBitRate(f.protocol, -1), std::out_of_range);
}

TEST(LinkDetection, TriesTheRatesInOrderAndStopsAtTheFirstAnswer) {
    const struct {
        std::int32_t deviceRate;
        int row;
        std::vector<std::int32_t> tried;
    } cases[] = {
        {115200, 0, {115200}},
        {625000, 1, {115200, 625000}},
        {1250000, 2, {115200, 625000, 1250000}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.device.rate = c.deviceRate;
        QByteArray reply;
        EXPECT_EQ(DetectBitRate(f.protocol, reply), c.row);
        EXPECT_EQ(f.link.rates, c.tried);
        // The reply is handed back with its echo: the four bytes sent, then the ID answer.
        EXPECT_EQ(reply, Bytes({0xE0, 0, 0, 0, 0xEC}));
    }
}

TEST(LinkDetection, NoAnswerLeavesTheLinkAtTheChosenRate) {
    for (const int chosen : {0, 1, 2}) {
        Fixture f;
        // This rate is not in the table, so all three tries get no more than their echo.
        f.device.rate = 9600;
        f.view.rateIndex = chosen;
        QByteArray reply;
        EXPECT_EQ(DetectBitRate(f.protocol, reply), -1);
        // The rate put back is the one for the row chosen in the view, not the last one tried.
        EXPECT_EQ(f.link.BitRate(), kRateTable[static_cast<std::size_t>(chosen)].detection);
        EXPECT_EQ(f.link.sent.size(), 3u);
        EXPECT_EQ(DetectDevice(f.protocol, f.view), kDetectFailed);
        EXPECT_EQ(f.view.idIndex, 0);
        EXPECT_EQ(f.view.rateIndex, chosen);
    }
}

TEST(LinkDetection, NoRateChangeWhileAnotherExchangeWaits) {
    Fixture f;
    f.link.SetBitRate(625000);
    // Setting the rate above was itself recorded; clearing the list means that whatever is found
    // in it later came from the calls made during the read.
    f.link.rates.clear();
    // A memory read carries an ID, so without a chosen entry the outer exchange would send nothing
    // and the hook would not run.
    f.view.idIndex = 13;
    int detected = 0;
    // Runs inside the outer read, while the protocol is busy. A rate change here would garble the
    // reply still being awaited, so both calls must leave the line alone.
    f.link.duringRead = [&] {
        ApplyBitRate(f.protocol, 0);
        QByteArray reply;
        detected = DetectBitRate(f.protocol, reply);
    };
    QByteArray image;
    EXPECT_TRUE(f.protocol.ReadMemory(image));
    EXPECT_EQ(detected, -1);
    EXPECT_TRUE(f.link.rates.empty());
    EXPECT_EQ(f.link.sent.size(), 1u);
}

TEST(LinkDetection, TheIdIsTheLowFiveBitsOfTheAnswer) {
    const struct {
        // The upper three bits do not matter: 0x1F and 0xFF both give ID 31, entry 32, while 0xE0
        // gives ID 0, entry 1.
        std::uint8_t answer;
        int idIndex;
    } cases[] = {{0xEC, 13}, {0xE7, 8}, {0x1F, 32}, {0xFF, 32}, {0xE0, 1}};
    for (const auto& c : cases) {
        Fixture f;
        f.device.idAnswer = c.answer;
        EXPECT_EQ(DetectDevice(f.protocol, f.view), kDetectComplete);
        EXPECT_EQ(f.view.idIndex, c.idIndex) << int(c.answer);
        EXPECT_EQ(f.view.rateIndex, 1);
    }
}

TEST(LinkDetection, FillsEverythingAndDividesThePositionByTen) {
    // The division drops the remainder: 7509 becomes 750, not 751.
    for (const auto& [position, move] : {std::pair{7509, 750}, std::pair{0, 0}}) {
        Fixture f;
        f.device.position = position;
        f.device.image[32] = 1;
        // The two bytes are the high and low half of the version: 1 * 16 + 2 = 18.
        f.device.image[33] = 2;
        EXPECT_EQ(DetectDevice(f.protocol, f.view), kDetectComplete);
        EXPECT_EQ(f.view.version, "18");
        ASSERT_TRUE(f.view.parameters);
        EXPECT_EQ(f.view.move, move);
        EXPECT_EQ(f.view.stretch, 40);
        EXPECT_EQ(f.view.speed, 90);
        // Every command after the two ID reads carries the ID found.
        ASSERT_EQ(f.link.sent.size(), 6u);
        for (std::size_t i = 2; i < f.link.sent.size(); ++i)
            EXPECT_EQ(static_cast<std::uint8_t>(f.link.sent[i][0]) & 0x1F, 12);
    }
}

TEST(LinkDetection, ASlaveKeepsItsLiveValuesUnread) {
    Fixture f;
    f.device.image[14] = 0x8;
    EXPECT_EQ(DetectDevice(f.protocol, f.view), kDetectSlave);
    ASSERT_TRUE(f.view.parameters);
    EXPECT_TRUE(f.view.parameters->slave);
    EXPECT_EQ(f.view.move, -1);
    EXPECT_EQ(f.view.stretch, -1);
    EXPECT_EQ(f.view.speed, -1);
    EXPECT_EQ(f.link.sent.size(), 3u); // two ID tries and the memory read
}

TEST(LinkDetection, AFailureAfterTheDeviceWasFoundLeavesWhatWasFilled) {
    // Frames the device answers before it falls silent: the ID read, the memory read, the
    // position, the stretch.
    const struct {
        int answered;
        bool version;
        bool move;
        bool stretch;
    } cases[] = {{1, false, false, false},
                 {2, true, false, false},
                 {3, true, true, false},
                 {4, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered);
        Fixture f;
        // The unanswered try at 115200 is not counted, so 1 means that the ID read succeeds and
        // the memory read fails.
        f.device.framesToAnswer = c.answered;
        EXPECT_EQ(DetectDevice(f.protocol, f.view), kDetectFailed);
        EXPECT_EQ(f.view.rateIndex, 1);
        EXPECT_EQ(f.view.idIndex, 13);
        EXPECT_EQ(f.view.version != "unset", c.version);
        // Version and parameters come from the same memory read, so they are filled together or
        // not at all.
        EXPECT_EQ(f.view.parameters.has_value(), c.version);
        EXPECT_EQ(f.view.move != -1, c.move);
        EXPECT_EQ(f.view.stretch != -1, c.stretch);
        EXPECT_EQ(f.view.speed, -1);
    }
}

} // namespace
