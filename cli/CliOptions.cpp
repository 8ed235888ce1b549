#include "cli/CliOptions.h"

#include "core/angles/Angles.h"
#include "core/protocol/RateTable.h"
#include "core/servo/ServoOperations.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

struct UsageError {
    QString message;
};

struct CommandSpec {
    CliCommand command;
    const char* name;
    QStringList options;  // options beyond --json and --help that the command takes
    int minArguments = 0; // positional arguments after the command's name
    int maxArguments = 0;
};

// Every command that talks to a servo takes these: where the servo is, and how long to wait.
const QStringList kLinkOptions = {"port", "timeout", "simulate", "sim-id", "sim-rate", "sim-slave"};

QStringList LinkAnd(const QStringList& more) {
    return kLinkOptions + more;
}

const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = {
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
        {CliCommand::Scan, "scan", kLinkOptions},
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
  move POS|--angle DEG      move the output to POS (0..16383) or to an angle in whole degrees
  watch                     free the output and print its position, one CSV line a sample:
                            milliseconds,position,angle
  scan                      try every ID at every rate on each port (--port more than once, or
                            every listed port) and list the servos that answer

Without --id the servo on the line is found first: by the ID read at --rate, or at each rate
in turn. With --id and no --rate the rate is 115200.)";

const char* kExitStatus = R"(
Exit status:
  0  done
  1  the device did not answer as expected
  2  usage error: a bad argument, or a file that cannot be read or written
  3  the port cannot be opened
  4  refused: the guard test failed, or the read-back differs
)";

// Options that take a value, by every name they have.
const QSet<QString> kValueOptions = {"--port",   "--id",       "--rate", "--timeout",
                                     "--sim-id", "--sim-rate", "-o",     "--output",
                                     "--angle",  "--interval", "--count"};

// "-5" would read as a short option; a negative number standing alone is an argument. Such
// arguments move behind "--", which ends the options.
QStringList NegativeNumbersAsArguments(const QStringList& arguments) {
    static const QRegularExpression negative(QStringLiteral("^-[0-9]+$"));
    QStringList kept, moved;
    qsizetype i = 0;
    for (; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--"))
            break;
        if (i > 0 && negative.match(a).hasMatch()) {
            moved << a;
            continue;
        }
        kept << a;
        if (kValueOptions.contains(a) && i + 1 < arguments.size())
            kept << arguments[++i];
    }
    if (moved.isEmpty())
        return arguments;
    kept << QStringLiteral("--") << moved;
    for (++i; i < arguments.size(); ++i)
        kept << arguments[i];
    return kept;
}

std::optional<std::int64_t> WholeNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]{1,15}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

std::int64_t NumberIn(const QString& what, const QString& text, std::int64_t low,
                      std::int64_t high) {
    const auto value = WholeNumber(text);
    if (!value || *value < low || *value > high)
        throw UsageError{QStringLiteral("%1 takes a whole number from %2 to %3, not \"%4\"")
                             .arg(what)
                             .arg(low)
                             .arg(high)
                             .arg(text)};
    return *value;
}

int RateRowOf(const QString& what, const QString& text) {
    const auto value = WholeNumber(text);
    if (const int row = value ? RateIndexOf(*value) : -1; row >= 0)
        return row;
    throw UsageError{
        QStringLiteral("%1 takes 115200, 625000 or 1250000, not \"%2\"").arg(what, text)};
}

CliPort ResolvePort(const QString& text, const PortRegister& portRegister) {
    static const QRegularExpression comName(QStringLiteral("^COM([0-9]{1,9})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const auto match = comName.match(text); match.hasMatch()) {
        const QString name = QStringLiteral("COM%1").arg(match.captured(1).toInt());
        const std::string path = portRegister.DevicePathFor(match.captured(1).toInt());
        if (path.empty())
            throw UsageError{QStringLiteral("no port %1 is listed (see \"varnello-cli ports\"; "
                                            "VARNELLO_PORTS can add one)")
                                 .arg(name)};
        return {name, QString::fromStdString(path)};
    }
    if (text.contains(QLatin1Char('/')))
        return {text, text};
    throw UsageError{
        QStringLiteral("--port takes COM<n> or a device path such as /dev/ttyUSB0, not \"%1\"")
            .arg(text)};
}

void DefineOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("what to do (above)"),
                                 QStringLiteral("<command> [arguments]"));
    const auto add = [&parser](QStringList names, const char* help, const char* value = nullptr) {
        parser.addOption(QCommandLineOption(names, QString::fromUtf8(help),
                                            value ? QString::fromUtf8(value) : QString()));
    };
    add({"port"}, "COM<n> from the port list, or a device path; scan takes it more than once", "P");
    add({"id"}, "the servo's ID, 0 to 31 (default: found on the line)", "N");
    add({"rate"}, "the servo's bit rate: 115200, 625000 or 1250000", "R");
    add({"timeout"}, "receive time-out of each exchange in milliseconds (default 1000)", "MS");
    add({"json"}, "machine-readable output (JSON) on standard output");
    add({"simulate"}, "talk to a simulated servo inside the program instead of a port");
    add({"sim-id"}, "the simulated servo's ID (default 1)", "N");
    add({"sim-rate"}, "the simulated servo's bit rate (default 115200)", "R");
    add({"sim-slave"}, "the simulated servo is a slave");
    add({"o", "output"}, "read: also save the values as a parameter file", "FILE");
    add({"inc"}, "offset: one up (at most 250)");
    add({"dec"}, "offset: one down (at least 190)");
    add({"angle"}, "move: the angle in whole degrees instead of a position", "DEG");
    add({"interval"}, "watch: milliseconds between samples (default 100)", "MS");
    add({"count"}, "watch: the number of samples (default: until stopped)", "N");
}

