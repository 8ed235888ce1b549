// The simulated servo with a clock of the test's own: the answer to every command, which frames
// it answers and at which rate, framing, ID and memory writes that take effect, motion at a
// finite speed, and each fault.
#include "varnello/simulated/SimulatedServo.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace varnello;

using namespace std::chrono_literals;
using Clock = SimulatedServo::Clock;

namespace {

// Hands a SimulatedServo bytes together with a line rate and a point in time, and checks what
// comes back: the echo of those bytes and then the answer. Bytes builds a frame, Exchange sends it
// and strips the echo, and the tests compare the rest as hex or look at the device's state.
// Commands is the shared table of frames and expected answers, used for plain replies, foreign
// IDs, wrong rates and faults. Time moves through the time points passed in, so the steps of a
// test build on the state and time left by the steps before them.
constexpr std::int32_t kSlow = 115200;
constexpr std::int32_t kMid = 625000;
constexpr std::int32_t kFast = 1250000;
// Times in the tests are offsets from this fixed point, so a move lasting seconds is checked
// without waiting for it.
const Clock::time_point kStart = Clock::time_point(1h);

// Takes ints so that values above 127, such as 0xE0, can be listed without a narrowing error; the
// cast then keeps the low eight bits.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

// Bytes as lower-case hex, blank-separated, so that a failure shows them readably.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, 0xE5 would be negative and the shift would index outside the digit
        // table. As unsigned it gives 14 and 5, hence "e5".
        const auto b = static_cast<unsigned char>(c);
        if (!hex.empty())
            hex.push_back(' ');
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0x0F]);
    }
    return hex;
}

// The bytes from `from` on; none when there are not that many.
std::string Tail(const std::string& bytes, std::size_t from) {
    // substr throws when `from` lies past the end, so a line shorter than expected gives an empty
    // string and a failed comparison instead of an exception.
    return from < bytes.size() ? bytes.substr(from) : std::string();
}

// The image holds one nibble per byte, and its 58 bytes go over the line in that same form.
std::string ImageBytes(const SimulatedServo::Image& image) {
    return std::string(reinterpret_cast<const char*>(image.data()), SimulatedServo::kImageSize);
}

// Joins four nibbles, highest first: 2, 3, 2, 8 give 0x2328 = 9000. at() throws if the word would
// run past the end of the image.
int WordAt(const std::string& image, int p) {
    int value = 0;
    for (int i = 0; i < 4; ++i)
        value = value * 16 + image.at(p + i);
    return value;
}

// Sends `frame` and returns what came back after its echo; fails the test if the echo is not
// there.
std::string Exchange(SimulatedServo& servo, const std::string& frame, Clock::time_point now,
                     std::int32_t rate) {
    const std::string line = servo.Receive(frame, rate, now);
    // An ASSERT cannot stand in a function that returns a value, so a missing echo is recorded as
    // a failure and the test goes on.
    EXPECT_EQ(Hex(line.substr(0, frame.size())), Hex(frame)) << "no echo";
    return Tail(line, frame.size());
}

// Sends at the rate the device has before the frame arrives. A memory write that changes the rate
// is therefore still sent at the old one, and the next call follows the device to the new one.
std::string Exchange(SimulatedServo& servo, const std::string& frame,
                     Clock::time_point now = kStart) {
    return Exchange(servo, frame, now, servo.Rate());
}

// The top three bits of the first byte are the command and the low five the ID, so `id` must be 0
// to 31. For ID 4 the frame is C4 00 and 58 nibbles, 60 bytes in all.
std::string MemoryWriteFrame(int id, const SimulatedServo::Image& image) {
    return Bytes({0xC0 | id, 0x00}) + ImageBytes(image);
}

// The nine commands to `id`, as the PC sends them, with the answer each must get from a fresh
// device whose memory is `image`, and the total reply length (echo and answer) the PC collects.
struct CommandCase {
    const char* name;
    std::string frame;
    std::string answer;
    std::size_t replyLength;
};

