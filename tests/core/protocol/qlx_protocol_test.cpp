// The command exchange over an in-memory line: exact frames, reply lengths, the values taken
// from replies, the pauses, failed replies, the "what number" guard and one exchange at a time.
#include "core/protocol/QlxProtocol.h"
#include "tests/support/MemoryLink.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Runs the protocol's commands against an in-memory link whose peer returns the sent frame as an
// echo, followed by a chosen number of answer bytes. A shared table gives, for nine commands, the
// frame, the full reply length, the pause and the value handed back, and several tests walk that
// table under different conditions. The remaining tests use hooks that run during the read or the
// pause to start a second exchange while the first still holds the protocol. Bytes run 0, 7, 14, 5
// and so on, so a shifted image does not compare equal.
QByteArray TestImage() {
    QByteArray image;
    for (int i = 0; i < 58; ++i)
        image.append(static_cast<char>((i * 7) % 16));
    return image;
}

// The answer a device gives: `length` bytes counting up from 0x10, so that every reply byte is
// told apart from the others.
QByteArray Answer(int length) {
    QByteArray answer;
    // Values stay distinct up to 256 bytes, after which the low byte repeats; a test that asks for
    // more compares lengths alone.
    for (int i = 0; i < length; ++i)
        answer.append(static_cast<char>(0x10 + i));
    return answer;
}

struct Fixture {
    MemoryLink link;
    RecordingStatus status;
    FixedSelection selection;
    QlxProtocol protocol{link, status, selection};
    std::vector<int> pauses;
    // How many answer bytes the device adds to each frame's echo; -1 for none at all.
    int answerLength = 0;

    Fixture() {
        // Pauses are recorded instead of waited out, which keeps the tests fast and lets them
        // check the length asked for.
        protocol.SetPause([this](int ms) { pauses.push_back(ms); });
        link.peer = [this](const QByteArray& frame, std::int32_t) {
            // A negative length drops the echo as well, as when nothing is connected; zero still
            // returns the echo.
            return answerLength < 0 ? QByteArray() : frame + Answer(answerLength);
        };
    }
};

// One command: run it, and what it must send, collect and give back.
struct CommandCase {
    const char* name;
    // Takes the ID itself, not the entry in the ID list, which is one higher.
    std::function<QByteArray(int id)> frame;
    // Length of the whole reply, echo included.
    int expected;
    // Milliseconds asked for after a successful exchange; 0 means that no pause is requested at
    // all.
    int pause;
    // Runs the command; `out` gets what it handed back (value or bytes) for comparison.
    std::function<bool(QlxProtocol&, QByteArray& out)> run;
    // What the command hands back for the reply `reply`.
    std::function<QByteArray(const QByteArray& reply)> handedBack;
};

// Turns a value into text so that numbers and raw replies can be compared through the same
// QByteArray.
QByteArray Number(std::int32_t v) {
    return QByteArray::number(v);
}

