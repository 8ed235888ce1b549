// The command line parsed alone: what a request holds, help over everything, and refusals in
// this program's own words. Parsing opens nothing, so ports need only be listed.
#include "cli/CliOptions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// COM9 comes from the NAME=PATH entry in the last argument. COM8 is in none of them, which is what
// the refusal of an unlisted port relies on.
const PortRegister kPorts("/nonexistent", "/nonexistent", "COM9=/tmp/ttyQLX9");

CliParse Parse(std::vector<std::string> args) {
    // The parser expects the program's name first, as in argv. `args` is a copy, so inserting it
    // leaves the caller's list alone.
    args.insert(args.begin(), "varnello-cli");
    return ParseCliArguments(args, kPorts);
}

TEST(CliOptions, ARequestHoldsTheCheckedValues) {
    // Mixes the accepted forms: a value after a space or after "=", a short option, and options on
    // both sides of the command. "com9" must come back as the listed name COM9 with its path.
    const CliParse read = Parse({"--port", "com9", "--id=3", "read", "-o", "out.VXR", "--json"});
    // On failure this prints the parser's refusal. It ends the test because the request is only
    // worth reading when the outcome is Run.
    ASSERT_EQ(read.outcome, CliParse::Outcome::Run) << read.text;
    EXPECT_EQ(read.request.command, "read");
    ASSERT_EQ(read.request.ports.size(), 1u);
    EXPECT_EQ(read.request.ports[0].name, "COM9");
    EXPECT_EQ(read.request.ports[0].path, "/tmp/ttyQLX9");
    EXPECT_EQ(read.request.id, 3);
    EXPECT_EQ(read.request.values.Text("output"), "out.VXR");
    EXPECT_TRUE(read.request.json);

    // "-90" begins with a dash but must be taken as the value of --angle, not as an unknown
    // option.
    const CliParse move = Parse({"--simulate", "move", "--angle", "-90", "--rate", "625000"});
    ASSERT_EQ(move.outcome, CliParse::Outcome::Run) << move.text;
    EXPECT_EQ(move.request.values.Number("angle"), -90);
    // The index counts from 0 through 115200, 625000, 1250000, so 625000 is 1.
    EXPECT_EQ(move.request.rateIndex, 1);

    // scan accepts --port more than once, by name or by path, whereas a repeated --id is refused
    // further down.
    const CliParse scan = Parse({"scan", "--port", "COM9", "--port", "/dev/ttyUSB0"});
    ASSERT_EQ(scan.outcome, CliParse::Outcome::Run) << scan.text;
    EXPECT_EQ(scan.request.ports.size(), 2u);
}

TEST(CliOptions, HelpWinsAndRefusalsAreOneLine) {
    // The unknown --frob would be an error by itself; a --help anywhere after it still wins.
    EXPECT_EQ(Parse({"--frob", "read", "--help"}).outcome, CliParse::Outcome::Help);
    EXPECT_NE(Parse({"-h"}).text.find("Exit status:"), std::string::npos);
    // Also after a "--" that an option took for its value.
    EXPECT_EQ(Parse({"--simulate", "read", "-o", "--", "--help"}).outcome, CliParse::Outcome::Help);
    EXPECT_EQ(Parse({"--simulate", "read", "-o", "--", "--version"}).outcome,
              CliParse::Outcome::Version);
    // Here `says` need only occur somewhere in the message. In the last rows a switch is given a
    // value: the number with twenty digits must never be converted, and "-h" with text attached is
    // an error, not a request for help.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refusals[] = {
        {{}, "give a command"},
        {{"--port", "COM9", "--frob", "read"}, "Unknown option '--frob'"},
        {{"--port", "COM9", "--id"}, "--id"},
        {{"--port", "COM9", "--id", "1", "--id", "2", "read"}, "--id is given more than once"},
        {{"--port", "COM9", "read", "--inc"}, "read does not take --inc"},
        {{"--port", "COM8", "read"}, "no port COM8 is listed"},
        {{"--port", "COM9", "offset", "-5"}, "offset takes a whole number from 190 to 250"},
        {{"--json=0", "ports"}, "--json takes no value"},
        {{"--simulate", "offset", "--dec=44444444444444444444"}, "--dec takes no value"},
        {{"read", "-hh-sim-slave=44444444444444444444"}, "-h takes no value"},
    };
    for (const auto& r : refusals) {
        const CliParse parse = Parse(r.args);
        EXPECT_EQ(parse.outcome, CliParse::Outcome::Error) << r.says;
        EXPECT_NE(parse.text.find(r.says), std::string::npos) << parse.text;
        // A refusal is a single line, so it must not contain a line break.
        EXPECT_EQ(parse.text.find('\n'), std::string::npos) << parse.text;
    }
}