// The writes carry the values a fresh device already has, so they leave its settings as they were.
// The position 0x3A, 0x4C is 58 × 128 + 76 = 7500, the start position, which is why the answer
// reports holding and not moving. For ID 0 the read and the write of the ID share the first byte
// 0xE0, and the three bytes after it, zeros or ones, tell them apart.
std::vector<CommandCase> Commands(int id, const SimulatedServo::Image& image) {
    const std::string nibbles = ImageBytes(image);
    return {
        {"ReadId", Bytes({0xE0, 0, 0, 0}), Bytes({0xE0 | id}), 5},
        {"WriteId", Bytes({0xE0 | id, 1, 1, 1}), Bytes({0xE0 | id}), 5},
        {"SendPosition", Bytes({0x80 | id, 0x3A, 0x4C}),
         Bytes({SimulatedServo::kLoadHolding, 0x3A, 0x4C}), 6},
        {"ReadStretch", Bytes({0xA0 | id, 0x01}), Bytes({0xA0 | id, 0x01, 60}), 5},
        {"WriteStretch", Bytes({0xC0 | id, 0x01, 60}), Bytes({0xC0 | id, 0x01}), 5},
        {"ReadSpeed", Bytes({0xA0 | id, 0x02}), Bytes({0xA0 | id, 0x02, 100}), 5},
        {"WriteSpeed", Bytes({0xC0 | id, 0x02, 100}), Bytes({0xC0 | id, 0x02}), 5},
        {"ReadMemory", Bytes({0xA0 | id, 0x00}), Bytes({0xA0 | id, 0x00}) + nibbles, 62},
        {"WriteMemory", MemoryWriteFrame(id, image), Bytes({0xC0 | id, 0x00}), 62},
    };
}

TEST(SimulatedServo, AnswersEveryCommandAsTheCommandTableSays) {
    // Both ends of the ID range and one value between.
    for (const int id : {0, 5, 31}) {
        // The cases copy the image's bytes into their own strings, so the temporary device is no
        // longer needed once the table is built.
        for (const CommandCase& c : Commands(id, SimulatedServo(id, kSlow, kStart).Memory())) {
            SCOPED_TRACE(std::string(c.name) + " ID " + std::to_string(id));
            // A new device for each case keeps the writes of one case out of the next and makes
            // the count of answered frames start at zero.
            SimulatedServo servo(id, kSlow, kStart);
            const std::string answer = Exchange(servo, c.frame);
            EXPECT_EQ(Hex(answer), Hex(c.answer));
            // Echo and answer together, for example 2 + 3 = 5 for ReadStretch and 2 + 60 = 62 for
            // ReadMemory.
            EXPECT_EQ(c.frame.size() + answer.size(), c.replyLength);
            EXPECT_EQ(servo.AnsweredFrames(), 1);
        }
    }
}

TEST(SimulatedServo, StartsWithAPlausibleImage) {
    for (const auto& [rate, code] : {std::pair{kSlow, 10}, {kMid, 1}, {kFast, 0}}) {
        SimulatedServo servo(3, rate, kStart);
        const std::string image = ImageBytes(servo.Memory());
        for (const char nibble : image)
            EXPECT_LE(static_cast<unsigned char>(nibble), 15);
        // Two nibbles make a byte, the high one first: 0 and 10 are code 10, which stands for
        // 115200.
        EXPECT_EQ(image.at(26) * 16 + image.at(27), code) << "rate code";
        EXPECT_EQ(image.at(32) * 16 + image.at(33), 18) << "version";
        EXPECT_EQ(image.at(14) * 16 + image.at(15), 0x6E) << "flags";
        EXPECT_EQ(WordAt(image, 16), 11500);
        EXPECT_EQ(WordAt(image, 20), 3500);
        EXPECT_EQ(image.at(54) * 16 + image.at(55), 220) << "offset";
        // The image stores twice the live stretch: 120 in memory for a live 60. The speed below is
        // stored as it is.
        EXPECT_EQ(image.at(36) * 16 + image.at(37), 2 * servo.LiveStretch());
        EXPECT_EQ(image.at(34) * 16 + image.at(35), servo.LiveSpeed());
        // Four guard words of four nibbles each must lie within 30000 to 45000 and must not all be
        // the same. The count below includes the first word itself, so 4 would mean that all are
        // equal.
        std::vector<int> guards;
        for (const int p : {38, 42, 46, 50}) {
            guards.push_back(WordAt(image, p));
            EXPECT_GE(guards.back(), 30000);
            EXPECT_LE(guards.back(), 45000);
        }
        EXPECT_NE(std::count(guards.begin(), guards.end(), guards.front()), 4);
        for (const int p : {0, 1, 2, 3, 4, 5, 24, 25, 56, 57})
            EXPECT_NE(image.at(p), 0) << "uninterpreted nibble " << p;
        EXPECT_FALSE(servo.IsSlave());
        EXPECT_EQ(servo.Position(kStart), SimulatedServo::kStartPosition);
        EXPECT_FALSE(servo.IsFree());
    }
}

