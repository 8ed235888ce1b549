#include "cli/CliOptions.h"

#include "varnello/Version.h"
#include "varnello/angles/Angles.h"
#include "varnello/platform/ArgumentShapes.h"
#include "varnello/platform/PortName.h"
#include "varnello/protocol/RateTable.h"
#include "varnello/servo/ServoOperations.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <map>

using namespace varnello;

namespace {

struct UsageError {
    std::string message;
};

struct CommandForm {
    CliCommand command;
    const char* name;
    std::vector<std::string> options; // options beyond --json and --help that the command takes
    int minArguments = 0;             // positional arguments after the command's name
    int maxArguments = 0;
};

// Every command that talks to a servo takes these: where the servo is, and how long to wait.
const std::vector<std::string> kLinkOptions = {"port",   "timeout",  "simulate",
                                               "sim-id", "sim-rate", "sim-slave"};

std::vector<std::string> LinkAnd(std::initializer_list<std::string> more) {
    std::vector<std::string> options = kLinkOptions;
    options.insert(options.end(), more);
    return options;
}

const std::vector<CommandForm>& Commands() {
    static const std::vector<CommandForm> commands = {
        {CliCommand::Ports, "ports", {}},
        {CliCommand::Detect, "detect", kLinkOptions},
        {CliCommand::Read, "read", LinkAnd({"id", "rate", "output"})},
        {CliCommand::Write, "write", LinkAnd({"id", "rate"}), 1, 1},
        {CliCommand::SetId, "set-id", LinkAnd({"rate"}), 1, 1},
        {CliCommand::SetRate, "set-rate", LinkAnd({"id", "rate"}), 1, 1},
        {CliCommand::Version, "version", LinkAnd({"id", "rate"})},
        {CliCommand::Offset, "offset", LinkAnd({"id", "rate", "inc", "dec"}), 0, 1},
        {CliCommand::Move, "move", LinkAnd({"id", "rate", "angle"}), 0, 1},
        {CliCommand::Watch, "watch", LinkAnd({"id", "rate", "interval", "count"})},
        {CliCommand::Scan, "scan", LinkAnd({"rate"})},
        {CliCommand::Backup, "backup", kLinkOptions, 1, 1},
        {CliCommand::Restore,
         "restore",
         {"force", "check", "map", "simulate", "sim-id", "sim-rate", "sim-slave"},
         1,
         1},
    };
    return commands;
}

const char* kDescription = R"(Sets up QLX 3.0 servos through a serial port, without a window.

Commands:
  ports                     list the serial ports: COM name and device path
  detect                    find the servo's bit rate and ID; read its version and live values
  read [-o FILE]            read the parameter memory: the thirteen key lines of a parameter
                            file, then OFFSET and VERSION; -o also saves a parameter file
  write FILE                write a parameter file's thirteen values into the servo (a fresh
                            read, the guard test, the write, a read-back that checks them)
  set-id NEW                write the ID NEW (0..31); every servo on the line takes it
  set-rate RATE             write the bit rate (115200, 625000, 1250000); the servo is found at
                            its present rate unless --rate names it
  version                   read the version number
  offset VALUE|--inc|--dec  write the offset (190..250), or step it by one within 190..250
  move POS|--angle DEG      move the output to POS (0..16383) or to an angle in whole degrees;
                            prints TARGET and ANGLE, where it goes, and POSITION, where the
                            output stood when the command arrived (it moves at its own speed)
  watch                     free the output and print its position, one CSV line a sample:
                            milliseconds,position,angle
  scan                      try every ID at every rate (or at each --rate given) on each port
                            (--port more than once, or every listed port) and list the servos
                            that answer
  backup DIR                scan each port (--port more than once, or every listed port) and
                            save every servo found into the new folder DIR: a parameter file
                            per servo and the manifest bus.json (port, ID, rate, version,
                            offset, time); never over an existing backup. Without --timeout
                            each ID waits 100 ms for its answer. With --simulate it saves the
                            simulated servo (port "simulated")
  restore DIR               write each servo of the backup in DIR back, through the guard test
                            and with a read-back, then its offset; a servo that is missing or
                            of another version is refused unless --force. Prints one line per
                            servo and its outcome. A port that leads to another adapter
                            than the backup recorded (USB adapters take their names in the
                            order they are found) is refused, naming both, unless --force or
                            --map OLD=NEW says where its servos are now
  restore --check DIR       compare the bus with the backup, writing nothing; one line per
                            difference: servo, field, bus value, backup value

