// The simulated line on its own, with a clock of the test's: several servos on one wire, the
// collision of their answers, plugging and power, wire time, the adapter's latency timer and its
// faults.
#include "varnello/simulated/SimulatedLine.h"
#include "varnello/simulated/SimulatedLink.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace varnello;
using namespace std::chrono_literals;

namespace {

using Clock = SimulatedLine::Clock;

// The length 4 is needed because the frame holds zero bytes: built from the pointer alone, the
// string would end before the first of them and only 0xE0 would be sent. Servos answer it with one
// byte, 0xE0 with their ID in the low bits, so ID 9 gives 0xE9.
const std::string kReadId("\xE0\x00\x00\x00", 4);

// The ID goes into the low five bits of the first byte, so it must lie in 0 to 31: ID 3 gives 0xA3
// 0x00. The braces build a string of exactly two characters, the zero byte among them.
std::string ReadMemory(int id) {
    return std::string{static_cast<char>(0xA0 | id), '\0'};
}

// The rate is the one the servo listens at, and `now` starts its own clock, so tests pass the same
// t0 that they later send and take with.
std::shared_ptr<SimulatedServo> Servo(int id, std::int32_t rate, Clock::time_point now) {
    return std::make_shared<SimulatedServo>(id, rate, now);
}

// Everything the line hands on by `until`.
std::string Drain(SimulatedLine& line, Clock::time_point until) {
    std::string out;
    // Steps from one due time to the next, so the line is asked at the very moments it names and
    // not just once at the end. The loop relies on Take removing what was due; NextDue then names
    // a later time or nothing.
    while (const auto due = line.NextDue()) {
        if (*due > until)
            break;
        out += line.Take(*due);
    }
    // A last take at `until` itself brings the line's time up to that point, even when nothing was
    // due or the next bytes come later.
    return out + line.Take(until);
}

TEST(SimulatedLine, EachServoAnswersItsOwnIdAtItsOwnRate) {
    const auto t0 = Clock::now();
    SimulatedLine line;
    line.Plug(Servo(3, 115200, t0));
    line.Plug(Servo(7, 115200, t0));
    line.Plug(Servo(9, 625000, t0));
    struct Case {
        int id;
        std::int32_t rate;
        bool answered;
    } const cases[] = {{3, 115200, true},  {7, 115200, true},  {9, 625000, true},
                       {9, 115200, false}, {7, 625000, false}, {4, 115200, false}};
    // The last three cases go unanswered for two different reasons: servos 9 and 7 are plugged in
    // but listen at another rate, while no servo has ID 4 at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.rate));
        line.Send(ReadMemory(c.id), c.rate, t0);
        // Without wire time or an answer delay, echo and answer are both there at the moment of
        // sending, so one take at t0 gets the whole exchange and leaves nothing for the next case.
        const std::string reply = line.Take(t0);
        // 62 bytes are the 2 echoed ones, the same 2 repeated by the servo and 58 of memory.
        // Without an answer only the echo is left.
        ASSERT_EQ(reply.size(), c.answered ? 62u : 2u);
        EXPECT_EQ(reply.substr(0, 2), ReadMemory(c.id));
        if (c.answered)
            EXPECT_EQ(reply.substr(2, 2), ReadMemory(c.id));
    }
}

// Bits sent at the same time combine as an AND, because a zero on the wire wins over a one. For
// IDs 3 and 5, 0xE3 & 0xE5 is 0xE1, which reads like a servo 1 that is not there; 6, 12 and 14
// give 0xE4. Two servos with the same ID cannot be told from one.
TEST(SimulatedLine, TheIdReadOfSeveralServosGivesTheAndOfTheirAnswers) {
    const auto t0 = Clock::now();
    struct Case {
        std::vector<int> ids;
        bool wireTime;
        std::uint8_t heard;
    } const cases[] = {
        {{3, 5}, false, 0xE1}, {{3, 5}, true, 0xE1}, {{6, 12, 14}, true, 0xE4},
        {{9}, false, 0xE9},    {{9, 9}, true, 0xE9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ids) + (c.wireTime ? " wire time" : ""));
        // A new line for each case, so that servos plugged in for an earlier one do not join the
        // collision.
        SimulatedLine line;
        line.SetSettings({.wireTime = c.wireTime});
        for (const int id : c.ids)
            line.Plug(Servo(id, 115200, t0));
        line.Send(kReadId, 115200, t0);
        // However many servos answer, just one byte follows the four of the echo, since the
        // answers lie on top of each other.
        EXPECT_EQ(Drain(line, t0 + 1s), kReadId + static_cast<char>(c.heard));
    }
}