const CommandSpec& FindCommand(const QString& name) {
    for (const CommandSpec& spec : Commands())
        if (name == QLatin1String(spec.name))
            return spec;
    throw UsageError{QStringLiteral("unknown command \"%1\" (see --help)").arg(name)};
}

// The long name of an option as the parser reports it ("o" is "output").
QString LongName(const QString& found) {
    return found == QLatin1String("o") ? QStringLiteral("output") : found;
}

void CheckOptionsBelong(const QCommandLineParser& parser, const CommandSpec& spec) {
    QStringList seen;
    for (const QString& found : parser.optionNames()) {
        const QString name = LongName(found);
        if (name == QLatin1String("json"))
            continue;
        if (!spec.options.contains(name))
            throw UsageError{
                QStringLiteral("%1 does not take --%2 (see --help)").arg(spec.name, name)};
        const bool repeatable = name == QLatin1String("port") && spec.command == CliCommand::Scan;
        if (seen.contains(name) && !repeatable)
            throw UsageError{QStringLiteral("--%1 is given more than once").arg(name)};
        seen << name;
    }
}

void ReadLinkOptions(const QCommandLineParser& parser, const PortRegister& portRegister,
                     CliRequest& r) {
    r.json = parser.isSet(QStringLiteral("json"));
    if (r.command == CliCommand::Ports)
        return;
    r.simulate = parser.isSet(QStringLiteral("simulate"));
    for (const QString& port : parser.values(QStringLiteral("port")))
        r.ports.push_back(ResolvePort(port, portRegister));
    if (r.simulate && !r.ports.empty())
        throw UsageError{QStringLiteral("give either --port or --simulate, not both")};
    if (!r.simulate && r.ports.empty() && r.command != CliCommand::Scan)
        throw UsageError{QStringLiteral("%1 needs --port P (see \"varnello-cli ports\") or "
                                        "--simulate")
                             .arg(CommandName(r.command))};
    for (const char* simOption : {"sim-id", "sim-rate", "sim-slave"})
        if (!r.simulate && parser.isSet(QString::fromUtf8(simOption)))
            throw UsageError{QStringLiteral("--%1 goes with --simulate").arg(simOption)};
    if (parser.isSet(QStringLiteral("sim-id")))
        r.simId = static_cast<int>(NumberIn(QStringLiteral("--sim-id"),
                                            parser.value(QStringLiteral("sim-id")), qlx::kMinId,
                                            qlx::kMaxId));
    if (parser.isSet(QStringLiteral("sim-rate")))
        r.simRate =
            kRateTable[static_cast<std::size_t>(RateRowOf(
                           QStringLiteral("--sim-rate"), parser.value(QStringLiteral("sim-rate"))))]
                .operating;
    r.simSlave = parser.isSet(QStringLiteral("sim-slave"));
    if (parser.isSet(QStringLiteral("timeout")))
        r.timeoutMs = static_cast<std::int32_t>(NumberIn(
            QStringLiteral("--timeout"), parser.value(QStringLiteral("timeout")), 1, 600000));
    if (parser.isSet(QStringLiteral("id")))
        r.id = static_cast<int>(NumberIn(QStringLiteral("--id"), parser.value(QStringLiteral("id")),
                                         qlx::kMinId, qlx::kMaxId));
    if (parser.isSet(QStringLiteral("rate")))
        r.rateIndex = RateRowOf(QStringLiteral("--rate"), parser.value(QStringLiteral("rate")));
}

void ReadOffsetArguments(const QCommandLineParser& parser, const QStringList& args, CliRequest& r) {
    const bool inc = parser.isSet(QStringLiteral("inc"));
    const bool dec = parser.isSet(QStringLiteral("dec"));
    if (int(inc) + int(dec) + int(!args.isEmpty()) != 1)
        throw UsageError{QStringLiteral("offset takes exactly one of VALUE, --inc and --dec")};
    r.offsetStep = inc ? OffsetStep::Increment : dec ? OffsetStep::Decrement : OffsetStep::None;
    if (!args.isEmpty())
        r.offsetValue = static_cast<int>(
            NumberIn(QStringLiteral("offset"), args[0], offsets::kRange.min, offsets::kRange.max));
}

