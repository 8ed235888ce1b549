// The command exchange over an in-memory line: exact frames, reply lengths, the values taken
// from replies, the pauses, why a reply failed, IDs out of range and one exchange at a time.
#include "tests/support/MemoryLink.h"
#include "varnello/protocol/QlxProtocol.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace varnello;

namespace {

// A 58-byte memory image whose bytes all stay below 0x10: 0, 7, 14, 5, 12 and so on, repeating
// after 16. Answer bytes start at 0x10, so image bytes and the bytes of a short answer cannot be
// mistaken for each other.
std::string TestImage() {
    std::string image;
    for (int i = 0; i < 58; ++i)
        image.push_back(static_cast<char>((i * 7) % 16));
    return image;
}

// The answer a device gives: `length` bytes counting up from 0x10, so that every reply byte is
// told apart from the others. A longer answer is the memory read's: two such bytes, then nibbles,
// each told apart from its neighbours.
std::string Answer(int length) {
    std::string answer;
    for (int i = 0; i < length; ++i)
        answer.push_back(static_cast<char>(length <= 4 || i < 2 ? 0x10 + i : (i * 7 + 3) % 16));
    return answer;
}

// A protocol on an in-memory line whose peer returns each frame followed by a counting answer. The
// callbacks hold `this`, so a Fixture must stay where it was built.
struct Fixture {
    MemoryLink link;
    RecordingStatus status;
    // Built from the link and the status, so it has to be declared after both.
    QlxProtocol protocol{link, status};
    std::vector<int> pauses;
    // How many answer bytes the device adds to each frame's echo; -1 for none at all.
    int answerLength = 0;