TEST(SimulatedServo, AnswersOnlyFramesThatCarryItsId) {
    SimulatedServo servo(5, kSlow, kStart);
    for (const int other : {0, 4, 6, 31}) {
        for (const CommandCase& c : Commands(other, servo.Memory())) {
            // These two are answered whatever the device's ID: the read carries no ID, and the
            // write carries the new one instead of the present one.
            if (std::string(c.name) == "ReadId" || std::string(c.name) == "WriteId")
                continue;
            SCOPED_TRACE(std::string(c.name) + " to ID " + std::to_string(other));
            EXPECT_TRUE(Exchange(servo, c.frame).empty());
        }
    }
    // The device still has ID 5, and this is the first frame it counts as answered.
    EXPECT_EQ(Hex(Exchange(servo, Bytes({0xE0, 0, 0, 0}))), "e5");
    EXPECT_EQ(servo.AnsweredFrames(), 1);
}

TEST(SimulatedServo, AtAnotherRateTheLineOnlyEchoes) {
    SimulatedServo servo(2, kMid, kStart);
    std::vector<LineEvent> events;
    servo.SetEventSink([&](const LineEvent& e) { events.push_back(e); });
    // Two rates the device could have but is not set to, and 0, which is no rate at all.
    for (const std::int32_t rate : {kSlow, kFast, 0}) {
        for (const CommandCase& c : Commands(2, servo.Memory())) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate));
            EXPECT_TRUE(Exchange(servo, c.frame, kStart, rate).empty());
        }
    }
    EXPECT_EQ(servo.AnsweredFrames(), 0);
    // Without an event the loop below would check nothing and still pass.
    ASSERT_FALSE(events.empty());
    for (const LineEvent& e : events) {
        EXPECT_EQ(e.kind, LineEvent::Kind::Noise);
        // A noise event carries the rate the bytes were sent at, not the device's own.
        EXPECT_NE(e.rate, kMid);
    }
    EXPECT_EQ(Exchange(servo, Bytes({0xA2, 0x01})).size(), 3u) << "answers at its own rate";
}

TEST(SimulatedServo, EventsNameFramesAnswersAndNoise) {
    SimulatedServo servo(5, kSlow, kStart);
    std::vector<LineEvent> events;
    servo.SetEventSink([&](const LineEvent& e) { events.push_back(e); });
    // 0x07 has its top bit clear and no frame is open, so it is noise. The ID read that follows is
    // answered. The last frame is for ID 4: it is reported as a frame, but no answer event
    // follows.
    servo.Receive(Bytes({0x07, 0xE0, 0, 0, 0, 0xA4, 0x01}), kSlow, kStart);
    servo.Receive(Bytes({0xA5, 0x02}), kMid, kStart + 1ms);

    using K = LineEvent::Kind;
    const std::vector<std::tuple<K, std::int32_t, std::string>> expected = {
        {K::Noise, kSlow, Bytes({0x07})},      {K::Frame, kSlow, Bytes({0xE0, 0, 0, 0})},
        {K::Answer, kSlow, Bytes({0xE5})},     {K::Frame, kSlow, Bytes({0xA4, 0x01})},
        {K::Noise, kMid, Bytes({0xA5, 0x02})},
    };
    // Stops the test on a different count, since the loop would otherwise index past the end of
    // `expected`.
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, std::get<0>(expected[i]));
        EXPECT_EQ(events[i].rate, std::get<1>(expected[i]));
        EXPECT_EQ(Hex(events[i].bytes), Hex(std::get<2>(expected[i])));
    }
}

// Bytes arriving in pieces: each piece with the time since the start at which it arrives.
struct FramingCase {
    const char* name;
    std::vector<std::pair<std::chrono::milliseconds, std::string>> pieces;
    std::string answers; // everything the device answers, in order
};