// The table is built on the first call and shared from then on, so the returned reference stays
// valid for the whole run.
const std::vector<CommandCase>& Commands() {
    static const std::vector<CommandCase> cases = {
        {"ReadId",
         [](int) {
             // Ignores the ID: this frame asks whoever is on the line, so it can be sent before an
             // ID is known.
             return Bytes({0xE0, 0, 0, 0});
         },
         5, 0, [](QlxProtocol& p, QByteArray& out) { return p.ReadId(out); },
         [](const QByteArray& r) { return r; }},
        {"WriteId",
         [](int id) {
             return Bytes({0xE0 | id, 1, 1, 1});
         },
         5, 500, [](QlxProtocol& p, QByteArray& out) { return p.WriteId(out); },
         [](const QByteArray& r) { return r; }},
        {"SendPosition",
         [](int id) {
             // 7500 split in base 128: 0x3A is 58 and 0x4C is 76, and 58 * 128 + 76 = 7500.
             return Bytes({0x80 | id, 0x3A, 0x4C});
         },
         6, 0,
         [](QlxProtocol& p, QByteArray& out) {
             // The variable carries the target in and the position from the reply out.
             std::int32_t v = 7500;
             const bool ok = p.SendPosition(v);
             out = Number(v);
             return ok;
         },
         [](const QByteArray& r) {
             // With the counting answer, bytes 4 and 5 are 0x11 and 0x12, so 17 * 128 + 18 = 2194
             // must come back, clearly different from the 7500 sent.
             return Number(static_cast<std::uint8_t>(r[4]) * 128 + static_cast<std::uint8_t>(r[5]));
         }},
        {"ReadStretch",
         [](int id) {
             return Bytes({0xA0 | id, 0x01});
         },
         5, 0,
         [](QlxProtocol& p, QByteArray& out) {
             // A reply byte cannot be negative, so -1 shows that the value was left untouched.
             std::int32_t v = -1;
             const bool ok = p.ReadStretch(v);
             out = Number(v);
             return ok;
         },
         [](const QByteArray& r) { return Number(static_cast<std::uint8_t>(r[4])); }},
        {"WriteStretch",
         [](int id) {
             return Bytes({0xC0 | id, 0x01, 60});
         },
         5, 0, [](QlxProtocol& p, QByteArray&) { return p.WriteStretch(60); },
         [](const QByteArray&) { return QByteArray(); }},
        {"ReadSpeed",
         [](int id) {
             return Bytes({0xA0 | id, 0x02});
         },
         5, 0,
         [](QlxProtocol& p, QByteArray& out) {
             std::int32_t v = -1;
             const bool ok = p.ReadSpeed(v);
             out = Number(v);
             return ok;
         },
         [](const QByteArray& r) { return Number(static_cast<std::uint8_t>(r[4])); }},
        {"WriteSpeed",
         [](int id) {
             return Bytes({0xC0 | id, 0x02, 127});
         },
         5, 0, [](QlxProtocol& p, QByteArray&) { return p.WriteSpeed(127); },
         [](const QByteArray&) { return QByteArray(); }},
        {"ReadMemory",
         [](int id) {
             return Bytes({0xA0 | id, 0x00});
         },
         62, 0, [](QlxProtocol& p, QByteArray& out) { return p.ReadMemory(out); },
         [](const QByteArray& r) { return r.mid(4, 58); }},
        {"WriteMemory",
         [](int id) {
             // The image goes out with the frame, so 60 of the 62 reply bytes are echo and just
             // two are the device's answer.
             return Bytes({0xC0 | id, 0x00}) + TestImage();
         },
         62, 500,
         [](QlxProtocol& p, QByteArray&) {
             QByteArray image = TestImage();
             return p.WriteMemory(image);
         },
         [](const QByteArray&) { return QByteArray(); }},
    };
    return cases;
}

TEST(QlxCommands, EachCommandSendsItsFrameCollectsItsLengthAndTakesItsValue) {
    // Covers both ends of the ID range. ID 31 matters most: WriteId then starts with 0xE0 | 31 =
    // 0xFF, the same byte that stands for no ID, and must still be sent.
    for (const int id : {0, 1, 5, 12, 31}) {
        for (const CommandCase& c : Commands()) {
            SCOPED_TRACE(testing::Message() << c.name << " ID " << id);
            Fixture f;
            // Entry 0 of the list means no number, so ID n sits at entry n + 1.
            f.selection.idIndex = id + 1;
            const QByteArray frame = c.frame(id);
            // The peer adds the echo by itself, so the device owes the rest: 62 - 60 = 2 bytes for
            // WriteMemory, 62 - 2 = 60 for ReadMemory.
            f.answerLength = c.expected - static_cast<int>(frame.size());

            QByteArray out;
            ASSERT_TRUE(c.run(f.protocol, out));
            ASSERT_EQ(f.link.sent.size(), 1u);
            EXPECT_EQ(f.link.sent[0].toHex(' '), frame.toHex(' '));
            EXPECT_EQ(f.link.purges, 1);
            EXPECT_EQ(out, c.handedBack(frame + Answer(f.answerLength)));
            EXPECT_EQ(f.pauses, c.pause ? std::vector<int>{c.pause} : std::vector<int>{});
            EXPECT_EQ(f.status.shown, (QStringList{"com", ""}));
        }
    }
}

