// Arbitrary command lines through varnello-cli's argument checks. The input is the arguments after
// the program's name, separated by NUL bytes. A command line the checks let through must hold only
// values in range and ports that name a device; one they refuse must say why, in the
// program's own words: the shape check lets nothing reach the parser that the parser refuses.
#include "cli/CliOptions.h"
#include "fuzz/FuzzCheck.h"
#include "varnello/platform/ArgumentShapes.h"
#include "varnello/protocol/QlxProtocol.h"
#include "varnello/protocol/RateTable.h"
#include "varnello/servo/ServoOperations.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace varnello;

namespace {

// Far more arguments than any command takes; beyond that, longer inputs only cost time.
constexpr std::size_t kMaxArguments = 24;

const PortRegister& Register() {
    // No sysfs folder: the listed ports are only these, so the checks never touch the machine.
    static const PortRegister portRegister("/nonexistent-sysfs", "/dev",
                                           "COM9=/dev/null;COM12=/tmp/varnello-fuzz-port");
    return portRegister;
}

bool IsRateRow(int row) {
    return row >= 0 && row < static_cast<int>(kRateTable.size());
}

// A number the command took, within [low, high].
bool NumberWithin(const CliValues& values, const char* name, std::int64_t low, std::int64_t high) {
    const auto value = values.Number(name);
    return value && *value >= low && *value <= high;
}

void CheckRequest(const CliRequest& r) {
    const std::string& c = r.command;
    const CliValues& v = r.values;
    FUZZ_CHECK(r.run);
    FUZZ_CHECK(!r.id || (*r.id >= qlx::kMinId && *r.id <= qlx::kMaxId));
    FUZZ_CHECK(!r.rateIndex || IsRateRow(*r.rateIndex));
    FUZZ_CHECK(r.timeoutMs >= 1 && r.timeoutMs <= 600000);
    for (const SimulatedServoSpec& servo : r.simLine.servos) {
        FUZZ_CHECK(servo.id >= qlx::kMinId && servo.id <= qlx::kMaxId);
        FUZZ_CHECK(RateIndexOf(servo.rate) >= 0);
        FUZZ_CHECK(!servo.version || (*servo.version >= 0 && *servo.version <= 255));
    }
    // Only --simulate has a line to shape.
    FUZZ_CHECK(r.simulate ||
               (r.simLine.servos.empty() && r.simLine.adapter == SimulatedLineSettings{}));
    // Only scan takes a list of rates, each once and in the table's order.
    FUZZ_CHECK(r.scanRateRows.empty() || c == "scan");
    FUZZ_CHECK(!(c == "scan" && r.rateIndex));
    for (std::size_t i = 0; i < r.scanRateRows.size(); ++i)
        FUZZ_CHECK(IsRateRow(r.scanRateRows[i]) &&
                   (i == 0 || r.scanRateRows[i - 1] < r.scanRateRows[i]));
    // Where each command finds its servos: ports names none and simulates nothing; restore names
    // none (it takes them from the backup) but may write into simulated servos; scan and backup
    // may name several, or none for every listed port, or talk to the simulated servo; every
    // other command needs exactly one port or --simulate.
    if (c == "ports") {
        FUZZ_CHECK(r.ports.empty() && !r.simulate);
    } else if (c == "restore") {
        FUZZ_CHECK(r.ports.empty());
        FUZZ_CHECK(!(r.simulate && !v.Pairs("map").empty()));
    } else if (c == "backup" || c == "scan") {
        FUZZ_CHECK(!(r.simulate && !r.ports.empty()));
    } else {
        FUZZ_CHECK(r.simulate != !r.ports.empty());
        FUZZ_CHECK(r.ports.size() <= 1);
    }
    for (const CliPort& port : r.ports) {
        FUZZ_CHECK(!port.path.empty());
        // A device path as given, or a COM name the register lists.
        FUZZ_CHECK(port.path.find('/') != std::string::npos);
        if (port.name != port.path)
            FUZZ_CHECK(port.path == Register().DevicePathFor(std::stoi(port.name.substr(3))));
    }
    if (c == "read")
        FUZZ_CHECK(!v.Has("output") || !v.Text("output").empty());
    if (c == "write")
        FUZZ_CHECK(!v.Text("file").empty());
    if (c == "set-id")
        FUZZ_CHECK(NumberWithin(v, "new-id", qlx::kMinId, qlx::kMaxId));
    if (c == "set-rate")
        FUZZ_CHECK(v.Number("new-rate") && RateIndexOf(*v.Number("new-rate")) >= 0);
    if (c == "offset")
        FUZZ_CHECK(v.Has("step") != v.Has("offset") &&
                   (NumberWithin(v, "step", -1, -1) || NumberWithin(v, "step", 1, 1) ||
                    NumberWithin(v, "offset", offsets::kRange.min, offsets::kRange.max)));
    if (c == "move")
        FUZZ_CHECK(NumberWithin(v, "position", qlx::kMinPosition, qlx::kMaxPosition));
    if (c == "watch") {
        FUZZ_CHECK(NumberWithin(v, "interval", 1, 86400000));
        FUZZ_CHECK(!v.Has("count") || NumberWithin(v, "count", 1, 1000000000000));
    }
    if (c == "backup")
        FUZZ_CHECK(!v.Text("folder").empty() && !v.Switch("force") && !v.Switch("check"));
    if (c == "restore")
        FUZZ_CHECK(!v.Text("folder").empty() && !(v.Switch("force") && v.Switch("check")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"varnello-cli"};
    std::string current;
    for (std::size_t i = 0; i < size && arguments.size() <= kMaxArguments; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (arguments.size() <= kMaxArguments)
        arguments.push_back(current);

    const CliParse parse = ParseCliArguments(arguments, Register());
    switch (parse.outcome) {
    case CliParse::Outcome::Run:
        CheckRequest(parse.request);
        break;
    case CliParse::Outcome::Help:
        FUZZ_CHECK(!parse.text.empty());
        break;
    case CliParse::Outcome::Error:
        FUZZ_CHECK(!parse.text.empty());
        FUZZ_CHECK(parse.text != kUnreadCommandLine);
        break;
    }
    return 0;
}