TEST(SimulatedServo, FindsFramesInTheByteStream) {
    const std::string memoryAnswerHead = Bytes({0xA5, 0x00});
    // The frames are for ID 5. A pause of 99 ms between bytes keeps a frame open, while one of 100
    // ms drops it: the 0x02 arriving then is a stray byte, and only the whole frame at 101 ms is
    // answered. A byte with the top bit set starts a new frame even inside another, so the memory
    // write cut off after three nibbles gets no answer. In the last row the position 0 frees the
    // output, so its answer is load 0 and 7500.
    const FramingCase cases[] = {
        {"frame in pieces", {{0ms, Bytes({0xA5})}, {99ms, Bytes({0x02})}}, Bytes({0xA5, 2, 100})},
        {"frame cut by a gap",
         {{0ms, Bytes({0xA5})}, {100ms, Bytes({0x02})}, {101ms, Bytes({0xA5, 0x02})}},
         Bytes({0xA5, 2, 100})},
        {"frame cut by a command byte",
         {{0ms, Bytes({0xC5, 0x00, 1, 2, 3, 0xA5, 0x01})}},
         Bytes({0xA5, 1, 60})},
        {"stray bytes", {{0ms, Bytes({0x01, 0x7F, 0xA5, 0x02, 0x00})}}, Bytes({0xA5, 2, 100})},
        {"unknown sub-commands",
         {{0ms, Bytes({0xA5, 0x03, 0xC5, 0x07, 0x10, 0xA5, 0x01})}},
         Bytes({0xA5, 1, 60})},
        {"ID frames that are neither read nor write",
         {{0ms, Bytes({0xE5, 0, 0, 0, 0xE0, 1, 0, 1, 0xA5, 0x01})}},
         Bytes({0xA5, 1, 60})},
        {"two frames in one piece",
         {{0ms, Bytes({0xA5, 0x01, 0x85, 0, 0})}},
         Bytes({0xA5, 1, 60, 0, 0x3A, 0x4C})},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedServo servo(5, kSlow, kStart);
        // `sent` holds the current piece and `line` what came back. The echo check needs `line` to
        // be empty before each piece, so only the last piece of a case may complete an answer; an
        // earlier answer would stand in front of the next echo.
        std::string sent, line;
        for (const auto& [at, bytes] : c.pieces) {
            sent += bytes;
            line += servo.Receive(bytes, kSlow, kStart + at);
            // each piece's echo comes before the answers it completes
            EXPECT_TRUE(line.starts_with(sent));
            line.erase(0, sent.size());
            sent.clear();
        }
        EXPECT_EQ(Hex(line), Hex(c.answers));
    }
}

TEST(SimulatedServo, IdWriteGivesTheDeviceItsNewId) {
    SimulatedServo servo(1, kSlow, kStart);
    // The frame carries the new ID 7, not the old 1, and the answer already comes under the new
    // one.
    EXPECT_EQ(Hex(Exchange(servo, Bytes({0xE7, 1, 1, 1}))), "e7");
    EXPECT_EQ(servo.Id(), 7);
    EXPECT_TRUE(Exchange(servo, Bytes({0xA1, 0x01})).empty());
    EXPECT_EQ(Exchange(servo, Bytes({0xA7, 0x01})).size(), 3u);
    EXPECT_EQ(Hex(Exchange(servo, Bytes({0xE0, 0, 0, 0}))), "e7");
}

// Each test gets its own device with ID 4. Changed starts from that device's present memory, so a
// second call within a test builds on what the first write stored.
class MemoryWrite : public ::testing::Test {
protected:
    // The start image with every value the device acts on changed, and a nibble sent with more
    // than four bits.
    SimulatedServo::Image Changed(int rateCode) const {
        SimulatedServo::Image image = servo.Memory();
        image[0] = 0x1B;                                                    // stored as 0xB
        // Only the high nibble of the flags changes, from 6 to 0xE, which sets the bit 0x80.
        image[14] = 0xE;                                                    // flags 0xEE: slave on
        image[16] = 0x2, image[17] = 0x3, image[18] = 0x2, image[19] = 0x8; // forward 9000
        image[20] = 0x1, image[21] = 0x3, image[22] = 0x8, image[23] = 0x8; // reverse 5000
        image[26] = rateCode / 16, image[27] = rateCode % 16;
        image[34] = 0x3, image[35] = 0x2; // speed 50
        // 0x3C is 60, twice the live stretch, so the device must come out at 30.
        image[36] = 0x3, image[37] = 0xC; // stretch 30
        return image;
    }

    SimulatedServo servo{4, kSlow, kStart};
};