TEST(QlxCommands, ShortLongAndMissingReplies) {
    struct Row {
        const char* name;
        int answerDelta; // bytes more (or fewer) than the command's answer; -99 for no reply
        bool ok;
    };
    // A long reply succeeds because the exchange takes the expected count and leaves the surplus
    // unread.
    for (const Row row :
         {Row{"short", -1, false}, Row{"long", +1, true}, Row{"missing", -99, false}}) {
        for (const CommandCase& c : Commands()) {
            SCOPED_TRACE(testing::Message() << row.name << " reply to " << c.name);
            Fixture f;
            f.selection.idIndex = 6;
            const int answer = c.expected - static_cast<int>(c.frame(5).size());
            f.answerLength = row.answerDelta == -99 ? -1 : answer + row.answerDelta;

            QByteArray out;
            EXPECT_EQ(c.run(f.protocol, out), row.ok);
            EXPECT_EQ(f.status.shown, (QStringList{"com", ""}));
            // A failed write skips its pause, and the caption is restored whether or not the
            // command succeeded.
            EXPECT_EQ(f.pauses.size(), row.ok && c.pause ? 1u : 0u);
        }
    }
}

TEST(QlxCommands, FailedReadMemoryGivesAnEmptyImageAndLeavesPositionUnchanged) {
    Fixture f;
    f.selection.idIndex = 6;
    f.answerLength = 59; // 61 bytes in all
    QByteArray image = TestImage();
    EXPECT_FALSE(f.protocol.ReadMemory(image));
    // The image went in filled, so an empty one shows that old data cannot pass for a fresh read.
    EXPECT_TRUE(image.isEmpty());

    std::int32_t position = 1234;
    // Three echoed bytes and two more make 5 of the 6 expected.
    f.answerLength = 2;
    EXPECT_FALSE(f.protocol.SendPosition(position));
    EXPECT_EQ(position, 1234);
}

TEST(QlxCommands, ALongAnswerIsThrownAwayByTheNextExchange) {
    Fixture f;
    f.selection.idIndex = 2;
    f.answerLength = 3; // one more than a stretch write answers
    EXPECT_TRUE(f.protocol.WriteStretch(60));
    // Six bytes arrived, three of echo and three of answer, and five were collected.
    EXPECT_EQ(f.link.pending.size(), 1);
    f.answerLength = 3;
    std::int32_t stretch = 0;
    EXPECT_TRUE(f.protocol.ReadStretch(stretch));
    // With the leftover still in front, every byte would move back one place and byte 4 would be
    // 0x11.
    EXPECT_EQ(stretch, 0x12); // from this reply, not the leftover byte
}

TEST(QlxCommands, ClosedPortFailsEveryCommand) {
    Fixture f;
    f.link.open = false;
    // Enough for the longest reply, so the failures come from the closed port and not from a short
    // answer.
    f.answerLength = 60;
    for (const CommandCase& c : Commands()) {
        QByteArray out;
        EXPECT_FALSE(c.run(f.protocol, out)) << c.name;
    }
    EXPECT_TRUE(f.pauses.empty());
}

TEST(QlxCommands, WhatNumberSendsNoFrameThatCarriesAnId) {
    Fixture f;
    f.selection.idIndex = 0;
    // With no ID chosen, the command byte is 0xFF for every code. That byte alone cannot serve as
    // the guard, since WriteId to ID 31 begins with it too.
    for (const std::uint8_t code : {qlx::kPosition, qlx::kRead, qlx::kWrite, qlx::kId})
        EXPECT_EQ(f.protocol.CommandByte(code), 0xFF);
    f.answerLength = 60;
    for (const CommandCase& c : Commands()) {
        QByteArray out;
        const bool ok = c.run(f.protocol, out);
        // ReadId is the one command that needs no ID, so it must keep working here; otherwise an
        // unknown device could not be found.
        EXPECT_EQ(ok, std::string(c.name) == "ReadId") << c.name;
    }
    ASSERT_EQ(f.link.sent.size(), 1u);
    EXPECT_EQ(f.link.sent[0], Bytes({0xE0, 0, 0, 0}));
}

