// The one parse of a simulated line's options that varnello-sim, varnello-cli --simulate and the
// window share: each value as the front ends take it, each refusal with its exact line, and the
// line made from a description.
#include "varnello/simulated/SimulatedLineOptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace varnello;
using namespace std::chrono_literals;

namespace {

// Builds the expected faults from pointers to members: the named switches on, everything else at
// its default. The second pointer may be left out; null means one switch only.
ServoFaults Switches(bool ServoFaults::*a, bool ServoFaults::*b = nullptr) {
    ServoFaults faults;
    faults.*a = true;
    if (b != nullptr)
        faults.*b = true;
    return faults;
}

TEST(SimulatedLineOptions, ServoDescriptions) {
    struct Row {
        const char* text;
        int id;
        std::int32_t rate;
        ServoFaults faults;
        bool slave;
        // Empty when the description does not mention it. That differs from any given value, since
        // a line-wide setting applies only where the servo has none of its own.
        std::optional<int> version;
        std::optional<std::chrono::microseconds> delay;
    };
    // The form is ID, then optionally ":rate", then optionally ":items" separated by commas. A
    // missing rate means 115200. Delays are in milliseconds with decimals, so delay=2.5 is 2500
    // us, and items may come in any order, as the last row has its delay first.
    const Row rows[] = {
        {"3", 3, 115200, {}, false, {}, {}},
        {"0:625000", 0, 625000, {}, false, {}, {}},
        {"31:1250000:slave", 31, 1250000, {}, true, {}, {}},
        {"12:115200:silent,bad-guards,version=20,delay=2.5", 12, 115200,
         Switches(&ServoFaults::silent, &ServoFaults::badGuards), false, 20, 2500us},
        {"1:115200:delay=1000,ignore-memory-write",
         1,
         115200,
         Switches(&ServoFaults::ignoreMemoryWrite),
         false,
         {},
         1000ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const SimulatedServoSpec spec = ParseSimulatedServo("--servo", row.text);
        EXPECT_EQ(spec.id, row.id);
        EXPECT_EQ(spec.rate, row.rate);
        EXPECT_EQ(spec.faults, row.faults);
        EXPECT_EQ(spec.slave, row.slave);
        EXPECT_EQ(spec.version, row.version);
        // The delay is expected in the spec's own answerDelay, which is why no row puts one into
        // `faults`.
        EXPECT_EQ(spec.answerDelay, row.delay);
    }
}

// Every refusal names the option as the front end spells it and the value it refused.
TEST(SimulatedLineOptions, RefusalsNameTheOptionAndTheValue) {
    // Both targets are shared by all rows and compared with their defaults after the loop, so a
    // refused value that changed either of them would show up there.
    SimulatedLineSettings adapter;
    ServoFaults faults;
    // Each message quotes only the part that was refused: "9600" from "1:9600", and "" for the
    // empty item after the comma in "slave,". Some refusals are about form and not size: 0.0001
    // has four decimals, and "1." has no digit after its point. The lines are raw strings because
    // they contain quotation marks.
    const struct {
        // Each lambda has a type of its own; std::function lets them share one array.
        std::function<void()> parse;
        const char* line;
    } rows[] = {
        {[] { ParseSimulatedServo("--sim-servo", "32"); },
         R"(--sim-servo's ID takes a whole number from 0 to 31, not "32")"},
        {[] { ParseSimulatedServo("--servo", ""); },
         R"(--servo's ID takes a whole number from 0 to 31, not "")"},
        {[] { ParseSimulatedServo("--servo", "-1"); },
         R"(--servo's ID takes a whole number from 0 to 31, not "-1")"},
        // A sign is no part of any of these numbers: "-0" is not 0.
        {[] { ParseSimulatedServo("--servo", "-0"); },
         R"(--servo's ID takes a whole number from 0 to 31, not "-0")"},
        {[] { ParseAnswerDelay("--sim-answer-delay", "-0.5"); },
         R"(--sim-answer-delay takes milliseconds from 0 to 1000 (up to 3 decimals), not "-0.5")"},
        {[] { ParseSimulatedServo("--servo", "1:9600"); },
         R"(--servo's rate takes 115200, 625000 or 1250000, not "9600")"},
        {[] { ParseSimulatedServo("--servo", "1:"); },
         R"(--servo's rate takes 115200, 625000 or 1250000, not "")"},
        // 2^32 + 115200 is no rate, though its low 32 bits are one.
        {[] { ParseSimulatedServo("--servo", "1:4295082496"); },
         R"(--servo's rate takes 115200, 625000 or 1250000, not "4295082496")"},
        {[] { ParseSimulatedServo("--simulate-servo", "1:115200:smoke"); },
         R"(--simulate-servo's ITEM is slave, version=V, delay=MS or a fault (silent, short-reply, long-reply, garbled-answer, wrong-id-answer, bad-guards, ignore-memory-write), not "smoke")"},
        {[] { ParseSimulatedServo("--servo", "1:115200:slave,"); },
         R"(--servo's ITEM is slave, version=V, delay=MS or a fault (silent, short-reply, long-reply, garbled-answer, wrong-id-answer, bad-guards, ignore-memory-write), not "")"},
        {[] { ParseSimulatedServo("--servo", "1:115200:version=256"); },
         R"(--servo's version= takes a whole number from 0 to 255, not "256")"},
        {[] { ParseSimulatedServo("--servo", "1:115200:delay=0.0001"); },
         R"(--servo's delay= takes milliseconds from 0 to 1000 (up to 3 decimals), not "0.0001")"},
        {[&] { AddServoFault("--fault", "smoke", faults); },
         R"(--fault takes silent, short-reply, long-reply, garbled-answer, wrong-id-answer, bad-guards or ignore-memory-write, not "smoke")"},
        {[&] { AddAdapterFault("--sim-adapter-fault", "loose", adapter); },
         R"(--sim-adapter-fault takes no-echo, echo-only or garbled-at:RATE, not "loose")"},
        {[&] { AddAdapterFault("--adapter-fault", "garbled-at:9600", adapter); },
         R"(--adapter-fault garbled-at: takes 115200, 625000 or 1250000, not "9600")"},
        {[] { ParseLatencyTimer("--latency-timer", "0"); },
         R"(--latency-timer takes a whole number from 1 to 255, not "0")"},
        {[] { ParseLatencyTimer("--latency-timer", "1.5"); },
         R"(--latency-timer takes a whole number from 1 to 255, not "1.5")"},
        {[] { ParseAnswerDelay("--answer-delay", "1000.001"); },
         R"(--answer-delay takes milliseconds from 0 to 1000 (up to 3 decimals), not "1000.001")"},
        {[] { ParseAnswerDelay("--answer-delay", "1."); },
         R"(--answer-delay takes milliseconds from 0 to 1000 (up to 3 decimals), not "1.")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        try {
            row.parse();
            // Reached only if the parser accepted the value, since a refusal leaves the try block
            // at the call.
            ADD_FAILURE() << "taken";
        } catch (const SimulatedOptionError& refusal) {
            EXPECT_EQ(std::string(refusal.what()), row.line);
        }
    }
    EXPECT_EQ(adapter, SimulatedLineSettings{}) << "a refused value changes nothing";
    EXPECT_EQ(faults, ServoFaults{});
}

TEST(SimulatedLineOptions, AdapterValues) {
    SimulatedLineSettings adapter;
    AddAdapterFault("--adapter-fault", "no-echo", adapter);
    AddAdapterFault("--adapter-fault", "echo-only", adapter);
    // garbled-at may be given more than once: each rate is added to the list in the order given,
    // and the switches set before it stay on.
    AddAdapterFault("--adapter-fault", "garbled-at:625000", adapter);
    AddAdapterFault("--adapter-fault", "garbled-at:1250000", adapter);
    EXPECT_TRUE(adapter.noEcho);
    EXPECT_TRUE(adapter.echoOnly);
    EXPECT_EQ(adapter.garbledAt, (std::vector<std::int32_t>{625000, 1250000}));
    // 255 is the upper limit and is still taken.
    EXPECT_EQ(ParseLatencyTimer("--latency-timer", "255"), 255ms);
    // Three decimals of a millisecond are whole microseconds, so nothing is rounded: 0.125 ms is
    // 125 us.
    EXPECT_EQ(ParseAnswerDelay("--answer-delay", "0.125"), 125us);
    EXPECT_EQ(ParseAnswerDelay("--answer-delay", "7"), 7ms);
}

// The line a description makes: every servo in plug order, what every servo takes under what
// each servo's own items add or replace, and the adapter.
TEST(SimulatedLineOptions, TheLineDescribed) {
    SimulatedLineDescription description;
    // These apply to every servo on the line, unless a servo's own items say otherwise.
    description.faults.shortReply = true;
    description.faults.answerDelay = 3ms;
    description.version = 40;
    description.adapter.wireTime = true;
    description.adapter.latencyTimer = 16ms;
    // The place in this list decides the plug, counted from 1: ID 4 gets plug 1, ID 9 plug 2 and
    // ID 2 plug 3. The ID plays no part in it.
    description.servos = {ParseSimulatedServo("--servo", "4:625000:silent,version=7"),
                          ParseSimulatedServo("--servo", "9"),
                          ParseSimulatedServo("--servo", "2:1250000:slave,delay=0")};
    const auto line = MakeSimulatedLine(description);
    // Asserted first, because the pointers for these plugs are used below without a check.
    ASSERT_EQ(line->Plugs(), (std::vector<int>{1, 2, 3}));
    const auto first = line->Servo(1);
    const auto second = line->Servo(2);
    const auto third = line->Servo(3);
    EXPECT_EQ(first->Id(), 4);
    EXPECT_EQ(first->Rate(), 625000);
    // Fault switches add up: `silent` is the servo's own, shortReply comes from the whole line.
    EXPECT_TRUE(first->Faults().silent && first->Faults().shortReply);
    // A version replaces instead: the servo's own 7 wins over the line's 40, which the second
    // servo, with no items, does take.
    EXPECT_EQ(first->Version(), 7);
    EXPECT_EQ(second->Id(), 9);
    EXPECT_EQ(second->Rate(), 115200);
    EXPECT_FALSE(second->Faults().silent) << "one servo's item is its own";
    EXPECT_EQ(second->Version(), 40);
    EXPECT_EQ(second->Faults().answerDelay, 3ms);
    EXPECT_FALSE(second->IsSlave());
    EXPECT_TRUE(third->IsSlave());
    // delay=0 is a value that was given, not a missing one, so it overrides the 3 ms. Testing the
    // delay for zero instead of for presence would break this.
    EXPECT_EQ(third->Faults().answerDelay, 0us) << "its own delay replaces every servo's";
    EXPECT_EQ(line->Settings(), description.adapter);
    // Listed in plug order, and with the rate spelled out even where the description left it to
    // the default.
    EXPECT_EQ(SimulatedServoList(description),
              "ID 4 at 625000 bit/s, ID 9 at 115200 bit/s, ID 2 at 1250000 bit/s");

    // No servo described: the one servo every front end has by default.
    const auto lone = MakeSimulatedLine({});
    ASSERT_EQ(lone->Plugs().size(), 1u);
    EXPECT_EQ(lone->Servo(1)->Id(), 1);
    EXPECT_EQ(lone->Servo(1)->Rate(), 115200);
    EXPECT_EQ(lone->Servo(1)->Version(), SimulatedServo::kDefaultVersion);
    // The text has to name the same default servo that MakeSimulatedLine supplies, or a front end
    // would announce a line other than the one it runs.
    EXPECT_EQ(SimulatedServoList({}), "ID 1 at 115200 bit/s");
}

} // namespace
