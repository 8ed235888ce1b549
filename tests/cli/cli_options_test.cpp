// The command line parsed alone: what a request holds, help over everything, and refusals in
// this program's own words. Parsing opens nothing, so ports need only be listed.
#include "cli/CliOptions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const PortRegister kPorts("/nonexistent", "/nonexistent", "COM9=/tmp/ttyQLX9");

CliParse Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "varnello-cli");
    return ParseCliArguments(args, kPorts);
}

TEST(CliOptions, ARequestHoldsTheCheckedValues) {
    const CliParse read = Parse({"--port", "com9", "--id=3", "read", "-o", "out.VXR", "--json"});
    ASSERT_EQ(read.outcome, CliParse::Outcome::Run) << read.text;
    EXPECT_EQ(read.request.command, "read");
    ASSERT_EQ(read.request.ports.size(), 1u);
    EXPECT_EQ(read.request.ports[0].name, "COM9");
    EXPECT_EQ(read.request.ports[0].path, "/tmp/ttyQLX9");
    EXPECT_EQ(read.request.id, 3);
    EXPECT_EQ(read.request.values.Text("output"), "out.VXR");
    EXPECT_TRUE(read.request.json);

    const CliParse move = Parse({"--simulate", "move", "--angle", "-90", "--rate", "625000"});
    ASSERT_EQ(move.outcome, CliParse::Outcome::Run) << move.text;
    EXPECT_EQ(move.request.values.Number("angle"), -90);
    EXPECT_EQ(move.request.rateIndex, 1);

    const CliParse scan = Parse({"scan", "--port", "COM9", "--port", "/dev/ttyUSB0"});
    ASSERT_EQ(scan.outcome, CliParse::Outcome::Run) << scan.text;
    EXPECT_EQ(scan.request.ports.size(), 2u);
}

TEST(CliOptions, HelpWinsAndRefusalsAreOneLine) {
    EXPECT_EQ(Parse({"--frob", "read", "--help"}).outcome, CliParse::Outcome::Help);
    EXPECT_NE(Parse({"-h"}).text.find("Exit status:"), std::string::npos);
    // Also after a "--" that an option took for its value.
    EXPECT_EQ(Parse({"--simulate", "read", "-o", "--", "--help"}).outcome, CliParse::Outcome::Help);
    EXPECT_EQ(Parse({"--simulate", "read", "-o", "--", "--version"}).outcome,
              CliParse::Outcome::Version);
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
        EXPECT_EQ(parse.text.find('\n'), std::string::npos) << parse.text;
    }
}

} // namespace