The simulated servo of --simulate lives for one run: "restore --simulate DIR" writes the backup
into a fresh one (shaped by --sim-id, --sim-rate, --sim-slave) on each of the backup's ports, so
a backup taken with --simulate and the same of these options restores and checks cleanly,
and nothing is kept.

Without --id the servo on the line is found first: by the ID read at --rate, or at each rate
in turn. With --id and no --rate the rate is 115200.)";

const char* kExitStatus = R"(
Exit status:
  0  done
  1  the device did not answer as expected
  2  usage error: a bad argument, or a file that cannot be read or written
  3  the port cannot be opened
  4  refused: the guard test failed, or the read-back differs; restore: a servo was
     refused (missing, another version, another adapter) or differs after the write (an
     offset outside 190..250); restore --check: the bus differs from the backup
)";

// What the command line holds, as the parser found it: each option's values in the order given,
// how often each switch is given, and the positional arguments.
struct Found {
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, std::int64_t> switches;
    std::vector<std::string> positional;

    bool IsSet(const std::string& name) const {
        if (const auto it = switches.find(name); it != switches.end())
            return it->second > 0;
        const auto it = values.find(name);
        return it != values.end() && !it->second.empty();
    }
    // The option's value (the first; a second is refused before any value is read).
    std::string Value(const std::string& name) const {
        return IsSet(name) ? values.at(name).front() : std::string();
    }
};

struct OptionHelp {
    const char* names; // as the parser spells them: "-o,--output"
    const char* help;
    const char* value; // nullptr for a switch
};

const OptionHelp kOptions[] = {
    {"--port", "COM<n> from the port list, or a device path; scan takes it more than once", "P"},
    {"--id", "the servo's ID, 0 to 31 (default: found on the line)", "N"},
    {"--rate",
     "the servo's bit rate: 115200, 625000 or 1250000; scan: a rate to try, more than once for "
     "several (default: every rate)",
     "R"},
    {"--timeout", "receive time-out of each exchange in milliseconds (default 1000)", "MS"},
    {"--json",
     "machine-readable output on standard output: one JSON document a run (watch: an object a "
     "sample)",
     nullptr},
    {"--simulate", "talk to a simulated servo inside the program instead of a port", nullptr},
    {"--sim-id", "the simulated servo's ID (default 1)", "N"},
    {"--sim-rate", "the simulated servo's bit rate (default 115200)", "R"},
    {"--sim-slave", "the simulated servo is a slave", nullptr},
    {"-o,--output", "read: also save the values as a parameter file", "FILE"},
    {"--inc", "offset: one up (at most 250)", nullptr},
    {"--dec", "offset: one down (at least 190)", nullptr},
    {"--angle", "move: the angle in whole degrees instead of a position", "DEG"},
    {"--interval", "watch: milliseconds between samples (default 100)", "MS"},
    {"--count", "watch: the number of samples (default: until stopped)", "N"},
    {"--force",
     "restore: write also a servo that is missing, of another version or on another "
     "adapter",
     nullptr},
    {"--map",
     "restore: the servos the backup has on port OLD are on NEW now (its adapter is "
     "not compared); more than once for several ports",
     "OLD=NEW"},
    {"--check", "restore: compare the bus with the backup, write nothing", nullptr},
    {"--version", "print the program's version and exit", nullptr},
};

// The long name of an option: "-o,--output" is "output".
std::string LongName(const std::string& names) {
    return names.substr(names.rfind("--") + 2);
}

// Every option and switch as the shape check knows them; help is a switch like any other.
std::vector<OptionShape> Shapes() {
    std::vector<OptionShape> shapes = {{"help", 'h', nullptr}};
    for (const OptionHelp& o : kOptions) {
        const std::string names = o.names;
        shapes.push_back({LongName(names),
                          names.rfind("-", 0) == 0 && names[1] != '-' ? names[1] : '\0', o.value});
    }
    return shapes;
}