TEST_F(MemoryWrite, TakesEffectAndMovesToTheNewRateAfterItsAnswer) {
    const SimulatedServo::Image image = Changed(1);
    // A read sent at the old rate straight behind the write is still the old rate's: noise.
    const std::string frames = MemoryWriteFrame(4, image) + Bytes({0xA4, 0x01});
    // Both frames arrive in one call at the old rate. The write takes effect as soon as it is
    // complete, so the read behind it is already at the wrong rate and only the write's answer
    // follows the echo.
    const std::string line = servo.Receive(frames, kSlow, kStart);
    EXPECT_EQ(Hex(Tail(line, frames.size())), "c4 00");

    EXPECT_EQ(servo.Rate(), kMid);
    EXPECT_TRUE(servo.IsSlave());
    EXPECT_EQ(servo.LiveStretch(), 30);
    EXPECT_EQ(servo.LiveSpeed(), 50);
    EXPECT_EQ(servo.Memory()[0], 0xB);
    // Nibble 0 is left out because it was sent as 0x1B and cut to four bits.
    EXPECT_TRUE(std::equal(image.begin() + 1, image.end(), servo.Memory().begin() + 1));

    EXPECT_TRUE(Exchange(servo, Bytes({0xA4, 0x01}), kStart, kSlow).empty());
    EXPECT_EQ(Hex(Exchange(servo, Bytes({0xA4, 0x01}), kStart, kMid)), "a4 01 1e");
    // 12000 is 93 × 128 + 96. It lies above the forward limit just written, so the target becomes
    // 9000; 1000 below is raised to the reverse limit of 5000 in the same way.
    EXPECT_EQ(Exchange(servo, Bytes({0x84, 12000 / 128, 12000 % 128})).size(), 3u);
    EXPECT_EQ(servo.Target(), 9000);
    EXPECT_EQ(Exchange(servo, Bytes({0x84, 1000 / 128, 1000 % 128})).size(), 3u);
    EXPECT_EQ(servo.Target(), 5000);
}

TEST_F(MemoryWrite, UnknownRateCodeKeepsTheRate) {
    // No rate has code 5. The write is answered all the same, and the device must stay reachable
    // at its old rate for the next write to arrive.
    EXPECT_EQ(Hex(Exchange(servo, MemoryWriteFrame(4, Changed(5)))), "c4 00");
    EXPECT_EQ(servo.Rate(), kSlow);
    EXPECT_EQ(Hex(Exchange(servo, MemoryWriteFrame(4, Changed(0)))), "c4 00");
    EXPECT_EQ(servo.Rate(), kFast);
}

TEST(SimulatedServo, SlaveAndVersionLiveInTheImage) {
    SimulatedServo servo(0, kSlow, kStart);
    servo.SetSlave(true);
    servo.SetVersion(0x2B);
    const std::string answer = Exchange(servo, Bytes({0xA0, 0x00}));
    // The 2 skips the head of the answer, A0 00, which comes before the image.
    EXPECT_EQ(answer.at(2 + 14) * 16 + answer.at(2 + 15), 0xEE);
    EXPECT_EQ(answer.at(2 + 32) * 16 + answer.at(2 + 33), 0x2B);
    servo.SetSlave(false);
    EXPECT_FALSE(servo.IsSlave());
    // Clearing the slave bit must bring back the other flags unchanged, 0xEE to 0x6E.
    EXPECT_EQ(servo.Memory()[14] * 16 + servo.Memory()[15], 0x6E);
}

TEST(SimulatedServo, LiveStretchAndSpeedAreWrittenAndReadUnchanged) {
    SimulatedServo servo(9, kSlow, kStart);
    // 127 is the largest value a data byte can carry, since a set top bit would mark a command.
    Exchange(servo, Bytes({0xC9, 0x01, 127}));
    Exchange(servo, Bytes({0xC9, 0x02, 1}));
    EXPECT_EQ(Hex(Exchange(servo, Bytes({0xA9, 0x01}))), "a9 01 7f");
    EXPECT_EQ(Hex(Exchange(servo, Bytes({0xA9, 0x02}))), "a9 02 01");
    EXPECT_EQ(servo.Memory()[36] * 16 + servo.Memory()[37], 120) << "memory keeps its stretch";
}