TEST(SimulatedLine, AnswersThatBeginAByteApartOverlapByThatByte) {
    const auto t0 = Clock::now();
    SimulatedLine line;
    line.SetSettings({.wireTime = true});
    auto early = Servo(1, 115200, t0);
    auto late = Servo(2, 115200, t0);
    ServoFaults slow;
    // The delay is held in microseconds, so the cast cuts the 104.17 µs of one byte at 115200 to
    // 104 µs. The second answer therefore starts a fraction before the first has ended, and must
    // still come out as a byte of its own.
    slow.answerDelay =
        std::chrono::duration_cast<std::chrono::microseconds>(SimulatedLine::WireTime(1, 115200));
    late->SetFaults(slow);
    line.Plug(early);
    line.Plug(late);
    line.Send(kReadId, 115200, t0);
    // 0xE1, then 0xE2 one byte later: the second slot is 0xE2 alone.
    EXPECT_EQ(Drain(line, t0 + 1s), kReadId + "\xE1\xE2");
}

TEST(SimulatedLine, ServosArePluggedUnpluggedAndPoweredWhileTheLineStays) {
    const auto t0 = Clock::now();
    SimulatedLine line;
    const int first = line.Plug(Servo(1, 115200, t0));
    const int second = line.Plug(Servo(2, 115200, t0));
    EXPECT_EQ(line.Plugs(), (std::vector<int>{first, second}));
    // Sends a memory read and takes the result at the same moment, which also empties the line for
    // the next question. An unanswered request leaves 2 bytes of echo, so comparing with 62 tells
    // the two apart.
    const auto answered = [&](int id) {
        line.Send(ReadMemory(id), 115200, t0);
        return line.Take(t0).size() == 62;
    };
    EXPECT_TRUE(answered(1));
    EXPECT_TRUE(line.Unplug(first));
    EXPECT_FALSE(answered(1));
    // The number was given up by the first Unplug, so a second one finds nothing and says so by
    // its result instead of failing.
    EXPECT_FALSE(line.Unplug(first));
    // Switching the power off leaves the servo plugged in: its number stays valid, and the same
    // number switches it on again below.
    EXPECT_TRUE(line.SetPower(second, false));
    EXPECT_FALSE(answered(2));
    line.Send(kReadId, 115200, t0);
    EXPECT_EQ(line.Take(t0), kReadId) << "a servo without power hears nothing";
    EXPECT_TRUE(line.SetPower(second, true));
    EXPECT_TRUE(answered(2));
    // The same ID comes back at another rate. Its plug number must be new, or a caller still
    // holding `first` would act on the wrong servo.
    const int third = line.Plug(Servo(1, 625000, t0));
    EXPECT_NE(third, first) << "plug numbers are not reused";
    // ID 1 is on the line again but listens at 625000, so the request at 115200 gets only its
    // echo.
    EXPECT_FALSE(answered(1));
    line.Send(ReadMemory(1), 625000, t0);
    EXPECT_EQ(line.Take(t0).size(), 62u);
    // The numbers are listed in the order of plugging, and the one unplugged leaves no gap.
    EXPECT_EQ(line.Plugs(), (std::vector<int>{second, third}));
}

TEST(SimulatedLine, EventsNameTheServoOnceTheLineHasHadSeveral) {
    const auto t0 = Clock::now();
    SimulatedLine line;
    std::vector<LineEvent> events;
    line.SetEventSink([&](const LineEvent& e) { events.push_back(e); });
    line.Plug(Servo(1, 115200, t0));
    line.Send(ReadMemory(1), 115200, t0);
    line.Take(t0);
    // One event for the frame the servo takes in and one for its answer. Both carry servo number
    // 0, because so far the line has had a single servo and there is nothing to tell apart.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].servo, 0);
    EXPECT_EQ(events[1].servo, 0);
    const int second = line.Plug(Servo(2, 115200, t0));
    // Drops the events of the first exchange, so that the count below covers the second request
    // alone.
    events.clear();
    line.Send(ReadMemory(2), 115200, t0);
    line.Take(t0);
    // Both servos take the frame in; the second answers.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back().kind, LineEvent::Kind::Answer);
    EXPECT_EQ(events.back().servo, second);
}