void ReadMoveArguments(const QCommandLineParser& parser, const QStringList& args, CliRequest& r) {
    const bool byAngle = parser.isSet(QStringLiteral("angle"));
    if (byAngle == !args.isEmpty())
        throw UsageError{QStringLiteral("move takes either POS or --angle DEG")};
    if (!byAngle) {
        r.position = static_cast<std::int32_t>(
            NumberIn(QStringLiteral("move"), args[0], qlx::kMinPosition, qlx::kMaxPosition));
        return;
    }
    const QString text = parser.value(QStringLiteral("angle"));
    const auto degrees = WholeNumber(text);
    // The position command carries 0..16383: angles from -253 to 299 degrees.
    const std::int64_t target =
        degrees ? 10 * std::int64_t{MoveFromAngle(static_cast<std::int32_t>(
                           std::clamp<std::int64_t>(*degrees, -1000000, 1000000)))}
                : -1;
    if (target < 0 || target > 16383)
        throw UsageError{QStringLiteral("--angle takes whole degrees that give a position from "
                                        "0 to 16383 (-253 to 299), not \"%1\"")
                             .arg(text)};
    r.angle = static_cast<std::int32_t>(*degrees);
    r.position = static_cast<std::int32_t>(target);
}

void ReadCommandArguments(const QCommandLineParser& parser, const QStringList& args,
                          CliRequest& r) {
    switch (r.command) {
    case CliCommand::Read:
        r.file = parser.value(QStringLiteral("output"));
        if (parser.isSet(QStringLiteral("output")) && r.file.isEmpty())
            throw UsageError{QStringLiteral("-o takes a file name, not an empty text")};
        break;
    case CliCommand::Write:
        r.file = args[0];
        if (r.file.isEmpty())
            throw UsageError{QStringLiteral("write takes a file name, not an empty text")};
        break;
    case CliCommand::SetId:
        r.newId =
            static_cast<int>(NumberIn(QStringLiteral("set-id"), args[0], qlx::kMinId, qlx::kMaxId));
        break;
    case CliCommand::SetRate:
        r.newRateIndex = RateRowOf(QStringLiteral("set-rate"), args[0]);
        break;
    case CliCommand::Offset:
        ReadOffsetArguments(parser, args, r);
        break;
    case CliCommand::Move:
        ReadMoveArguments(parser, args, r);
        break;
    case CliCommand::Watch:
        if (parser.isSet(QStringLiteral("interval")))
            r.intervalMs = static_cast<std::int32_t>(
                NumberIn(QStringLiteral("--interval"), parser.value(QStringLiteral("interval")), 1,
                         86400000));
        if (parser.isSet(QStringLiteral("count")))
            r.count = NumberIn(QStringLiteral("--count"), parser.value(QStringLiteral("count")), 1,
                               1000000000000);
        break;
    default:
        break;
    }
}

CliRequest Parse(QCommandLineParser& parser, const QStringList& arguments,
                 const PortRegister& portRegister) {
    if (!parser.parse(NegativeNumbersAsArguments(arguments)))
        throw UsageError{parser.errorText() + QStringLiteral(" (see --help)")};
    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        throw UsageError{QStringLiteral("give a command (see --help)")};
    const CommandSpec& spec = FindCommand(args.takeFirst());
    if (args.size() < spec.minArguments || args.size() > spec.maxArguments)
        throw UsageError{args.size() < spec.minArguments
                             ? QStringLiteral("%1 needs an argument (see --help)").arg(spec.name)
                             : QStringLiteral("%1 does not take \"%2\" (see --help)")
                                   .arg(spec.name, args.at(spec.maxArguments))};
    CheckOptionsBelong(parser, spec);
    CliRequest request;
    request.command = spec.command;
    ReadLinkOptions(parser, portRegister, request);
    ReadCommandArguments(parser, args, request);
    return request;
}

} // namespace

QString CommandName(CliCommand command) {
    for (const CommandSpec& spec : Commands())
        if (spec.command == command)
            return QString::fromUtf8(spec.name);
    return {};
}

CliParse ParseCliArguments(const QStringList& arguments, const PortRegister& portRegister) {
    QCommandLineParser parser;
    DefineOptions(parser);
    CliParse result;
    try {
        result.request = Parse(parser, arguments, portRegister);
        result.outcome = CliParse::Outcome::Run;
    } catch (const UsageError& error) {
        result.outcome = CliParse::Outcome::Error;
        result.text = error.message;
    }
    // --help wins over whatever else is on the line, wrong or not.
    if (parser.isSet(QStringLiteral("help"))) {
        result.outcome = CliParse::Outcome::Help;
        result.text = parser.helpText() + QString::fromUtf8(kExitStatus);
    }
    return result;
}