// The parser with every option. Each option keeps all its values, so that a second one is
// refused by this program's own check, with its own words. Help is a plain switch, counted like
// the others: the parser's own help switch ends the parse with an exception of its own.
void DefineOptions(CLI::App& app, Found& found) {
    app.description(kDescription);
    app.footer(kExitStatus);
    app.set_help_flag();
    app.add_flag("-h,--help", found.switches["help"], "show this text and exit");
    app.get_formatter()->column_width(30);
    for (const OptionHelp& o : kOptions) {
        const std::string name = LongName(o.names);
        if (o.value != nullptr)
            app.add_option(o.names, found.values[name], o.help)
                ->expected(1)
                ->allow_extra_args(false)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->type_name(o.value);
        else
            app.add_flag(o.names, found.switches[name], o.help);
    }
    app.add_option("command", found.positional, "what to do (above)")
        ->type_name("<command> [arguments]");
}

std::optional<std::int64_t> WholeNumber(const std::string& text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    const bool negative = !digits.empty() && digits.front() == '-';
    const std::size_t count = digits.size() - (negative ? 1 : 0);
    if (count < 1 || count > 15)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() ||
        (text.front() == '+' && negative))
        return std::nullopt;
    return value;
}

std::int64_t NumberIn(const std::string& what, const std::string& text, std::int64_t low,
                      std::int64_t high) {
    const auto value = WholeNumber(text);
    if (!value || *value < low || *value > high)
        throw UsageError{what + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\""};
    return *value;
}

int RateRowOf(const std::string& what, const std::string& text) {
    const auto value = WholeNumber(text);
    if (const int row = value ? RateIndexOf(*value) : -1; row >= 0)
        return row;
    throw UsageError{what + " takes 115200, 625000 or 1250000, not \"" + text + "\""};
}

CliPort ResolvePort(const std::string& text, const PortRegister& portRegister) {
    std::string why;
    const auto port = ResolvePortName(text, portRegister, &why);
    if (!port)
        throw UsageError{ComNumber(text) ? why : "--port " + why};
    return {port->name, port->path};
}

const CommandForm& FindCommand(const std::string& name) {
    for (const CommandForm& form : Commands())
        if (name == form.name)
            return form;
    throw UsageError{"unknown command \"" + name + "\" (see --help)"};
}

void CheckOptionsBelong(const CLI::App& app, const CommandForm& form) {
    std::vector<std::string> seen;
    for (const CLI::Option* option : app.parse_order()) {
        if (!option->nonpositional())
            continue;
        const std::string name = LongName(option->get_name());
        if (name == "json")
            continue;
        if (name == "simulate" && form.command == CliCommand::Ports)
            throw UsageError{"ports lists the system's serial ports; --simulate does not apply, "
                             "as the simulated servo is inside the program and needs no port"};
        if (std::find(form.options.begin(), form.options.end(), name) == form.options.end())
            throw UsageError{std::string(form.name) + " does not take --" + name + " (see --help)"};
        const bool repeatable =
            (name == "port" &&
             (form.command == CliCommand::Scan || form.command == CliCommand::Backup)) ||
            (name == "rate" && form.command == CliCommand::Scan) || name == "map";
        if (std::find(seen.begin(), seen.end(), name) != seen.end() && !repeatable)
            throw UsageError{"--" + name + " is given more than once"};
        seen.push_back(name);
    }
}

void ReadLinkOptions(const Found& found, const PortRegister& portRegister, CliRequest& r) {
    r.json = found.IsSet("json");
    if (found.IsSet("timeout")) {
        r.timeoutMs =
            static_cast<std::int32_t>(NumberIn("--timeout", found.Value("timeout"), 1, 600000));
        r.timeoutGiven = true;
    }
    if (r.command == CliCommand::Ports)
        return;
    r.simulate = found.IsSet("simulate");
    for (const std::string& port : found.values.at("port"))
        r.ports.push_back(ResolvePort(port, portRegister));
    if (r.simulate && !r.ports.empty())
        throw UsageError{"give either --port or --simulate, not both"};
    if (!r.simulate && r.ports.empty() && r.command != CliCommand::Scan &&
        r.command != CliCommand::Backup && r.command != CliCommand::Restore)
        throw UsageError{CommandName(r.command) +
                         " needs --port P (see \"varnello-cli ports\") or --simulate"};
    for (const char* simOption : {"sim-id", "sim-rate", "sim-slave"})
        if (!r.simulate && found.IsSet(simOption))
            throw UsageError{std::string("--") + simOption + " goes with --simulate"};
    if (found.IsSet("sim-id"))
        r.simId =
            static_cast<int>(NumberIn("--sim-id", found.Value("sim-id"), qlx::kMinId, qlx::kMaxId));
    if (found.IsSet("sim-rate"))
        r.simRate =
            kRateTable[static_cast<std::size_t>(RateRowOf("--sim-rate", found.Value("sim-rate")))]
                .operating;
    r.simSlave = found.IsSet("sim-slave");
    if (found.IsSet("id"))
        r.id = static_cast<int>(NumberIn("--id", found.Value("id"), qlx::kMinId, qlx::kMaxId));
    if (r.command == CliCommand::Scan) {
        for (std::size_t row = 0; row < kRateTable.size(); ++row)
            for (const std::string& rate : found.values.at("rate"))
                if (RateRowOf("--rate", rate) == static_cast<int>(row)) {
                    r.scanRateRows.push_back(static_cast<int>(row));
                    break;
                }
    } else if (found.IsSet("rate")) {
        r.rateIndex = RateRowOf("--rate", found.Value("rate"));
    }
}