class Motion : public ::testing::Test {
protected:
    // Position answers as numbers: load, position.
    std::pair<int, int> Send(int value, Clock::duration at) {
        // A position travels as two halves of seven bits, so `value` may be 0 to 16383: 9500 is 74
        // × 128 + 28.
        const std::string a = Exchange(servo, Bytes({0x81, value / 128, value % 128}), kStart + at);
        EXPECT_EQ(a.size(), 3u);
        // A pair of -1 matches no expected result, so an answer of the wrong length fails the
        // caller's check without at() throwing.
        return a.size() == 3 ? std::pair{int(a.at(0)), a.at(1) * 128 + a.at(2)} : std::pair{-1, -1};
    }

    SimulatedServo servo{1, kSlow, kStart};
};

TEST_F(Motion, MovesTowardsTheTargetAtAFiniteSpeed) {
    Exchange(servo, Bytes({0xC1, 0x02, 10})); // 1000 + 100 × 10 = 2000 units/s
    ASSERT_EQ(servo.UnitsPerSecond(), 2000);
    // The answer gives the position at the moment the frame arrives, so a new move still reports
    // where it starts.
    EXPECT_EQ(Send(9500, 0ms), std::pair(int(SimulatedServo::kLoadMoving), 7500));
    // 250 ms at 2000 units/s is 500 units, from 7500 to 8000.
    EXPECT_EQ(servo.Position(kStart + 250ms), 8000);
    EXPECT_EQ(Send(0, 250ms), std::pair(0, 8000)) << "0 frees the output where it is";
    EXPECT_TRUE(servo.IsFree());
    EXPECT_EQ(servo.Target(), std::nullopt);
    EXPECT_EQ(Send(0, 5s), std::pair(0, 8000));

    EXPECT_EQ(Send(7000, 5s), std::pair(int(SimulatedServo::kLoadMoving), 8000));
    EXPECT_FALSE(servo.IsFree());
    // The way made so far must be counted at the old speed before the new one applies. From 8000,
    // 250 ms at 2000 units/s lead to 7500, and 50 ms at 5000 units/s then lead to 7250.
    Exchange(servo, Bytes({0xC1, 0x02, 40}), kStart + 5s + 250ms); // at 7500: now 5000 units/s
    EXPECT_EQ(servo.Position(kStart + 5s + 300ms), 7250);
    // The move ended at 7000 after another 50 ms, and the rest of the time must not carry it
    // further.
    EXPECT_EQ(Send(0, 6s), std::pair(0, 7000));
}

TEST_F(Motion, TheSameTargetSentAgainAndAgainDoesNotHoldTheMoveBack) {
    // 2000 units/s is one unit each 500 µs; a target sent every 100 µs must not lose the part
    // of a unit made in between.
    Exchange(servo, Bytes({0xC1, 0x02, 10}));
    // Each step is worth 0.2 units. If every frame started the move afresh from a whole-numbered
    // position, the servo would never leave 7500.
    for (auto at = 0us; at < 250ms; at += 100us)
        Send(9500, at);
    EXPECT_EQ(Send(9500, 250ms), std::pair(int(SimulatedServo::kLoadMoving), 8000));
    // The 2000 units from 7500 to 9500 take exactly one second, so the load changes to holding at
    // this very moment.
    EXPECT_EQ(Send(9500, 1s), std::pair(int(SimulatedServo::kLoadHolding), 9500));
}

TEST_F(Motion, HoldsTheTargetOnceThereAndClampsItToTheLimits) {
    EXPECT_EQ(Send(7500, 0ms), std::pair(int(SimulatedServo::kLoadHolding), 7500));
    // 16383 is the largest value two halves of seven bits can carry; the target must stop at the
    // forward limit.
    Send(16383, 0ms);
    EXPECT_EQ(servo.Target(), 11500);
    // 1 is the smallest real target, since 0 frees the output. It is raised to the reverse limit,
    // while the answer still shows the position at the forward end.
    EXPECT_EQ(Send(1, 10s), std::pair(int(SimulatedServo::kLoadMoving), 11500));
    EXPECT_EQ(servo.Target(), 3500);
    EXPECT_EQ(Send(3500, 20s), std::pair(int(SimulatedServo::kLoadHolding), 3500));
}