TEST(QlxCommands, CommandByteTakesTheLowFiveBitsFromTheIdList) {
    Fixture f;
    // Starts at 1 to skip the entry without a number; entry 32 is ID 31 and gives 0xA0 + 31 =
    // 0xBF.
    for (int index = 1; index <= 32; ++index) {
        f.selection.idIndex = index;
        EXPECT_EQ(f.protocol.CommandByte(qlx::kRead), 0xA0 + index - 1);
    }
}

TEST(QlxExchange, TheCaptionShowsComWhileTheReplyIsAwaited) {
    Fixture f;
    f.answerLength = 3;
    QStringList duringRead;
    // Copies the captions as they stand in the middle of the read, before the closing empty one is
    // added.
    f.link.duringRead = [&] { duringRead = f.status.shown; };
    std::int32_t stretch = 0;
    EXPECT_TRUE(f.protocol.ReadStretch(stretch));
    EXPECT_EQ(duringRead, QStringList{"com"});
    EXPECT_EQ(f.link.purges, 1);
}

TEST(QlxExchange, ASecondExchangeDuringTheWaitIsRefusedNotInterleaved) {
    Fixture f;
    f.selection.idIndex = 6;
    f.answerLength = 60;
    // Starts as true so that the test also fails if the hook never runs.
    bool inner = true;
    std::int32_t stretch = -1;
    f.link.duringRead = [&] { inner = f.protocol.ReadStretch(stretch); };

    QByteArray image;
    EXPECT_TRUE(f.protocol.ReadMemory(image));
    EXPECT_FALSE(inner);
    EXPECT_EQ(stretch, -1);
    EXPECT_EQ(f.link.sent.size(), 1u);
    // The refused call must turn back before it purges, or it would throw away the reply the outer
    // read is waiting for. It must not touch the caption either.
    EXPECT_EQ(f.link.purges, 1);
    EXPECT_EQ(f.status.shown, (QStringList{"com", ""}));
    EXPECT_FALSE(f.protocol.Busy());
}

TEST(QlxExchange, NoExchangeDuringThePauseAfterAWrite) {
    Fixture f;
    f.selection.idIndex = 4;
    // Two bytes complete the reply to both writes, so the inner one would succeed if it were let
    // through.
    f.answerLength = 2;
    bool inner = true;
    // The pause comes after the reply but before WriteMemory returns, and the protocol has to
    // count as busy until it is over.
    f.protocol.SetPause([&](int) { inner = f.protocol.WriteSpeed(10); });
    QByteArray image = TestImage();
    EXPECT_TRUE(f.protocol.WriteMemory(image));
    EXPECT_FALSE(inner);
    EXPECT_EQ(f.link.sent.size(), 1u);
    EXPECT_FALSE(f.protocol.Busy());
}

// A link whose read fails the way a serial error does.
class ThrowingLink : public MemoryLink {
public:
    std::int32_t Read(char*, std::int32_t) override { throw std::runtime_error("line failed"); }
};

TEST(QlxExchange, ALinkErrorTravelsUpAndLeavesTheCaptionAndFlagClear) {
    ThrowingLink link;
    RecordingStatus status;
    FixedSelection selection;
    QlxProtocol protocol(link, status, selection);
    QByteArray reply;
    // ReadId is used because it sends its frame whatever ID is selected, so the read, and with it
    // the error, is reached.
    EXPECT_THROW(protocol.ReadId(reply), std::runtime_error);
    EXPECT_EQ(status.shown, (QStringList{"com", ""}));
    // A busy flag left set by the exception would make the protocol refuse every later exchange.
    EXPECT_FALSE(protocol.Busy());
}

TEST(QlxExchange, ExpectedLengthOutsideTheBufferIsRefused) {
    Fixture f;
    // More than any length asked for below, so an empty result means refusal and not a shortage of
    // bytes.
    f.answerLength = 300;
    // The nearest values outside the accepted range of 1 to 256.
    for (const int expected : {0, 257}) {
        QByteArray frame = Bytes({0xA0, 0x00});
        // The same array carries the frame in and the reply out, and a refusal empties it.
        f.protocol.Transact(frame, expected);
        EXPECT_TRUE(frame.isEmpty());
    }
    QByteArray frame = Bytes({0xA0, 0x00});
    f.protocol.Transact(frame, 256);
    EXPECT_EQ(frame.size(), 256);
}

} // namespace