void ReadOffsetArguments(const Found& found, const std::vector<std::string>& args, CliRequest& r) {
    const bool inc = found.IsSet("inc");
    const bool dec = found.IsSet("dec");
    if (int(inc) + int(dec) + int(!args.empty()) != 1)
        throw UsageError{"offset takes exactly one of VALUE, --inc and --dec"};
    r.offsetStep = inc ? OffsetStep::Increment : dec ? OffsetStep::Decrement : OffsetStep::None;
    if (!args.empty())
        r.offsetValue =
            static_cast<int>(NumberIn("offset", args[0], offsets::kRange.min, offsets::kRange.max));
}

void ReadMoveArguments(const Found& found, const std::vector<std::string>& args, CliRequest& r) {
    const bool byAngle = found.IsSet("angle");
    if (byAngle == !args.empty())
        throw UsageError{"move takes either POS or --angle DEG"};
    if (!byAngle) {
        r.position = static_cast<std::int32_t>(
            NumberIn("move", args[0], qlx::kMinPosition, qlx::kMaxPosition));
        return;
    }
    const std::string text = found.Value("angle");
    const auto degrees = WholeNumber(text);
    // The position command carries 0..16383: angles from -253 to 299 degrees.
    const std::int64_t target =
        degrees ? 10 * std::int64_t{MoveFromAngle(static_cast<std::int32_t>(
                           std::clamp<std::int64_t>(*degrees, -1000000, 1000000)))}
                : -1;
    if (target < 0 || target > 16383)
        throw UsageError{"--angle takes whole degrees that give a position from 0 to 16383 "
                         "(-253 to 299), not \"" +
                         text + "\""};
    r.angle = static_cast<std::int32_t>(*degrees);
    r.position = static_cast<std::int32_t>(target);
}

// --map OLD=NEW: OLD as the backup names the port, NEW a port to open now.
void ReadPortMap(const Found& found, const PortRegister& portRegister, CliRequest& r) {
    for (const std::string& text : found.values.at("map")) {
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
            throw UsageError{"--map takes OLD=NEW, the backup's port and the port it is now, "
                             "not \"" +
                             text + "\""};
        const std::string from = text.substr(0, equals);
        const std::string newPort = text.substr(equals + 1);
        std::string why;
        const auto to = ResolvePortName(newPort, portRegister, &why);
        if (!to)
            throw UsageError{ComNumber(newPort) ? why : "--map's NEW " + why};
        for (const auto& [was, is] : r.portMap)
            if (was == from)
                throw UsageError{"--map names " + from + " twice"};
        r.portMap.emplace_back(from, to->name);
    }
}

void ReadCommandArguments(const Found& found, const std::vector<std::string>& args,
                          const PortRegister& portRegister, CliRequest& r) {
    switch (r.command) {
    case CliCommand::Read:
        r.file = found.Value("output");
        if (found.IsSet("output") && r.file.empty())
            throw UsageError{"-o takes a file name, not an empty text"};
        break;
    case CliCommand::Write:
        r.file = args[0];
        if (r.file.empty())
            throw UsageError{"write takes a file name, not an empty text"};
        break;
    case CliCommand::SetId:
        r.newId = static_cast<int>(NumberIn("set-id", args[0], qlx::kMinId, qlx::kMaxId));
        break;
    case CliCommand::SetRate:
        r.newRateIndex = RateRowOf("set-rate", args[0]);
        break;
    case CliCommand::Offset:
        ReadOffsetArguments(found, args, r);
        break;
    case CliCommand::Move:
        ReadMoveArguments(found, args, r);
        break;
    case CliCommand::Backup:
    case CliCommand::Restore:
        r.folder = args[0];
        if (r.folder.empty())
            throw UsageError{std::string(CommandName(r.command)) +
                             " takes a folder name, not an empty text"};
        r.force = found.IsSet("force");
        r.checkOnly = found.IsSet("check");
        if (r.force && r.checkOnly)
            throw UsageError{"--check writes nothing, so --force does not go with it"};
        if (r.command == CliCommand::Restore) {
            ReadPortMap(found, portRegister, r);
            if (r.simulate && !r.portMap.empty())
                throw UsageError{"--map names ports, and with --simulate every port of the backup "
                                 "is a simulated servo: give one or the other"};
        }
        break;
    case CliCommand::Watch:
        if (found.IsSet("interval"))
            r.intervalMs = static_cast<std::int32_t>(
                NumberIn("--interval", found.Value("interval"), 1, 86400000));
        if (found.IsSet("count"))
            r.count = NumberIn("--count", found.Value("count"), 1, 1000000000000);
        break;
    default:
        break;
    }
}