TEST(SimulatedServo, Faults) {
    // Each row switches on a single fault and says how it changes the answers to all nine
    // commands.
    struct FaultCase {
        const char* name;
        ServoFaults faults;
        int lengthChange; // of every answer
        bool answers;
    };
    const FaultCase cases[] = {
        {"silent", {.silent = true}, 0, false},
        {"short reply", {.shortReply = true}, -1, true},
        {"long reply", {.longReply = true}, +1, true},
        {"ignored memory write", {.ignoreMemoryWrite = true}, 0, true},
    };
    for (const FaultCase& f : cases) {
        for (const CommandCase& c : Commands(6, SimulatedServo(6, kSlow, kStart).Memory())) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.name);
            SimulatedServo servo(6, kSlow, kStart);
            servo.SetFaults(f.faults);
            const std::string& normal = c.answer;
            const std::string answer = Exchange(servo, c.frame);
            if (!f.answers) {
                EXPECT_TRUE(answer.empty());
                continue;
            }
            // The -1 is converted to an unsigned value and the sum wraps round to the right
            // length. A one-byte answer, such as the one to ReadId, becomes empty under a short
            // reply.
            EXPECT_EQ(answer.size(), normal.size() + f.lengthChange);
            // Only the part both have is compared, so the value of the extra byte in a long reply
            // is left open.
            const auto common = std::min(answer.size(), normal.size());
            EXPECT_EQ(Hex(answer.substr(0, common)), Hex(normal.substr(0, common)));
        }
    }
}

TEST(SimulatedServo, SilentDeviceDoesNotActOnFrames) {
    SimulatedServo servo(6, kSlow, kStart);
    servo.SetFaults({.silent = true});
    Exchange(servo, Bytes({0xE9, 1, 1, 1}));
    // Still addressed to ID 6, which the device must have kept through the ID write above.
    Exchange(servo, Bytes({0xC6, 0x01, 3}));
    EXPECT_EQ(servo.Id(), 6);
    EXPECT_EQ(servo.LiveStretch(), 60);
}

TEST(SimulatedServo, WrongIdAnswerStillChangesTheId) {
    SimulatedServo servo(6, kSlow, kStart);
    servo.SetFaults({.wrongIdAnswer = true});
    const std::string answer = Exchange(servo, Bytes({0xE9, 1, 1, 1}));
    ASSERT_EQ(answer.size(), 1u);
    // Without the cast a signed char would hold -23, which never equals 0xE9, and this check would
    // pass whatever came back.
    EXPECT_NE(static_cast<unsigned char>(answer.at(0)), 0xE9);
    EXPECT_EQ(servo.Id(), 9);
    EXPECT_EQ(Hex(Exchange(servo, Bytes({0xE0, 0, 0, 0}))), "e9") << "only the ID write lies";
}

TEST(SimulatedServo, BadGuardsShowInTheImageReadOut) {
    SimulatedServo servo(6, kSlow, kStart);
    const SimulatedServo::Image stored = servo.Memory();
    servo.SetFaults({.badGuards = true});
    const std::string image = Tail(Exchange(servo, Bytes({0xA6, 0x00})), 2);
    ASSERT_EQ(image.size(), std::size_t{SimulatedServo::kImageSize});
    // One below the lowest value a guard may have.
    EXPECT_EQ(WordAt(image, 38), 29999);
    for (int p = 0; p < SimulatedServo::kImageSize; ++p) {
        // Only the first guard word, nibbles 38 to 41, may differ from the stored image.
        if (p < 38 || p > 41) {
            EXPECT_EQ(image.at(p), stored[p]) << p;
        }
    }
    // The fault alters the answer on its way out, not the memory behind it.
    EXPECT_EQ(servo.Memory(), stored);
}

TEST(SimulatedServo, HangUpFallsDueAfterTheAnsweredFrames) {
    SimulatedServo servo(6, kSlow, kStart);
    servo.SetFaults({.hangUpAfterFrames = 2});
    EXPECT_FALSE(servo.HangUpDue());
    Exchange(servo, Bytes({0xA5, 0x01})); // not its ID: not answered, not counted
    Exchange(servo, Bytes({0xA6, 0x01}));
    EXPECT_FALSE(servo.HangUpDue());
    Exchange(servo, Bytes({0xA6, 0x02}));
    EXPECT_TRUE(servo.HangUpDue());
    EXPECT_EQ(servo.AnsweredFrames(), 2);
    // Once the hang-up is due, a frame with the right ID still gets its echo but no answer.
    EXPECT_TRUE(Exchange(servo, Bytes({0xA6, 0x02})).empty()) << "the line is going down";
}

