// The servo operations over an in-memory line with a scripted servo: detection and its rate
// table, what each operation sends and keeps, the device's rules (guard test, ID answer, rate
// code, offset range) and the status each failure gives.
#include "tests/support/MemoryLink.h"
#include "varnello/servo/ServoOperations.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace varnello;

namespace {

// A servo at one rate: it answers every frame with the echo and its answer, keeps what a memory
// write stores, and stops answering after `framesToAnswer` frames.
struct ScriptedServo {
    std::int32_t rate = 625000;
    // 0xEC is 0xE0 + 12, so the servo reports ID 12, the ID in kAt.
    std::uint8_t idAnswer = 0xEC;
    // One nibble per byte, 58 bytes. With every nibble 3 the guard words read 0x3333, which fails
    // the guard test; tests that need Program to write use GoodImage instead.
    std::string image = std::string(58, 3);
    int position = 7509;
    int stretch = 40;
    int speed = 90;
    int framesToAnswer = 1000;
    bool storesWrites = true;
    int idWriteAnswer = -1;    // the byte the ID write is answered with; -1: the command byte
    int offsetAfterWrite = -1; // the offset the servo holds after a memory write; -1: as written

    // Answers one frame as the line would deliver it: the frame itself as the echo, then the
    // servo's answer. The ID in the frame is not checked, so any ID is answered.
    std::string Reply(const std::string& frame, std::int32_t lineRate) {
        // The rate is tested first, so a frame at another rate does not use up framesToAnswer. In
        // a detection the count therefore starts with the ID read at the servo's own rate, not
        // with the tries before it.
        if (lineRate != rate || framesToAnswer-- <= 0)
            return frame; // the echo only
        // Only the top three bits select the command: 0xAC & 0xE0 = 0xA0.
        const auto code = static_cast<std::uint8_t>(frame[0]) & 0xE0;
        const auto sub = frame.size() > 1 ? frame[1] : 0;
        // The second byte tells the two ID commands apart: 0 reads the ID, and the ID write sends
        // 1 there.
        if (code == 0xE0 && frame[1] == 0)
            return frame + Bytes({idAnswer});
        if (code == 0xE0)
            return frame +
                   Bytes({idWriteAnswer < 0 ? static_cast<std::uint8_t>(frame[0]) : idWriteAnswer});
        // The position goes out as two 7-bit halves after a zero byte: 7509 = 58 * 128 + 85. A
        // move has the same code and gets the same answer, so `position` stays put whatever the
        // target.
        if (code == 0x80)
            return frame + Bytes({0, position / 128, position % 128});
        if (code == 0xC0 && sub == 0x00) {
            // The image follows the two command bytes. Without the store the write is still
            // acknowledged, so only a read-back can show that it was lost.
            if (storesWrites)
                image = frame.substr(2);
            // This comes after the store, or the written image would overwrite the servo's own
            // offset.
            if (offsetAfterWrite >= 0)
                SetImageByte(image, image_pos::kOffset, offsetAfterWrite);
            return frame + frame.substr(0, 2);
        }
        // The live writes are acknowledged but not kept: `stretch` and `speed` go on reading as
        // before.
        if (code == 0xC0)
            return frame + frame.substr(0, 2);
        // The remaining code is 0xA0, the reads: 0 is the whole image, 1 the stretch, any other
        // value the speed.
        if (sub == 0x00)
            return frame + frame.substr(0, 2) + image;
        return frame + frame.substr(0, 2) + Bytes({sub == 0x01 ? stretch : speed});
    }
};

// Guard words that pass: 30000 (0x7530) at all four places.
std::string GoodImage() {
    std::string image(58, 3);
    // A word takes four bytes, one nibble each, which is why these places are four apart.
    for (const int p : {38, 42, 46, 50})
        SetImageWord(image, p, 30000);
    return image;
}

struct Fixture {
    MemoryLink link;
    RecordingStatus status;
    QlxProtocol protocol{link, status};
    ServoOperations servo{protocol};
    ScriptedServo device;
    Fixture() {
        // The protocol's pauses become no-ops, so the tests do not wait in real time.
        protocol.SetPause([](int) {});
        // The peer holds `this` and looks up `device` at each frame, so a test may change the
        // servo's fields after construction. A Fixture must not be moved.
        link.peer = [this](const std::string& frame, std::int32_t rate) {
            return device.Reply(frame, rate);
        };
    }
    // The frames sent, as hex.
    std::vector<std::string> Sent() const {
        std::vector<std::string> frames;
        for (const std::string& frame : link.sent)
            frames.push_back(Hex(frame).substr(0, 5));
        return frames;
    }
};

// Matches the defaults of ScriptedServo: ID 12 from 0xEC, and its rate. With another rate here the
// servo would only echo.
constexpr ServoAddress kAt{12, 625000};

TEST(RateTable, RowsAndTheirRates) {
    EXPECT_EQ(RateOfRow(0), 115200);
    EXPECT_EQ(RateOfRow(1), 625000);
    EXPECT_EQ(RateOfRow(2), 1250000);
    // A row outside the table throws, while a rate outside it gives an empty result, as the last
    // check of this test shows.
    EXPECT_THROW(RateOfRow(3), std::out_of_range);
    EXPECT_THROW(RateOfRow(-1), std::out_of_range);
    // The code is what WriteRate stores in the image; it is not the row number: row 0 has code 10,
    // row 2 has code 0.
    EXPECT_EQ(RateRowFor(115200)->code, 10);
    EXPECT_EQ(RateRowFor(625000)->code, 1);
    EXPECT_EQ(RateRowFor(1250000)->code, 0);
    EXPECT_FALSE(RateRowFor(9600));
}

TEST(RateTable, EachRowIsListedAsItsRateInDecimal) {
    EXPECT_STREQ(kRateTable[0].text, "115200");
    EXPECT_STREQ(kRateTable[1].text, "625000");
    EXPECT_STREQ(kRateTable[2].text, "1250000");
    for (const RateRow& row : kRateTable)
        EXPECT_EQ(row.text, std::to_string(row.operating));
}

TEST(FindServo, TriesTheRatesInOrderAndStopsAtTheFirstAnswer) {
    const struct {
        std::int32_t deviceRate;
        std::vector<std::int32_t> tried;
    } cases[] = {
        {115200, {115200}},
        {625000, {115200, 625000}},
        {1250000, {115200, 625000, 1250000}},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that link.rates holds the tries of this search alone.
        Fixture f;
        f.device.rate = c.deviceRate;
        ServoAddress found;
        EXPECT_EQ(f.servo.FindServo(115200, found), ServoStatus::Ok);
        EXPECT_EQ(found, (ServoAddress{12, c.deviceRate}));
        EXPECT_EQ(f.link.rates, c.tried);
    }
}

TEST(FindServo, NoAnswerLeavesTheLinkAtTheFallbackRate) {
    for (const std::int32_t fallback : {115200, 625000, 1250000}) {
        Fixture f;
        // No row of the table has 9600, so the servo merely echoes each of the three tries.
        f.device.rate = 9600;
        // Filled beforehand to show that a failed search leaves the caller's address untouched.
        ServoAddress found{7, 115200};
        EXPECT_EQ(f.servo.FindServo(fallback, found), ServoStatus::NoReply);
        EXPECT_EQ(found, (ServoAddress{7, 115200}));
        EXPECT_EQ(f.link.BitRate(), fallback);
        // Counted before Detect runs, since Detect searches again and adds its own tries.
        EXPECT_EQ(f.link.sent.size(), 3u);
        DetectedServo detected;
        EXPECT_EQ(f.servo.Detect(fallback, detected), ServoStatus::NoReply);
        EXPECT_FALSE(detected.address);
    }
}

TEST(FindServo, TheIdIsTheLowFiveBitsOfTheAnswer) {
    // 0xE7 & 0x1F = 7. The answer 0x1F has none of the top three bits set and is still taken as ID
    // 31, so those bits are not checked.
    for (const auto& [answer, id] : {std::pair{0xEC, 12}, std::pair{0xE7, 7}, std::pair{0x1F, 31},
                                     std::pair{0xFF, 31}, std::pair{0xE0, 0}}) {
        Fixture f;
        f.device.idAnswer = static_cast<std::uint8_t>(answer);
        ServoAddress found;
        EXPECT_EQ(f.servo.FindServo(115200, found), ServoStatus::Ok);
        EXPECT_EQ(found.id, id) << answer;
    }
}

TEST(ServoOperations, NoRateChangeAndNoExchangeWhileAnotherExchangeWaits) {
    Fixture f;
    std::vector<ServoStatus> inner;
    // Runs while the outer read waits for its answer, as a nested call from an event handler
    // would. Each of the three calls must be turned away with Busy instead of starting an exchange
    // inside the first.
    f.link.duringRead = [&] {
        // The outer call has already set its own rate; clearing the list leaves only what the
        // nested calls might set.
        f.link.rates.clear();
        ServoAddress found;
        inner.push_back(f.servo.FindServo(115200, found));
        std::int32_t version = 0;
        inner.push_back(f.servo.ReadVersion({3, 115200}, version));
        inner.push_back(f.servo.ApplyRate(1250000));
    };
    std::string image;
    EXPECT_EQ(f.servo.ReadParameters(kAt, image), ServoStatus::Ok);
    EXPECT_EQ(inner, std::vector<ServoStatus>(3, ServoStatus::Busy));
    EXPECT_TRUE(f.link.rates.empty()); // none set during the wait
    // The one frame is the outer memory read.
    EXPECT_EQ(f.link.sent.size(), 1u);
}

TEST(ServoOperations, EachCallSetsTheRateOfItsAddressAndRefusesWhatTheLineCannotCarry) {
    Fixture f;
    std::int32_t version = 0;
    // The one valid call of this test; its frame is the single one counted at the end.
    EXPECT_EQ(f.servo.ReadVersion(kAt, version), ServoStatus::Ok);
    EXPECT_EQ(f.link.BitRate(), 625000);
    // One above the highest ID, one below the lowest, and a rate that is not in the table.
    for (const ServoAddress bad :
         {ServoAddress{32, 625000}, ServoAddress{-1, 625000}, ServoAddress{1, 9600}})
        EXPECT_EQ(f.servo.ReadVersion(bad, version), ServoStatus::OutOfRange);
    EXPECT_EQ(f.servo.WriteRate(kAt, 57600), ServoStatus::OutOfRange);
    std::int32_t reported = 0;
    // 16384 is 128 * 128, one more than two 7-bit halves can hold: 127 * 128 + 127 = 16383.
    EXPECT_EQ(f.servo.Move(kAt, 16384, reported), ServoStatus::OutOfRange);
    EXPECT_EQ(f.servo.LastExchange(), ServoExchange::None); // nothing went out
    ServoAddress found;
    EXPECT_EQ(f.servo.FindServo(9600, found), ServoStatus::OutOfRange);
    EXPECT_EQ(f.link.sent.size(), 1u);
}

// A link that refuses a rate as the serial component does: it keeps the rate asked for, then
// throws.
class RefusingLink : public MemoryLink {
public:
    std::int32_t refused = 0;
    void SetBitRate(std::int32_t rate) override {
        // Stored before the throw, so BitRate() afterwards reports a rate that was refused.
        MemoryLink::SetBitRate(rate);
        if (rate == refused)
            throw std::runtime_error("rate refused");
    }
};

TEST(ServoOperations, ARefusedRateIsRefusedAgainAndNothingGoesOutAtTheOldRate) {
    RefusingLink link;
    RecordingStatus status;
    QlxProtocol protocol(link, status);
    ServoOperations servo(protocol);
    link.refused = 625000;
    std::int32_t version = 0;
    EXPECT_THROW(servo.ReadVersion(kAt, version), std::runtime_error);
    // The link now reports 625000, the very rate wanted. Code that compared only with BitRate()
    // would skip the setting and send at the old rate, so the second call has to ask for the rate
    // again and fail again.
    EXPECT_THROW(servo.ReadVersion(kAt, version), std::runtime_error);
    EXPECT_TRUE(link.sent.empty());
}

TEST(Detect, FillsEverythingItReads) {
    Fixture f;
    // The version's two nibbles, high one first: 1 * 16 + 2 = 18.
    f.device.image[32] = 1;
    f.device.image[33] = 2;
    DetectedServo d;
    EXPECT_EQ(f.servo.Detect(115200, d), ServoStatus::Ok);
    EXPECT_EQ(d.address, (ServoAddress{12, 625000}));
    EXPECT_EQ(d.version, 18);
    EXPECT_EQ(d.image.size(), 58u);
    EXPECT_FALSE(d.slave);
    EXPECT_EQ(d.live.position, 7509);
    EXPECT_EQ(d.live.stretch, 40);
    EXPECT_EQ(d.live.speed, 90);
    // Every command after the two ID reads carries the ID found.
    EXPECT_EQ(f.Sent(),
              (std::vector<std::string>{"e0 00", "e0 00", "ac 00", "8c 00", "ac 01", "ac 02"}));
}

TEST(Detect, ASlaveKeepsItsLiveValuesUnread) {
    Fixture f;
    // 0x8 in byte 14 marks a slave; the default nibble 3 has that bit clear.
    f.device.image[14] = 0x8;
    DetectedServo d;
    EXPECT_EQ(f.servo.Detect(115200, d), ServoStatus::Ok);
    EXPECT_TRUE(d.slave);
    EXPECT_TRUE(d.parameters.slave);
    EXPECT_FALSE(d.live.position);
    EXPECT_EQ(f.link.sent.size(), 3u); // two ID tries and the memory read
}

TEST(Detect, AFailureAfterTheServoWasFoundKeepsWhatWasRead) {
    // Frames the servo answers before it falls silent: the ID read, the memory read, the
    // position, the stretch.
    const struct {
        int answered;
        bool memory;
        bool position;
        bool stretch;
        ServoExchange last;
    } cases[] = {{1, false, false, false, ServoExchange::MemoryRead},
                 {2, true, false, false, ServoExchange::Position},
                 {3, true, true, false, ServoExchange::StretchRead},
                 {4, true, true, true, ServoExchange::SpeedRead}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered);
        Fixture f;
        // The try at 115200 is not counted, so 1 means that the ID read at 625000 was answered and
        // the memory read was not.
        f.device.framesToAnswer = c.answered;
        DetectedServo d;
        EXPECT_EQ(f.servo.Detect(115200, d), ServoStatus::NoReply);
        // The status tells of the exchange that stopped the detection; the address stays filled,
        // so a caller can still tell that a servo was found.
        EXPECT_EQ(d.address, (ServoAddress{12, 625000}));
        EXPECT_EQ(!d.image.empty(), c.memory);
        // The version is -1 until a memory read has given one.
        EXPECT_EQ(d.version != -1, c.memory);
        EXPECT_EQ(d.live.position.has_value(), c.position);
        EXPECT_EQ(d.live.stretch.has_value(), c.stretch);
        // Even four answers end before the speed read, the fifth exchange at this rate.
        EXPECT_FALSE(d.live.speed);
        EXPECT_EQ(f.servo.LastExchange(), c.last);
    }
}