// The parser takes the arguments last first, and only lines that have passed the shape check.
void ParseShaped(CLI::App& app, const std::vector<std::string>& given) {
    if (const auto error = ArgumentShapeError(given, Shapes()))
        throw UsageError{*error};
    try {
        app.parse(std::vector<std::string>(given.rbegin(), given.rend()));
    } catch (const CLI::ParseError&) {
        throw UsageError{kUnreadCommandLine};
    }
}

CliRequest Request(const CLI::App& app, const Found& found, const PortRegister& portRegister) {
    std::vector<std::string> args = found.positional;
    if (args.empty())
        throw UsageError{"give a command (see --help)"};
    const CommandForm& form = FindCommand(args.front());
    args.erase(args.begin());
    const int given = static_cast<int>(args.size());
    if (given < form.minArguments)
        throw UsageError{std::string(form.name) + " needs an argument (see --help)"};
    if (given > form.maxArguments)
        throw UsageError{std::string(form.name) + " does not take \"" +
                         args[static_cast<std::size_t>(form.maxArguments)] + "\" (see --help)"};
    CheckOptionsBelong(app, form);
    CliRequest request;
    request.command = form.command;
    ReadLinkOptions(found, portRegister, request);
    ReadCommandArguments(found, args, portRegister, request);
    return request;
}

// The help as a reader wants it: the usage line first, then what the program does, the options
// and the exit statuses. The parser puts its own usage line after the description.
std::string HelpText(const CLI::App& app) {
    std::string text = app.help();
    const std::size_t usage = text.find("Usage: ");
    const std::size_t options = text.find("\nOptions:");
    if (usage != std::string::npos && options != std::string::npos && usage < options)
        text.erase(usage, options - usage);
    return "Usage: varnello-cli [options] <command> [arguments]\n\n" + text;
}

// --help (or -h, -?) anywhere before "--" wins over whatever else is on the line, wrong or not;
// --version wins over everything but help.
bool AsksFor(const std::vector<std::string>& arguments, std::initializer_list<const char*> names) {
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i)
        for (const char* name : names)
            if (arguments[i] == name)
                return true;
    return false;
}

} // namespace

std::string CommandName(CliCommand command) {
    for (const CommandForm& form : Commands())
        if (form.command == command)
            return form.name;
    return {};
}

CliParse ParseCliArguments(const std::vector<std::string>& arguments,
                           const PortRegister& portRegister) {
    CLI::App app("", "varnello-cli");
    Found found;
    DefineOptions(app, found);
    CliParse result;
    bool help = AsksFor(arguments, {"--help", "-h", "-?"});
    bool version = !help && AsksFor(arguments, {"--version"});
    if (!help && !version) {
        try {
            ParseShaped(app, std::vector<std::string>(
                                 arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()));
            // Also where "--" was an option's value, so that the search above stopped short.
            help = found.switches.at("help") > 0;
            version = !help && found.switches.at("version") > 0;
            if (!help && !version) {
                result.request = Request(app, found, portRegister);
                result.outcome = CliParse::Outcome::Run;
                return result;
            }
        } catch (const UsageError& error) {
            result.outcome = CliParse::Outcome::Error;
            result.text = error.message;
            return result;
        }
    }
    result.outcome = help ? CliParse::Outcome::Help : CliParse::Outcome::Version;
    result.text = help ? HelpText(app) : "varnello-cli " + std::string(kVarnelloVersion) + "\n";
    return result;
}