    Fixture() {
        // Pauses are noted instead of slept: the 500 ms after a write costs the tests no time, and
        // its length can be checked.
        protocol.SetPause([this](int ms) { pauses.push_back(ms); });
        // The echo comes first because reply lengths include it: a two-byte ReadStretch frame with
        // answerLength 3 makes a five-byte reply.
        link.peer = [this](const std::string& frame, std::int32_t) {
            return answerLength < 0 ? std::string() : frame + Answer(answerLength);
        };
    }
};

// One command: run it, and what it must send, collect and give back.
struct CommandCase {
    const char* name;
    std::function<std::string(int id)> frame;
    // Length of the whole reply, echo included. For WriteMemory, 62 is the 60-byte frame plus 2
    // answer bytes.
    int expected;
    // Milliseconds the command must pause after a good reply; 0 when it must not pause.
    int pause;
    // Runs the command; `out` gets what it handed back (value or bytes) for comparison.
    std::function<ServoStatus(QlxProtocol&, int id, std::string& out)> run;
    // What the command hands back for the reply `reply`.
    std::function<std::string(const std::string& reply)> handedBack;
};

std::string Number(std::int32_t v) {
    return std::to_string(v);
}

const std::vector<CommandCase>& Commands() {
    static const std::vector<CommandCase> cases = {
        {"ReadId",
         [](int) {
             return Bytes({0xE0, 0, 0, 0});
         },
         5, 0, [](QlxProtocol& p, int, std::string& out) { return p.ReadId(out); },
         [](const std::string& r) { return r; }},
        {"WriteId",
         [](int id) {
             // The ID fills the low five bits of the first byte: ID 5 gives 0xE5 and ID 31 gives
             // 0xFF, so the three command bits above it stay as they are.
             return Bytes({0xE0 | id, 1, 1, 1});
         },
         5, 500, [](QlxProtocol& p, int id, std::string& out) { return p.WriteId(id, out); },
         [](const std::string& r) { return r; }},
        {"SendPosition",
         [](int id) {
             // The position travels as two seven-bit halves, high half first: 7500 = 0x3A * 128 +
             // 0x4C, that is 58 * 128 + 76.
             return Bytes({0x80 | id, 0x3A, 0x4C});
         },
         6, 0,
         [](QlxProtocol& p, int id, std::string& out) {
             // Goes in as the target and comes out as the position taken from the reply.
             std::int32_t v = 7500;
             const ServoStatus ok = p.SendPosition(id, v);
             out = Number(v);
             return ok;
         },
         [](const std::string& r) {
             // Three echo bytes and one answer byte come first. The next two are 0x11 and 0x12, so
             // the position is 17 * 128 + 18 = 2194. The casts keep bytes above 0x7F from counting
             // as negative.
             return Number(static_cast<std::uint8_t>(r[4]) * 128 + static_cast<std::uint8_t>(r[5]));
         }},
        {"ReadStretch",
         [](int id) {
             return Bytes({0xA0 | id, 0x01});
         },
         5, 0,
         [](QlxProtocol& p, int id, std::string& out) {
             // No reply byte can give -1, so a command that stored nothing would show up in the
             // comparison.
             std::int32_t v = -1;
             const ServoStatus ok = p.ReadStretch(id, v);
             out = Number(v);
             return ok;
         },
         [](const std::string& r) { return Number(static_cast<std::uint8_t>(r[4])); }},
        {"WriteStretch",
         [](int id) {
             return Bytes({0xC0 | id, 0x01, 60});
         },
         5, 0, [](QlxProtocol& p, int id, std::string&) { return p.WriteStretch(id, 60); },
         [](const std::string&) { return std::string(); }},
        {"ReadSpeed",
         [](int id) {
             return Bytes({0xA0 | id, 0x02});
         },
         5, 0,
         [](QlxProtocol& p, int id, std::string& out) {
             std::int32_t v = -1;
             const ServoStatus ok = p.ReadSpeed(id, v);
             out = Number(v);
             return ok;
         },
         [](const std::string& r) { return Number(static_cast<std::uint8_t>(r[4])); }},
        {"WriteSpeed",
         [](int id) {
             return Bytes({0xC0 | id, 0x02, 127});
         },
         5, 0, [](QlxProtocol& p, int id, std::string&) { return p.WriteSpeed(id, 127); },
         [](const std::string&) { return std::string(); }},
        {"ReadMemory",
         [](int id) {
             // The 62 bytes are 2 of echo, 2 of answer ahead of the image, and the 58 image bytes
             // that handedBack cuts out.
             return Bytes({0xA0 | id, 0x00});
         },
         62, 0, [](QlxProtocol& p, int id, std::string& out) { return p.ReadMemory(id, out); },
         [](const std::string& r) { return r.substr(4, 58); }},
        {"WriteMemory",
         [](int id) {
             return Bytes({0xC0 | id, 0x00}) + TestImage();
         },
         62, 500,
         [](QlxProtocol& p, int id, std::string&) {
             std::string image = TestImage();
             return p.WriteMemory(id, image);
         },
         [](const std::string&) { return std::string(); }},
    };
    return cases;
}

using Shown = std::vector<std::string>;

TEST(QlxCommands, EachCommandSendsItsFrameCollectsItsLengthAndTakesItsValue) {
    for (const int id : {0, 1, 5, 12, 31}) {
        for (const CommandCase& c : Commands()) {
            SCOPED_TRACE(testing::Message() << c.name << " ID " << id);
            Fixture f;
            const std::string frame = c.frame(id);
            // The expected length includes the echo, so the device only adds the rest: 1 byte for
            // ReadId, 3 for ReadStretch, 60 for ReadMemory.
            f.answerLength = c.expected - static_cast<int>(frame.size());

            std::string out;
            ASSERT_EQ(c.run(f.protocol, id, out), ServoStatus::Ok);
            // Stops here when nothing was sent, since sent[0] is read next.
            ASSERT_EQ(f.link.sent.size(), 1u);
            EXPECT_EQ(Hex(f.link.sent[0]), Hex(frame));
            EXPECT_EQ(f.link.purges, 1);
            EXPECT_EQ(out, c.handedBack(frame + Answer(f.answerLength)));
            EXPECT_EQ(f.pauses, c.pause ? std::vector<int>{c.pause} : std::vector<int>{});
            // The caption is set once for the exchange and cleared once at its end.
            EXPECT_EQ(f.status.shown, (Shown{"com", ""}));
        }
    }
}

TEST(QlxCommands, ShortLongAndMissingRepliesSayWhy) {
    struct Row {
        const char* name;
        int answerDelta; // bytes more (or fewer) than the command's answer
        bool echo;       // false: not even the echo comes back
        ServoStatus status;
    };
    // A delta of -99 is a marker for no answer bytes, not a real difference. A long reply counts
    // as Ok because the command takes just the bytes it expects.
    for (const Row row :
         {Row{"short", -1, true, ServoStatus::ShortReply}, Row{"long", +1, true, ServoStatus::Ok},
          Row{"echo only", -99, true, ServoStatus::NoReply},
          Row{"silent line", -99, false, ServoStatus::NoReply}}) {
        for (const CommandCase& c : Commands()) {
            SCOPED_TRACE(testing::Message() << row.name << " reply to " << c.name);
            Fixture f;
            const int answer = c.expected - static_cast<int>(c.frame(5).size());
            // Silence becomes -1 and the marker becomes 0. Otherwise the delta shifts the right
            // length: for ReadStretch, a short reply has 2 answer bytes and a long one 4.
            f.answerLength = !row.echo ? -1 : row.answerDelta == -99 ? 0 : answer + row.answerDelta;
            // A one-byte answer cut short is the echo alone.
            const ServoStatus expected = row.status == ServoStatus::ShortReply && answer == 1
                                             ? ServoStatus::NoReply
                                             : row.status;
            std::string out;
            EXPECT_EQ(c.run(f.protocol, 5, out), expected);
            EXPECT_EQ(f.status.shown, (Shown{"com", ""}));
            // Only a command that succeeded pauses; after a failed write the caller gets the
            // status without the 500 ms.
            EXPECT_EQ(f.pauses.size(), row.status == ServoStatus::Ok && c.pause ? 1u : 0u);
        }
    }
}

TEST(QlxCommands, FailedReadMemoryGivesAnEmptyImageAndLeavesPositionUnchanged) {
    Fixture f;
    f.answerLength = 59; // 61 bytes in all
    // Filled beforehand, so an empty result shows that the failed read cleared it.
    std::string image = TestImage();
    EXPECT_EQ(f.protocol.ReadMemory(5, image), ServoStatus::ShortReply);
    EXPECT_TRUE(image.empty());

    std::int32_t position = 1234;
    // Echo and answer make 5 of the 6 bytes SendPosition needs.
    f.answerLength = 2;
    EXPECT_EQ(f.protocol.SendPosition(5, position), ServoStatus::ShortReply);
    EXPECT_EQ(position, 1234);
}

TEST(QlxCommands, ALongAnswerIsThrownAwayByTheNextExchange) {
    Fixture f;
    f.answerLength = 3; // one more than a stretch write answers
    EXPECT_EQ(f.protocol.WriteStretch(1, 60), ServoStatus::Ok);
    // The reply has 3 echo and 3 answer bytes; the command takes 5 and leaves the last one, 0x12,
    // on the line.
    EXPECT_EQ(f.link.pending.size(), 1u);
    f.answerLength = 3;
    std::int32_t stretch = 0;
    EXPECT_EQ(f.protocol.ReadStretch(1, stretch), ServoStatus::Ok);
    // Had the leftover counted as the start of this reply, every byte would sit one place later
    // and the value would be 0x11.
    EXPECT_EQ(stretch, 0x12); // from this reply, not the leftover byte
}

// A reply that comes after its exchange timed out lands behind the next exchange's purge, ahead
// of that exchange's echo. Taken as the next reply it would make a servo that is not there
// answer (a scan would list it).
TEST(QlxExchange, ALateReplyToATimedOutExchangeIsNotTakenForTheNextOne) {
    // A complete 62-byte reply to the memory read of ID 3, which the second exchange, a stretch
    // read of ID 4, must not accept. The late stretch row is closer still: its length is right and
    // only the ID in its echo differs.
    const std::string lateMemory = Bytes({0xA3, 0x00}) + Answer(2) + TestImage();
    const struct {
        const char* name;
        std::string late;   // what arrives ahead of the second frame's echo
        int answerLength;   // of the second exchange's own answer; -1 for none
        ServoStatus status; // of the second exchange
        std::int32_t value;
    } rows[] = {
        {"late memory reply, servo there", lateMemory, 3, ServoStatus::Ok, 0x12},
        {"late memory reply, no servo", lateMemory, -1, ServoStatus::NoReply, 0},
        {"late stretch reply, no servo", Bytes({0xA3, 0x01}) + Answer(3), -1, ServoStatus::NoReply,
         0},
        {"last byte of a late reply", Answer(1), 3, ServoStatus::Ok, 0x12},
        {"nothing late", "", 3, ServoStatus::Ok, 0x12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        int frames = 0;
        // The return type is spelled out because `{}` gives the compiler nothing to deduce it
        // from.
        f.link.peer = [&](const std::string& frame, std::int32_t) -> std::string {
            if (frames++ == 0)
                return {}; // the memory read times out
            // The late bytes are handed over only once the second frame has been sent, so a purge
            // made before sending cannot remove them.
            return row.late + frame + (row.answerLength < 0 ? "" : Answer(row.answerLength));
        };
        std::string image;
        EXPECT_EQ(f.protocol.ReadMemory(3, image), ServoStatus::NoReply);
        std::int32_t value = 0;
        EXPECT_EQ(f.protocol.ReadStretch(4, value), row.status);
        EXPECT_EQ(value, row.value);
    }
}

// A reply of the right length is no proof: its echo must be the frame, and the bytes that carry
// the value must be ones the command can carry. Otherwise it is BadReply, and no value is taken.
TEST(QlxExchange, ARightLengthReplyWithAWrongEchoOrAnImpossibleValueIsBad) {
    struct Row {
        const char* command;
        int at;    // the reply byte that is changed
        int value; // what it becomes
        bool bad;  // whether the reply is refused
    };
    const Row rows[] = {
        // A changed echo, for each kind of frame.
        {"ReadId", 0, 0xE1, true},
        {"ReadId", 3, 0x01, true},
        {"WriteId", 1, 0x00, true},
        {"SendPosition", 2, 0x4D, true},
        {"ReadStretch", 1, 0x02, true},
        {"WriteStretch", 2, 0x3D, true},
        {"ReadMemory", 0, 0xA6, true},
        {"WriteMemory", 30, 0x0F, true},
        // The position's halves and the live value carry seven bits; the image holds nibbles.
        {"SendPosition", 4, 0xFE, true},
        {"SendPosition", 5, 0x80, true},
        {"ReadStretch", 4, 0x80, true},
        {"ReadSpeed", 4, 0xC8, true},
        {"ReadMemory", 4, 0x10, true},
        {"ReadMemory", 61, 0x80, true},
        // Answer bytes that no command takes are not examined.
        {"SendPosition", 3, 0xFF, false},
        {"ReadStretch", 2, 0xFF, false},
        {"ReadMemory", 3, 0xFF, false},
        {"WriteMemory", 60, 0xFF, false},
        {"ReadId", 4, 0x1F, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.command << " byte " << row.at << " = " << row.value);
        const auto c =
            std::find_if(Commands().begin(), Commands().end(),
                         [&](const CommandCase& k) { return std::string(k.name) == row.command; });
        ASSERT_NE(c, Commands().end());
        Fixture f;
        const std::string frame = c->frame(5);
        std::string reply = frame + Answer(c->expected - static_cast<int>(frame.size()));
        reply[static_cast<std::size_t>(row.at)] = static_cast<char>(row.value);
        f.link.peer = [&](const std::string&, std::int32_t) { return reply; };
        std::string out = "untouched";
        EXPECT_EQ(c->run(f.protocol, 5, out), row.bad ? ServoStatus::BadReply : ServoStatus::Ok);
        if (row.bad) {
            EXPECT_NE(out, c->handedBack(reply)) << "a value was taken from a bad reply";
            EXPECT_TRUE(f.pauses.empty());
        }
        EXPECT_EQ(f.link.sent.size(), 1u); // the window's rule: one attempt
        EXPECT_EQ(f.status.shown, (Shown{"com", ""}));
    }
}

// A line on which each answer comes one exchange late: it arrives behind the next frame's echo,
// where only its content could tell it apart, and often cannot.
struct LateLine {
    std::string owed; // the answer to the last frame, not yet delivered
    std::function<std::string(const std::string& frame)> servo;
    std::string operator()(const std::string& frame, std::int32_t) {
        std::string back = frame + owed;
        owed = servo(frame);
        return back;
    }
};

TEST(QlxRecovery, ADoubtfulReadIsConfirmedSoALateAnswerNeverPassesAsTheNextReply) {
    // Servo 1 answers every stretch read with 50, one exchange late; there is no servo 2.
    for (const bool recovery : {false, true}) {
        SCOPED_TRACE(recovery ? "recovery on" : "recovery off");
        Fixture f;
        f.protocol.SetRecovery(recovery);
        LateLine line;
        line.servo = [](const std::string& frame) {
            return frame == Bytes({0xA1, 0x01}) ? Bytes({0xA1, 0x01, 50}) : std::string();
        };
        f.link.peer = std::ref(line);
        std::int32_t value = -1;
        EXPECT_EQ(f.protocol.ReadStretch(1, value), ServoStatus::NoReply);
        value = -1;
        const ServoStatus second = f.protocol.ReadStretch(2, value);
        if (recovery) {
            EXPECT_EQ(second, ServoStatus::NoReply);
            EXPECT_EQ(value, -1);
            EXPECT_EQ(f.link.sent.size(), 3u); // the doubtful read went out once more
        } else {
            // One attempt, as the window has it; the late answer's content is all there is.
            EXPECT_EQ(second, ServoStatus::Ok);
            EXPECT_EQ(value, 50);
        }
    }
}

TEST(QlxRecovery, AnAnsweredReadAfterAFailureIsTakenFromTheSecondAttempt) {
    Fixture f;
    f.protocol.SetRecovery(true);
    int frames = 0;
    f.link.peer = [&](const std::string& frame, std::int32_t) -> std::string {
        ++frames;
        if (frames == 1)
            return frame; // the first read: the echo alone
        return frame + Bytes({0x00, 0x3A, 0x4C + frames});
    };
    std::int32_t position = 0;
    EXPECT_EQ(f.protocol.SendPosition(1, position), ServoStatus::NoReply);
    position = 0;
    EXPECT_EQ(f.protocol.SendPosition(1, position), ServoStatus::Ok);
    EXPECT_EQ(position, 0x3A * 128 + 0x4C + 3);
    // Once a reply has come whole, the next read goes out once.
    position = 0;
    EXPECT_EQ(f.protocol.SendPosition(1, position), ServoStatus::Ok);
    EXPECT_EQ(frames, 4);
}

TEST(QlxRecovery, AShortOrBadReadIsTriedOnceMoreAndAWriteNever) {
    struct Row {
        const char* name;
        std::function<ServoStatus(QlxProtocol&)> run;
        std::string firstAnswer; // then the right one
        ServoStatus status;
        std::size_t frames;
    };
    const Row rows[] = {
        {"short memory read",
         [](QlxProtocol& p) {
             std::string image;
             return p.ReadMemory(1, image);
         },
         Answer(59), ServoStatus::Ok, 2},
        {"garbled position",
         [](QlxProtocol& p) {
             std::int32_t v = 0;
             return p.SendPosition(1, v);
         },
         Bytes({0x00, 0xBA, 0x4C}), ServoStatus::Ok, 2},
        {"garbled stretch write", [](QlxProtocol& p) { return p.WriteStretch(1, 60); },
         Bytes({0xC1}), ServoStatus::ShortReply, 1},
        {"moved to a position",
         [](QlxProtocol& p) {
             std::int32_t v = 8000;
             return p.SendPosition(1, v);
         },
         Bytes({0x00, 0x3A}), ServoStatus::ShortReply, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.protocol.SetRecovery(true);
        int frames = 0;
        f.link.peer = [&](const std::string& frame, std::int32_t) {
            const int expected = frame.size() == 2 && frame[1] == 0 ? 62
                                 : frame.size() == 60               ? 62
                                 : (frame[0] & 0xE0) == 0x80        ? 6
                                                                    : 5;
            return frame + (frames++ == 0 ? row.firstAnswer
                                          : Answer(expected - static_cast<int>(frame.size())));
        };
        EXPECT_EQ(row.run(f.protocol), row.status);
        EXPECT_EQ(f.link.sent.size(), row.frames);
    }
}

TEST(QlxRecovery, AWriteAfterAFailureWaitsForTheLineToFallQuiet) {
    Fixture f;
    f.protocol.SetRecovery(true);
    f.answerLength = -1;
    std::int32_t stretch = 0;
    EXPECT_EQ(f.protocol.ReadStretch(1, stretch), ServoStatus::NoReply);
    // A late answer lands before the write goes out: the write must not go out until it is in.
    int readsBeforeSend = 0;
    bool sentWrite = false;
    f.link.peer = [&](const std::string& frame, std::int32_t) {
        sentWrite = true;
        return frame + Answer(2);
    };
    f.link.pending = Bytes({0xA1, 0x01, 50});
    f.link.duringRead = [&] { readsBeforeSend += sentWrite ? 0 : 1; };
    EXPECT_EQ(f.protocol.WriteStretch(1, 60), ServoStatus::Ok);
    EXPECT_EQ(readsBeforeSend, 1);
    EXPECT_EQ(f.link.purges, 2);
    EXPECT_EQ(f.link.sent.size(), 2u);
}

// A caller about to lengthen the time-out (a scan, ending) lets the line fall quiet first, so
// that the next read goes out once instead of being confirmed after a long quiet.
TEST(QlxRecovery, SettlingAfterAFailureDropsTheLateAnswerAndClearsTheDoubt) {
    Fixture f;
    f.protocol.SetRecovery(true);
    f.answerLength = -1;
    std::int32_t stretch = 0;
    EXPECT_EQ(f.protocol.ReadStretch(1, stretch), ServoStatus::NoReply);
    f.link.pending = Bytes({0xA1, 0x01, 50}); // the late answer, in by now
    f.protocol.SettleIfDoubtful();
    EXPECT_TRUE(f.link.pending.empty());
    f.answerLength = 3;
    EXPECT_EQ(f.protocol.ReadStretch(1, stretch), ServoStatus::Ok);
    EXPECT_EQ(f.link.sent.size(), 2u);
    // With nothing in doubt, settling reads nothing.
    f.link.pending = Bytes({0x01});
    f.protocol.SettleIfDoubtful();
    EXPECT_EQ(f.link.pending, Bytes({0x01}));
}

TEST(QlxCommands, AClosedPortAndAHungUpLineAreToldApart) {
    for (const bool hungUp : {false, true}) {
        Fixture f;
        // A hung-up line still counts as open; in the other round the port is closed and not hung
        // up.
        f.link.open = hungUp;
        f.link.hungUp = hungUp;
        // Enough for the longest reply, so the status cannot stem from too few bytes.
        f.answerLength = 60;
        for (const CommandCase& c : Commands()) {
            std::string out;
            EXPECT_EQ(c.run(f.protocol, 1, out),
                      hungUp ? ServoStatus::PortHungUp : ServoStatus::PortClosed)
                << c.name;
        }
        EXPECT_TRUE(f.pauses.empty());
    }
}

TEST(QlxCommands, AnIdOutsideZeroToThirtyOneSendsNothing) {
    Fixture f;
    f.answerLength = 60;
    // ID 32 does not fit in five bits: ORed into the position command 0x80 it would give 0xA0,
    // which starts a read for ID 0.
    for (const int id : {-1, 32, 255}) {
        for (const CommandCase& c : Commands()) {
            std::string out;
            const ServoStatus status = c.run(f.protocol, id, out);
            // The ID read carries no ID.
            EXPECT_EQ(status,
                      std::string(c.name) == "ReadId" ? ServoStatus::Ok : ServoStatus::OutOfRange)
                << c.name << " ID " << id;
        }
    }
    // One ID read for each of the three IDs, and nothing from the refused commands.
    ASSERT_EQ(f.link.sent.size(), 3u);
    for (const std::string& frame : f.link.sent)
        EXPECT_EQ(frame, Bytes({0xE0, 0, 0, 0}));
}

TEST(QlxCommands, AValueTheCommandCannotCarryIsNotSent) {
    Fixture f;
    f.answerLength = 3;
    for (const std::int32_t position : {-1, 16384}) {
        std::int32_t value = position;
        EXPECT_EQ(f.protocol.SendPosition(1, value), ServoStatus::OutOfRange);
        EXPECT_EQ(value, position);
    }
    // The largest position two seven-bit bytes can hold: 127 * 128 + 127 = 16383.
    std::int32_t top = 16383;
    EXPECT_EQ(f.protocol.SendPosition(1, top), ServoStatus::Ok);
    ASSERT_EQ(f.link.sent.size(), 1u);
    EXPECT_EQ(Hex(f.link.sent[0]), "81 7f 7f");
    // Live values are one data byte of seven bits.
    for (const std::int32_t value : {-1, 128, 255})
        EXPECT_EQ(f.protocol.WriteStretch(1, value), ServoStatus::OutOfRange) << value;
    EXPECT_EQ(f.protocol.WriteSpeed(1, 127), ServoStatus::Ok);
    // The position and the speed write; the refused stretch values added no frame.
    EXPECT_EQ(f.link.sent.size(), 2u);
}

TEST(QlxCommands, TheIdOfAnIdReplyIsItsLowFiveBits) {
    // The fifth byte, right after the four-byte echo, holds the ID: 0xEC & 0x1F = 12. The upper
    // three bits are ignored, and a reply that ends with the echo gives -1.
    EXPECT_EQ(IdFromReply(Bytes({0xE0, 0, 0, 0, 0xEC})), 12);
    EXPECT_EQ(IdFromReply(Bytes({0xE0, 0, 0, 0, 0x1F})), 31);
    EXPECT_EQ(IdFromReply(Bytes({0xE0, 0, 0, 0})), -1);
}

TEST(QlxExchange, TheCaptionShowsComWhileTheReplyIsAwaited) {
    Fixture f;
    f.answerLength = 3;
    Shown duringRead;
    // Copies the captions at the moment of the read; the closing empty one must not be there yet.
    f.link.duringRead = [&] { duringRead = f.status.shown; };
    std::int32_t stretch = 0;
    EXPECT_EQ(f.protocol.ReadStretch(0, stretch), ServoStatus::Ok);
    EXPECT_EQ(duringRead, Shown{"com"});
    EXPECT_EQ(f.link.purges, 1);
}

TEST(QlxExchange, ASecondExchangeDuringTheWaitIsRefusedNotInterleaved) {
    Fixture f;
    f.answerLength = 60;
    ServoStatus inner = ServoStatus::Ok;
    std::int32_t stretch = -1;
    // Calls back into the protocol from inside its own read, as an event handler running during
    // the wait could.
    f.link.duringRead = [&] { inner = f.protocol.ReadStretch(5, stretch); };

    std::string image;
    EXPECT_EQ(f.protocol.ReadMemory(5, image), ServoStatus::Ok);
    EXPECT_EQ(inner, ServoStatus::Busy);
    EXPECT_EQ(stretch, -1);
    EXPECT_EQ(f.link.sent.size(), 1u);
    EXPECT_EQ(f.link.purges, 1);
    // The refused call leaves the caption alone; otherwise a second pair would appear here, or the
    // text would vanish while the outer exchange still waits.
    EXPECT_EQ(f.status.shown, (Shown{"com", ""}));
    EXPECT_FALSE(f.protocol.Busy());
}

TEST(QlxExchange, NoExchangeDuringThePauseAfterAWrite) {
    Fixture f;
    f.answerLength = 2;
    ServoStatus inner = ServoStatus::Ok;
    // Replaces the fixture's recorder with a pause that tries another command. The protocol has to
    // count as busy until the pause is over, not just until the reply is in.
    f.protocol.SetPause([&](int) { inner = f.protocol.WriteSpeed(3, 10); });
    std::string image = TestImage();
    EXPECT_EQ(f.protocol.WriteMemory(3, image), ServoStatus::Ok);
    EXPECT_EQ(inner, ServoStatus::Busy);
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
    QlxProtocol protocol(link, status);
    std::string reply;
    EXPECT_THROW(protocol.ReadId(reply), std::runtime_error);
    // Both must be reset while the exception passes through; a busy flag left set would make the
    // protocol refuse the exchanges that follow.
    EXPECT_EQ(status.shown, (Shown{"com", ""}));
    EXPECT_FALSE(protocol.Busy());
}

TEST(QlxExchange, ExpectedLengthOutsideTheBufferIsRefused) {
    Fixture f;
    f.answerLength = 300;
    // The values just outside the accepted range; 256, tried below, is still allowed.
    for (const int expected : {0, 257}) {
        std::string frame = Bytes({0xA0, 0x00});
        // The string carries the frame in and the reply out, so a refusal is seen as an emptied
        // string.
        f.protocol.Transact(frame, expected);
        EXPECT_TRUE(frame.empty());
    }
    std::string frame = Bytes({0xA0, 0x00});
    f.protocol.Transact(frame, 256);
    EXPECT_EQ(frame.size(), 256u);
}

} // namespace