TEST(Program, WritesTheSetIntoAFreshReadAndChecksTheReadBack) {
    Fixture f;
    // The guard words must pass, or Program stops after the first read.
    f.device.image = GoodImage();
    f.device.image[54] = 0xD; // offset 0xDC stays as the device has it
    f.device.image[55] = 0xC;
    ParameterSet set;
    set.stretch = 33;
    set.offset = 200; // not the editor's to write
    std::string back;
    EXPECT_EQ(f.servo.Program(kAt, set, true, &back), ServoStatus::Ok);
    EXPECT_EQ(f.Sent(), (std::vector<std::string>{"ac 00", "cc 00", "ac 00"}));
    ParameterSet stored;
    ImageToControls(f.device.image, stored);
    EXPECT_EQ(stored.stretch, 33);
    // The set's 200 was not written: the offset still is 0xDC = 220, taken from the fresh read.
    EXPECT_EQ(stored.offset, 0xDC);
    EXPECT_EQ(back, f.device.image);
}

TEST(Program, RefusalsAndFailuresSayWhereTheyStopped) {
    // framesToAnswer picks the exchange that fails: with 0 the first read, with 1 the write, with
    // 2 the read-back. `sent` counts the failing frame too, so it shows that nothing follows a
    // failure.
    const struct {
        const char* name;
        bool goodGuards;
        int framesToAnswer;
        bool stores;
        ServoStatus status;
        ServoExchange last;
        std::size_t sent;
    } cases[] = {
        {"guard test", false, 1000, true, ServoStatus::GuardTestFailed, ServoExchange::MemoryRead,
         1},
        {"no first read", true, 0, true, ServoStatus::NoReply, ServoExchange::MemoryRead, 1},
        {"no write answer", true, 1, true, ServoStatus::NoReply, ServoExchange::MemoryWrite, 2},
        {"no read-back", true, 2, true, ServoStatus::NoReply, ServoExchange::ReadBack, 3},
        {"write not stored", true, 1000, false, ServoStatus::ReadBackDiffers,
         ServoExchange::ReadBack, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.device.image = c.goodGuards ? GoodImage() : std::string(58, 3);
        f.device.framesToAnswer = c.framesToAnswer;
        f.device.storesWrites = c.stores;
        ParameterSet set;
        // A value the stored image does not have; if the set matched the image, a lost write could
        // not be seen in the read-back.
        set.punch = 7;
        EXPECT_EQ(f.servo.Program(kAt, set, true), c.status);
        EXPECT_EQ(f.servo.LastExchange(), c.last);
        EXPECT_EQ(f.link.sent.size(), c.sent);
    }
}

TEST(Program, TheDevicesOwnOffsetIsNotARefusal) {
    Fixture f;
    f.device.image = GoodImage();
    // The image goes out with offset 0x33 from the fresh read, and the servo then holds 0xE0. The
    // read-back differs in the offset alone, which must not count as ReadBackDiffers.
    f.device.offsetAfterWrite = 0xE0;
    EXPECT_EQ(f.servo.Program(kAt, ParameterSet{}, true), ServoStatus::Ok);
}

TEST(WriteId, TakenWhenAnsweredWithTheCommandByte) {
    // With -1 the servo answers with the command byte 0xE7. 0xE0 has the right code but ID 0
    // instead of 7, so it is refused.
    for (const auto& [answer, status] :
         {std::pair{-1, ServoStatus::Ok}, std::pair{0xE0, ServoStatus::WrongAnswer}}) {
        Fixture f;
        f.device.idWriteAnswer = answer;
        std::string reply;
        EXPECT_EQ(f.servo.WriteId({7, 625000}, &reply), status);
        EXPECT_EQ(Hex(f.link.sent.at(0)), "e7 01 01 01");
        // Four echoed bytes and one answer byte; the reply is handed over for the refused answer
        // as well.
        EXPECT_EQ(reply.size(), 5u);
    }
}

TEST(WriteRate, StoresTheCodeOfTheNewRateInAFreshRead) {
    for (const auto& [rate, code] :
         {std::pair{115200, 10}, std::pair{625000, 1}, std::pair{1250000, 0}}) {
        Fixture f;
        // The default image fails the guard test, yet the rate is written: unlike Program, this
        // operation does not depend on the guard words.
        EXPECT_EQ(f.servo.WriteRate(kAt, rate), ServoStatus::Ok);
        EXPECT_EQ(ImageByte(f.device.image, image_pos::kRateCode), code);
        // One read and one write, with no read-back.
        EXPECT_EQ(f.Sent(), (std::vector<std::string>{"ac 00", "cc 00"}));
        EXPECT_EQ(f.link.BitRate(), 625000); // the line stays where the servo was found
    }
}

TEST(Offset, StepsStayWithinTheRangeAndTypedValuesAreKeptInIt) {
    // Steps stop at 190 and 250. From outside that range, a step towards it is taken by one (100
    // to 101, 255 to 254) and a step away is held (100 stays 100); the value never jumps to the
    // limit.
    const struct {
        std::int32_t from;
        int direction;
        std::int32_t stepped;
    } steps[] = {{220, +1, 221}, {220, -1, 219}, {250, +1, 250}, {190, -1, 190},
                 {100, +1, 101}, {100, -1, 100}, {255, -1, 254}, {255, +1, 255}};
    for (const auto& s : steps) {
        Fixture f;
        std::optional<std::int32_t> written;
        EXPECT_EQ(f.servo.StepOffset(kAt, s.from, s.direction, written), ServoStatus::Ok);
        EXPECT_EQ(written, s.stepped) << s.from << " " << s.direction;
        EXPECT_EQ(ImageByte(f.device.image, image_pos::kOffset), s.stepped);
    }
    // A typed value is moved to the nearest limit instead: 100 becomes 190, where a step from 100
    // gives 101.
    for (const auto& [typed, kept] :
         {std::pair{300, 250}, std::pair{100, 190}, std::pair{222, 222}}) {
        Fixture f;
        std::int32_t written = 0;
        EXPECT_EQ(f.servo.SetOffset(kAt, typed, written), ServoStatus::Ok);
        EXPECT_EQ(written, kept);
        std::int32_t read = 0;
        // Read from the device again, so the limited value is what was stored and not only what
        // was reported.
        EXPECT_EQ(f.servo.ReadOffset(kAt, read), ServoStatus::Ok);
        EXPECT_EQ(read, kept);
    }
}

// A device that sets bits above a nibble: the step reports the offset it writes.
// Bytes beyond nibbles are no memory image, however they came (a garbled line, a late reply):
// nothing is stepped from them, and nothing is written.
TEST(Offset, AMemoryReadWithBytesBeyondNibblesIsRefusedAndNothingIsWritten) {
    Fixture f;
    // Both offset bytes are above 0x0F, the largest value a byte of the image may have.
    f.device.image[image_pos::kOffset] = 0x1F;
    f.device.image[image_pos::kOffset + 1] = static_cast<char>(0xF3);
    std::optional<std::int32_t> written;
    EXPECT_EQ(f.servo.StepOffset(kAt, std::nullopt, -1, written), ServoStatus::BadReply);
    EXPECT_EQ(written, std::nullopt);
    EXPECT_EQ(f.Sent(), std::vector<std::string>{"ac 00"});
}

TEST(Offset, AStepKnowsWhetherTheReadSucceeded) {
    // With no answer the read fails and `written` stays empty. With one answer the read succeeds
    // and the write fails: `written` then holds the new offset although the status is NoReply, so
    // a value there does not prove it was stored.
    for (const auto& [answered, stepped] : {std::pair{0, false}, std::pair{1, true}}) {
        Fixture f;
        f.device.framesToAnswer = answered;
        std::optional<std::int32_t> written;
        EXPECT_EQ(f.servo.StepOffset(kAt, 220, +1, written), ServoStatus::NoReply);
        EXPECT_EQ(written.has_value(), stepped);
    }
}

TEST(LiveMotion, MoveReadLiveAndTheLiveWrites) {
    Fixture f;
    std::int32_t reported = 0;
    // 10170 = 79 * 128 + 58, hence the 0x4f in the frame sent. `reported` is the position in the
    // servo's answer, not the target.
    EXPECT_EQ(f.servo.Move(kAt, 10170, reported), ServoStatus::Ok);
    EXPECT_EQ(reported, 7509);
    std::int32_t position = 0;
    EXPECT_EQ(f.servo.ReadPosition(kAt, position), ServoStatus::Ok);
    EXPECT_EQ(position, 7509);
    EXPECT_EQ(f.servo.WriteStretch(kAt, 33), ServoStatus::Ok);
    EXPECT_EQ(f.servo.WriteSpeed(kAt, 99), ServoStatus::Ok);
    LiveValues live;
    EXPECT_EQ(f.servo.ReadLive(kAt, live), ServoStatus::Ok);
    // Still 40 and not the 33 just written, because ReadLive asks the servo, and this one does not
    // keep live writes.
    EXPECT_EQ(live.stretch, 40);
    // The free-mode poll goes at the line's rate and leaves the port's settings alone.
    const std::size_t ratesSet = f.link.rates.size();
    // Cleared so that the check below cannot pass on the value left by ReadPosition.
    position = 0;
    // Takes a bare ID, so there is no rate for it to set.
    EXPECT_EQ(f.servo.PollPosition(12, position), ServoStatus::Ok);
    EXPECT_EQ(position, 7509);
    EXPECT_EQ(f.link.rates.size(), ratesSet);
    EXPECT_EQ(f.Sent(), (std::vector<std::string>{"8c 4f", "8c 00", "cc 01", "cc 02", "8c 00",
                                                  "ac 01", "ac 02", "8c 00"}));
}

TEST(ServoStatus, EveryCodeAndExchangeHasItsText) {
    // Relies on ReadBackDiffers being the last status and on the codes running from 0 without
    // gaps. A status added after it would not be checked here until the bound is moved.
    for (int code = 0; code <= static_cast<int>(ServoStatus::ReadBackDiffers); ++code)
        EXPECT_NE(ServoStatusText(static_cast<ServoStatus>(code)), "unknown status") << code;
    EXPECT_EQ(ServoStatusText(ServoStatus::NoReply), "no reply");
    EXPECT_EQ(ServoExchangeText(ServoExchange::MemoryWrite), "the memory write");
}

} // namespace