// The simulated line of --simulate as the request holds it: the servos in plug order, what every
// servo takes and the adapter; and each option of it refused, in its exact words.
TEST(CliOptions, TheSimulatedLineIsShapedByItsOptions) {
    const CliParse line = Parse(
        {"--simulate", "--sim-servo", "3", "--sim-servo", "7:625000:slave,silent,delay=2",
         "--sim-wire-time", "--sim-answer-delay", "0.5", "--sim-latency-timer", "16",
         "--sim-adapter-fault", "garbled-at:1250000", "--sim-adapter-fault", "echo-only", "scan"});
    ASSERT_EQ(line.outcome, CliParse::Outcome::Run) << line.text;
    const SimulatedLineDescription& d = line.request.simLine;
    // Guards the two indexes used below.
    ASSERT_EQ(d.servos.size(), 2u);
    EXPECT_EQ(d.servos[0].id, 3);
    // Servo 3 was given without a rate and takes the default, 115200.
    EXPECT_EQ(d.servos[0].rate, 115200);
    EXPECT_EQ(d.servos[1].id, 7);
    EXPECT_EQ(d.servos[1].rate, 625000);
    EXPECT_TRUE(d.servos[1].slave && d.servos[1].faults.silent);
    EXPECT_EQ(d.servos[1].answerDelay, std::chrono::milliseconds(2));
    // The option is in milliseconds and takes decimals, so 0.5 becomes 500 microseconds. It
    // applies to the whole line, while delay=2 above belongs to the second servo alone.
    EXPECT_EQ(d.faults.answerDelay, std::chrono::microseconds(500));
    // --sim-adapter-fault was given twice, and both faults hold together: echo-only here and the
    // garbled rate below. noEcho, which nobody asked for, stays off.
    EXPECT_TRUE(d.adapter.wireTime && d.adapter.echoOnly && !d.adapter.noEcho);
    EXPECT_EQ(d.adapter.latencyTimer, std::chrono::milliseconds(16));
    EXPECT_EQ(d.adapter.garbledAt, std::vector<std::int32_t>{1250000});

    // The lone servo of --sim-id, --sim-rate and --sim-slave; none of them, the default one.
    const CliParse lone =
        Parse({"--simulate", "--sim-id", "9", "--sim-rate", "1250000", "--sim-slave", "detect"});
    ASSERT_EQ(lone.outcome, CliParse::Outcome::Run) << lone.text;
    ASSERT_EQ(lone.request.simLine.servos.size(), 1u);
    EXPECT_EQ(lone.request.simLine.servos[0].id, 9);
    EXPECT_EQ(lone.request.simLine.servos[0].rate, 1250000);
    EXPECT_TRUE(lone.request.simLine.servos[0].slave);
    // An empty list is how the request says that no servo was described, so the choice of the
    // default one is left to whoever builds the line.
    EXPECT_TRUE(Parse({"--simulate", "detect"}).request.simLine.servos.empty());

    // Values just outside a range are included, such as 256 where 255 is the highest. The last two
    // rows show the order of the checks: with --simulate, ports explains why simulation does not
    // apply; without it, ports refuses the option as not its own instead of saying that it goes
    // with --simulate.
    const struct {
        std::vector<std::string> args;
        const char* line;
    } refusals[] = {
        {{"--port", "COM9", "--sim-servo", "2", "detect"}, "--sim-servo goes with --simulate"},
        {{"--port", "COM9", "--sim-wire-time", "detect"}, "--sim-wire-time goes with --simulate"},
        {{"backup", "x", "--sim-adapter-fault", "no-echo"},
         "--sim-adapter-fault goes with --simulate"},
        {{"restore", "x", "--sim-latency-timer", "4"}, "--sim-latency-timer goes with --simulate"},
        {{"--sim-answer-delay", "4", "scan"}, "--sim-answer-delay goes with --simulate"},
        {{"--simulate", "--sim-servo", "2", "--sim-id", "2", "detect"},
         "--sim-id, --sim-rate and --sim-slave describe a lone servo; with --sim-servo, give each "
         "servo's ID, rate and slave item there"},
        {{"--simulate", "--sim-servo", "2:9600", "detect"},
         "--sim-servo's rate takes 115200, 625000 or 1250000, not \"9600\""},
        {{"--simulate", "--sim-servo", "1:115200:loud", "detect"},
         "--sim-servo's ITEM is slave, version=V, delay=MS or a fault (silent, short-reply, "
         "long-reply, garbled-answer, wrong-id-answer, bad-guards, ignore-memory-write), not "
         "\"loud\""},
        {{"--simulate", "--sim-adapter-fault", "loose", "detect"},
         "--sim-adapter-fault takes no-echo, echo-only or garbled-at:RATE, not \"loose\""},
        {{"--simulate", "--sim-latency-timer", "256", "detect"},
         "--sim-latency-timer takes a whole number from 1 to 255, not \"256\""},
        {{"--simulate", "--sim-answer-delay", "2000", "detect"},
         "--sim-answer-delay takes milliseconds from 0 to 1000 (up to 3 decimals), not \"2000\""},
        {{"--simulate", "--sim-latency-timer", "4", "--sim-latency-timer", "5", "detect"},
         "--sim-latency-timer is given more than once"},
        {{"--simulate", "--sim-servo", "1", "ports"},
         "ports lists the system's serial ports; --simulate does not apply, as the simulated "
         "servo is inside the program and needs no port"},
        {{"--sim-servo", "1", "ports"}, "ports does not take --sim-servo (see --help)"},
    };
    for (const auto& r : refusals) {
        const CliParse parse = Parse(r.args);
        EXPECT_EQ(parse.outcome, CliParse::Outcome::Error) << r.line;
        // The whole text is compared, not a part of it, so any change to the wording of a refusal
        // has to be made here too.
        EXPECT_EQ(parse.text, r.line);
    }
}

} // namespace