// Power goes off while the servo answers its third frame: half of that answer comes, then
// nothing for the off time, whatever is sent; then it answers again, with what the cut frame set.
TEST(SimulatedServo, PowerOffCutsAnAnswerThenComesBack) {
    SimulatedServo servo(6, kSlow, kStart);
    // The first two frames are answered in full and the third is cut. The off time runs from that
    // third frame, here from 20 ms up to but not including 320 ms.
    servo.SetFaults({.powerOffAfterFrames = 2, .powerOffFor = 300ms});
    const std::string readMemory = Bytes({0xA6, 0x00});
    EXPECT_EQ(Exchange(servo, readMemory, kStart).size(), 60u);
    EXPECT_EQ(Exchange(servo, Bytes({0xC6, 0x01, 9}), kStart + 10ms).size(), 2u);
    // The whole answer would be c6 02; half of its two bytes is one.
    EXPECT_EQ(Hex(Exchange(servo, Bytes({0xC6, 0x02, 44}), kStart + 20ms)), "c6");
    EXPECT_TRUE(servo.PoweredOff(kStart + 20ms));
    for (const auto at : {21ms, 200ms, 319ms}) {
        SCOPED_TRACE(at.count());
        EXPECT_TRUE(Exchange(servo, readMemory, kStart + at).empty());
    }
    EXPECT_TRUE(Exchange(servo, Bytes({0xC6, 0x01, 3}), kStart + 100ms).empty());
    EXPECT_EQ(servo.LiveStretch(), 9) << "a frame heard while off does nothing";
    EXPECT_EQ(servo.LiveSpeed(), 44) << "the cut frame took effect";
    EXPECT_FALSE(servo.PoweredOff(kStart + 320ms));
    // The count of answered frames is already past two, so a fault that stayed armed would cut
    // this answer as well.
    EXPECT_EQ(Exchange(servo, readMemory, kStart + 320ms).size(), 60u);
    EXPECT_EQ(Exchange(servo, readMemory, kStart + 330ms).size(), 60u) << "it goes off once";
}

// A slow servo: the echo comes at once, each answer once its delay has run out, in order, and
// its event when it goes out.
TEST(SimulatedServo, AnswerDelayHoldsEachAnswerBack) {
    SimulatedServo servo(6, kSlow, kStart);
    servo.SetFaults({.answerDelay = 5ms});
    std::vector<LineEvent::Kind> events;
    servo.SetEventSink([&](const LineEvent& e) { events.push_back(e.kind); });
    EXPECT_EQ(Hex(servo.Receive(Bytes({0xA6, 0x01}), kSlow, kStart)), "a6 01");
    EXPECT_EQ(Hex(servo.Receive(Bytes({0xA6, 0x02}), kSlow, kStart + 2ms)), "a6 02");
    // Each delay runs from the arrival of its own frame: the answers fall due at 5 ms and at 2 + 5
    // = 7 ms.
    EXPECT_EQ(servo.NextDue(), kStart + 5ms);
    EXPECT_EQ(servo.TakeDue(kStart + 4ms), "");
    EXPECT_EQ(Hex(servo.TakeDue(kStart + 5ms)), "a6 01 3c");
    EXPECT_EQ(servo.NextDue(), kStart + 7ms);
    // Taken 2 ms after it fell due: an answer waits until it is collected and is not lost.
    EXPECT_EQ(Hex(servo.TakeDue(kStart + 9ms)), "a6 02 64");
    EXPECT_EQ(servo.NextDue(), std::nullopt);
    using K = LineEvent::Kind;
    // Both frames are reported on arrival, ahead of either answer. The extra parentheses keep the
    // macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(events, (std::vector<K>{K::Frame, K::Frame, K::Answer, K::Answer}));
}

TEST(SimulatedServo, RefusesAnIdOrRateItCannotHave) {
    // An ID has five bits. 32 would spill into the command bits: 0xC0 | 32 is 0xE0, a different
    // command.
    EXPECT_THROW(SimulatedServo(32, kSlow, kStart), std::invalid_argument);
    EXPECT_THROW(SimulatedServo(-1, kSlow, kStart), std::invalid_argument);
    EXPECT_THROW(SimulatedServo(1, 9600, kStart), std::invalid_argument);
    // The version is kept in two nibbles, so 255 is the most it can hold.
    EXPECT_THROW(SimulatedServo(1, kMid, kStart).SetVersion(256), std::invalid_argument);
}

} // namespace