TEST(SimulatedLine, AdapterFaults) {
    const auto t0 = Clock::now();
    const std::string frame = ReadMemory(1);
    struct Case {
        const char* name;
        SimulatedLineSettings settings;
        std::int32_t rate;
        std::size_t replyLength;
        bool echoIntact;
        bool servoHeard;
    } const cases[] = {
        {"none", {}, 115200, 62, true, true},
        {"no-echo", {.noEcho = true}, 115200, 0, false, false},
        {"echo-only", {.echoOnly = true}, 115200, 2, true, false},
        {"garbled at the servo's rate", {.garbledAt = {115200}}, 115200, 62, false, true},
        {"garbled at another rate", {.garbledAt = {625000}}, 115200, 62, true, true},
    };
    // The servo is kept in a variable as well as plugged in, so its own count of answered frames
    // can show whether the request reached it, whatever the adapter then did to the bytes on their
    // way back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedLine line;
        line.SetSettings(c.settings);
        auto servo = Servo(1, 115200, t0);
        line.Plug(servo);
        line.Send(frame, c.rate, t0);
        const std::string reply = line.Take(t0);
        // Garbling changes bytes but not their number: the reply at the garbled rate still has 62.
        // It acts on what the program receives, not on what the servo hears, so that servo has
        // answered.
        ASSERT_EQ(reply.size(), c.replyLength);
        if (c.replyLength >= 2)
            EXPECT_EQ(reply.substr(0, 2) == frame, c.echoIntact);
        EXPECT_EQ(servo->AnsweredFrames() == 1, c.servoHeard);
        // Only the case garbled at the rate in use gets here. The no-echo case also lacks an
        // intact echo, but its reply is empty and has no first byte to look at; garbling at
        // another rate leaves the echo whole.
        if (!c.settings.garbledAt.empty() && !c.echoIntact)
            EXPECT_EQ(static_cast<std::uint8_t>(reply[0]),
                      static_cast<std::uint8_t>(frame[0]) ^ SimulatedLine::kGarbleMask);
    }
}

TEST(SimulatedLine, WithWireTimeEachByteArrivesAtItsTime) {
    const auto t0 = Clock::now();
    for (const std::int32_t rate : {115200, 625000, 1250000}) {
        SCOPED_TRACE(rate);
        SimulatedLine line;
        line.SetSettings({.wireTime = true});
        auto servo = Servo(1, rate, t0);
        ServoFaults faults;
        faults.answerDelay = 50us;
        servo->SetFaults(faults);
        line.Plug(servo);
        line.Send(ReadMemory(1), rate, t0);
        const auto byte = SimulatedLine::WireTime(1, rate);
        // The echo's bytes one by one, then the answer after the delay.
        std::vector<Clock::time_point> arrivals;
        std::string reply;
        while (const auto due = line.NextDue()) {
            const std::string got = line.Take(*due);
            // All bytes of one take get the same arrival time. Two bytes handed on together would
            // thus have equal times and fail the strict comparison at the end of the loop.
            for (std::size_t i = 0; i < got.size(); ++i)
                arrivals.push_back(*due);
            reply += got;
        }
        ASSERT_EQ(reply.size(), 62u);
        // A byte counts as arrived when it has passed completely, so byte i is expected at the
        // wire time of i + 1 bytes. The 2 ns allow for rounding, as a byte time at 115200 is no
        // whole number of nanoseconds.
        const auto near = [&](std::size_t i, std::chrono::nanoseconds expected) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(arrivals[i] - t0);
            EXPECT_NEAR(ns.count(), expected.count(), 2) << "byte " << i;
        };
        near(0, byte);
        near(1, SimulatedLine::WireTime(2, rate));
        // The answer's first byte is the third on the wire, and the servo's delay is added once.
        // The last byte carries the same 50 µs, so the delay must not be repeated between bytes.
        near(2, SimulatedLine::WireTime(3, rate) + 50us);
        near(61, SimulatedLine::WireTime(62, rate) + 50us);
        for (std::size_t i = 1; i < arrivals.size(); ++i)
            EXPECT_GT(arrivals[i], arrivals[i - 1]) << "bytes arrive one by one";
    }
    // A byte takes 12 bit times: 62 × 12 / 115200 s is 6.458333 ms, and at 1250000 the same 744
    // bits take 595.2 µs.
    EXPECT_EQ(SimulatedLine::WireTime(62, 115200), 6'458'333ns);
    EXPECT_EQ(SimulatedLine::WireTime(62, 1250000), 595'200ns);
}

TEST(SimulatedLine, TheLatencyTimerHoldsBytesUntilItRunsOrTheBufferFills) {
    const auto t0 = Clock::now();
    SimulatedLine line;
    line.SetSettings({.wireTime = true, .latencyTimer = 16ms});
    line.Plug(Servo(1, 1250000, t0));
    line.Send(ReadMemory(1), 1250000, t0);
    const auto first = SimulatedLine::WireTime(1, 1250000);
    // After a quiet time the first byte goes on at once; the rest waits for the timer.
    EXPECT_EQ(Drain(line, t0 + first), ReadMemory(1).substr(0, 1));
    EXPECT_EQ(Drain(line, t0 + first + 16ms - 1ns), "");
    // The timer runs from the moment the first byte was handed on, so the rest comes exactly 16 ms
    // after it and not a nanosecond sooner. Of the 62 bytes one has gone already, which leaves 61.
    EXPECT_EQ(Drain(line, t0 + first + 16ms).size(), 61u);
    EXPECT_FALSE(line.NextDue());

    // A full buffer goes on without waiting: two memory writes for an ID nobody has.
    const auto t1 = t0 + 1s;
    // 2 bytes of header and 58 of data make a frame of 60, and it is sent twice. The 120 echoed
    // bytes pass in 1.152 ms, long before the timer could run, so a full buffer is what lets the
    // first of them go.
    std::string write = {static_cast<char>(0xC5), '\0'};
    write += std::string(58, '\x05');
    line.Send(write + write, 1250000, t1);
    const auto at = [](int bytes) { return SimulatedLine::WireTime(bytes, 1250000); };
    EXPECT_EQ(Drain(line, t1 + at(1)).size(), 1u);
    EXPECT_EQ(Drain(line, t1 + at(63) - 1ns).size(), 0u);
    // One byte went on at once and 62 more fill the buffer, so it is handed on when byte 63
    // arrives. One nanosecond earlier nothing has come.
    EXPECT_EQ(Drain(line, t1 + at(63)).size(), 62u);
    EXPECT_EQ(Drain(line, t1 + at(63) + 16ms - 1ns).size(), 0u);
    // The timer starts anew when the full buffer goes, so the remaining 120 - 63 = 57 bytes come
    // 16 ms after that moment.
    EXPECT_EQ(Drain(line, t1 + at(63) + 16ms).size(), 57u);
}

TEST(SimulatedLine, APurgeDropsWhatTheAdapterHolds) {
    const auto t0 = Clock::now();
    SimulatedLine line;
    line.SetSettings({.latencyTimer = 16ms});
    line.Plug(Servo(1, 115200, t0));
    line.Send(ReadMemory(1), 115200, t0);
    // The first byte passes at once and the other 61 are held for the timer. The purge must drop
    // those: draining a whole second, far past the 16 ms, finds nothing.
    EXPECT_EQ(line.Take(t0).size(), 1u);
    line.PurgeAdapter();
    EXPECT_EQ(Drain(line, t0 + 1s), "");
}

} // namespace

namespace {

// The line in the program, through SimulatedLink at the real time, as SimulatedBus uses it.
std::string Exchange(SimulatedLink& link, const std::string& frame, std::int32_t count) {
    // Purging first keeps bytes left from an earlier exchange out of this reply, where they would
    // shift the echo and the answer.
    link.PurgeReceive();
    link.SendString(frame);
    std::string reply(static_cast<std::size_t>(count), '\0');
    // Read fills the buffer before the string is cut to the number of bytes that came. A negative
    // result is raised to 0 first, since as a size it would become an enormous length.
    reply.resize(static_cast<std::size_t>(std::max(link.Read(reply.data(), count), 0)));
    return reply;
}

TEST(SimulatedLinkLine, ServosCollisionsPluggingAndWireTimeInTheProgram) {
    const auto t0 = Clock::now();
    auto line = std::make_shared<SimulatedLine>();
    line->Plug(Servo(3, 115200, t0));
    line->Plug(Servo(5, 115200, t0));
    const int third = line->Plug(Servo(9, 115200, t0));
    SimulatedLink link(line);
    for (const int id : {3, 5, 9})
        EXPECT_EQ(Exchange(link, ReadMemory(id), 62).size(), 62u) << id;
    EXPECT_EQ(Exchange(link, kReadId, 5), kReadId + static_cast<char>(0xE3 & 0xE5 & 0xE9));
    // The change goes through the link, which already uses this line, and not through the shared
    // pointer the test also holds.
    link.WithLine([&](SimulatedLine& l) { return l.Unplug(third); });
    // 62 bytes are asked for but only the echo comes, so this read ends without the full count.
    EXPECT_EQ(Exchange(link, ReadMemory(9), 62).size(), 2u);

    // Wire time is switched on only here, so the exchanges before it cost no waiting and the one
    // measured below includes it.
    link.WithLine([](SimulatedLine& l) { l.SetSettings({.wireTime = true}); });
    const auto start = Clock::now();
    ASSERT_EQ(Exchange(link, ReadMemory(3), 62).size(), 62u);
    const auto took = Clock::now() - start;
    std::printf("memory read at 115200 bit/s with wire time, in the program: %.3f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    // The lower bound is exact, about 6.46 ms, because the last byte may not come before its time.
    // The upper one is wide so that a busy machine does not fail the test.
    EXPECT_GE(took, SimulatedLine::WireTime(62, 115200));
    EXPECT_LT(took, 500ms);
}

} // namespace
