/*
 * Turns the arguments of varnello-cli into a CliParse: a request ready to run, a help or version
 * text, or a one-line error. The shared options and those of the command forms make one list,
 * which defines the parser, the shape check and the help. The parser writes into a CliLine through
 * references, so every option must be defined before the line is parsed. Request then finds the
 * command's form, checks that the options belong to it, reads the shared values and lets the form
 * read its own. Refusals travel as UsageError up to ParseCliArguments, which turns them into the
 * error outcome.
 */
#include "cli/CliOptions.h"

#include "cli/CliArguments.h"
#include "cli/commands/Commands.h"
#include "varnello/Version.h"
#include "varnello/platform/ArgumentShapes.h"
#include "varnello/protocol/RateTable.h"
#include "varnello/servo/ServoOperations.h"

#include <CLI/CLI.hpp>
#include <algorithm>

using namespace varnello;

namespace {

const char* kIntroduction = "Sets up QLX 3.0 servos through a serial port, without a window.";

const char* kClosing =
    R"(The simulated line of --simulate lives for one run: "restore --simulate DIR" writes the backup
into a fresh one, shaped by the same options (--sim-servo, --sim-id, ...), on each of the
backup's ports, so a backup taken with --simulate and the same of these options restores and
checks cleanly, and nothing is kept. One servo is on it, ID 1 at 115200 bit/s, unless --sim-id
and --sim-rate or --sim-servo say otherwise. A --sim-servo ITEM is slave, version=V (0 to 255), delay=MS (its answer delay)
or a fault: silent, short-reply, long-reply, garbled-answer, wrong-id-answer, bad-guards,
ignore-memory-write. Servos on one line answer as varnello-sim's do: a frame for an ID is
answered by each servo with that ID at the line's rate, the ID read by every servo at that
rate, and answers at the same time collide (the bitwise AND of their bytes).

Without --id the servo on the line is found first: by the ID read at --rate, or at each rate
in turn. With --id and no --rate the rate is 115200.

While scan, backup and restore run, one line on standard error says where they are ("scanning
COM3 at 625000 bit/s: ID 17 (49 of 96), about 2 s left"), rewritten in place and cleared before
the result. It is shown only when standard error is a terminal: a pipe or a file gets none of
it, and standard output never does.)";

// The options every command may share, ahead of the commands' own in --help.
const CliOption kSharedOptions[] = {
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
    {"--sim-servo",
     "a servo on the simulated line, ID[:RATE][:ITEM,...] (rate 115200 unless given; ITEM "
     "below); more than once for several, in plug order; not with --sim-id, --sim-rate or "
     "--sim-slave",
     "SPEC"},
    {"--sim-wire-time",
     "each byte on the simulated line takes its time on the wire (12 bit times, 8E2)", nullptr},
    {"--sim-answer-delay",
     "every simulated servo begins each answer MS ms after the frame, 0 to 1000, up to 3 "
     "decimals (default 0)",
     "MS"},
    {"--sim-latency-timer",
     "the simulated adapter holds received bytes until 62 wait or MS ms, 1 to 255, have passed "
     "(default: no timer)",
     "MS"},
    {"--sim-adapter-fault",
     "make the simulated adapter faulty: no-echo (nothing reaches the line or comes back), "
     "echo-only (the servos have no power), garbled-at:RATE (bytes received at RATE arrive XOR "
     "0x55); more than once for several",
     "F"},
};

// Options any command that takes them may be given more than once.
const char* const kRepeatableEverywhere[] = {"sim-servo", "sim-adapter-fault"};

const CliOption kVersionOption = {"--version", "print the program's version and exit", nullptr};

// The long name of an option: "-o,--output" is "output".
std::string LongName(const std::string& names) {
    // In "-o,--output" the last "--" is at index 3, so the name starts at 5. Names without a short
    // form, such as "--port", start at 2. These long names are the keys of CliLine's maps and of
    // the forms' lists.
    return names.substr(names.rfind("--") + 2);
}

// Every option in the order --help shows it: the shared ones, each command's own (an option two
// commands share once), then --version.
std::vector<CliOption> AllOptions(const CliCommands& commands) {
    std::vector<CliOption> options(std::begin(kSharedOptions), std::end(kSharedOptions));
    // An option two forms declare keeps the help and value name of the first form. Adding it twice
    // would make the parser throw, since it takes each name once.
    for (const CliCommandForm& form : commands.Forms())
        for (const CliOption& option : form.own)
            if (std::none_of(options.begin(), options.end(), [&](const CliOption& o) {
                    return LongName(o.names) == LongName(option.names);
                }))
                options.push_back(option);
    options.push_back(kVersionOption);
    return options;
}

// Every option and switch as the shape check knows them; help is a switch like any other.
std::vector<OptionShape> Shapes(const std::vector<CliOption>& options) {
    // Help is put in by hand because AllOptions does not list it; DefineOptions likewise adds it
    // apart from the rest.
    std::vector<OptionShape> shapes = {{"help", 'h', nullptr}};
    for (const CliOption& o : options) {
        const std::string names = o.names;
        // The short letter is the second character when the names start with a single dash:
        // "-o,--output" gives 'o', while "--port" gives '\0' for none. A null value marks a
        // switch, as in CliOption.
        shapes.push_back({LongName(names),
                          names.rfind("-", 0) == 0 && names[1] != '-' ? names[1] : '\0', o.value});
    }
    return shapes;
}

std::string Description(const CliCommands& commands) {
    std::string text = std::string(kIntroduction) + "\n\nCommands:\n";
    for (const CliCommandForm& form : commands.Forms())
        text += form.help + '\n';
    return text + '\n' + kClosing;
}

// The parser with every option. Each option keeps all its values, so that a second one is
// refused by this program's own check, with its own words. Help is a plain switch, counted like
// the others: the parser's own help switch ends the parse with an exception of its own.
void DefineOptions(CLI::App& app, const CliCommands& commands,
                   const std::vector<CliOption>& options, CliLine& line) {
    app.description(Description(commands));
    app.footer(kExitStatusHelp);
    // Called without a name, this removes the parser's built-in help option, which would otherwise
    // clash with the "-h,--help" switch added next.
    app.set_help_flag();
    app.add_flag("-h,--help", line.switches["help"], "show this text and exit");
    app.get_formatter()->column_width(30);
    for (const CliOption& o : options) {
        const std::string name = LongName(o.names);
        // Indexing the map creates the entry and binds the parser to it; references into a
        // std::map stay valid as later options add theirs. One value is taken for each time the
        // option is given, so in "--port COM3 scan" the word scan is left for the command, while
        // TakeAll keeps the values of a repeated option in order.
        if (o.value != nullptr)
            app.add_option(o.names, line.values[name], o.help)
                ->expected(1)
                ->allow_extra_args(false)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->type_name(o.value);
        else
            app.add_flag(o.names, line.switches[name], o.help);
    }
    // One positional list takes the command's name and its arguments together; Request splits off
    // the first item.
    app.add_option("command", line.arguments, "what to do (above)")
        ->type_name("<command> [arguments]");
}

const CliCommandForm& FindCommand(const CliCommands& commands, const std::string& name) {
    if (const CliCommandForm* form = commands.Find(name))
        return *form;
    throw UsageError{"unknown command \"" + name + "\" (see --help)"};
}

bool Takes(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Walks the options as they came on the line, so the first offending one is named. It relies on
// parse_order listing an option once for each time it was given.
void CheckOptionsBelong(const CLI::App& app, const CliCommandForm& form) {
    std::vector<std::string> seen;
    for (const CLI::Option* option : app.parse_order()) {
        if (!option->nonpositional())
            continue;
        const std::string name = LongName(option->get_name());
        // Every command accepts --json, so forms do not list it, and repeating it does no harm.
        // Help and version need no such case: ParseCliArguments answers them before Request runs.
        if (name == "json")
            continue;
        // A form's own options count as taken without being named again in takes.
        const bool own = std::any_of(form.own.begin(), form.own.end(),
                                     [&](const CliOption& o) { return LongName(o.names) == name; });
        if (!own && !Takes(form.takes, name)) {
            if (const auto refusal = form.refusals.find(name); refusal != form.refusals.end())
                throw UsageError{refusal->second};
            throw UsageError{std::string(form.name) + " does not take --" + name + " (see --help)"};
        }
        const bool repeatable =
            Takes(form.repeatable, name) ||
            std::find(std::begin(kRepeatableEverywhere), std::end(kRepeatableEverywhere), name) !=
                std::end(kRepeatableEverywhere);
        // With "--id 1 --id 2" the first pass records "id" and the second throws. This is what
        // lets CliLine::Value return the first value without losing another.
        if (Takes(seen, name) && !repeatable)
            throw UsageError{"--" + name + " is given more than once"};
        seen.push_back(name);
    }
}

// The simulated line's servos and adapter; each option goes with --simulate.
void ReadSimulationOptions(const CliLine& line, CliRequest& r) {
    // Past this loop, a run without --simulate has none of the simulation options set, so the rest
    // adds no servo, delay or fault for it.
    for (const std::string& option : SimulationOptions())
        if (!r.simulate && option != "simulate" && line.IsSet(option))
            throw UsageError{"--" + option + " goes with --simulate"};
    // Any one of the three is enough to describe the lone servo; what is not given keeps the
    // default of SimulatedServoSpec. With none of them and no --sim-servo, the list of servos is
    // left as it was.
    const bool lone = line.IsSet("sim-id") || line.IsSet("sim-rate") || line.IsSet("sim-slave");
    if (lone && line.IsSet("sim-servo"))
        throw UsageError{"--sim-id, --sim-rate and --sim-slave describe a lone servo; with "
                         "--sim-servo, give each servo's ID, rate and slave item there"};
    SimulatedLineDescription& d = r.simLine;
    if (lone) {
        SimulatedServoSpec servo;
        if (line.IsSet("sim-id"))
            servo.id = static_cast<int>(
                NumberIn("--sim-id", line.Value("sim-id"), qlx::kMinId, qlx::kMaxId));
        // The servo gets the operating rate from the table's row, not the number as typed.
        // RateRowOf throws rather than return a negative row, so the index is valid.
        if (line.IsSet("sim-rate"))
            servo.rate = kRateTable[static_cast<std::size_t>(
                                        RateRowOf("--sim-rate", line.Value("sim-rate")))]
                             .operating;
        servo.slave = line.IsSet("sim-slave");
        d.servos.push_back(servo);
    }
    // The parsers of simulated items throw SimulatedOptionError, but ParseCliArguments catches
    // UsageError, so the refusal is rethrown as one with its text unchanged.
    try {
        for (const std::string& servo : line.Values("sim-servo"))
            d.servos.push_back(ParseSimulatedServo("--sim-servo", servo));
        if (line.IsSet("sim-answer-delay"))
            d.faults.answerDelay =
                ParseAnswerDelay("--sim-answer-delay", line.Value("sim-answer-delay"));
        if (line.IsSet("sim-latency-timer"))
            d.adapter.latencyTimer =
                ParseLatencyTimer("--sim-latency-timer", line.Value("sim-latency-timer"));
        for (const std::string& fault : line.Values("sim-adapter-fault"))
            AddAdapterFault("--sim-adapter-fault", fault, d.adapter);
    } catch (const SimulatedOptionError& refusal) {
        throw UsageError{refusal.what()};
    }
    d.adapter.wireTime = line.IsSet("sim-wire-time");
}

// Where the servo is and how long to wait, for every command that talks to one.
void ReadLinkOptions(const CliLine& line, const CliCommandForm& form, CliRequest& r) {
    r.json = line.IsSet("json");
    // Read ahead of the early return below, so that a command that takes --timeout but not
    // --simulate still gets it. The upper limit is ten minutes.
    if (line.IsSet("timeout")) {
        r.timeoutMs =
            static_cast<std::int32_t>(NumberIn("--timeout", line.Value("timeout"), 1, 600000));
        r.timeoutGiven = true;
    }
    // Taking "simulate" marks a command that talks to a servo, as LinkOptions includes it. For the
    // others, the ports, ID and rates stay as CliRequest starts them.
    if (!Takes(form.takes, "simulate"))
        return;
    r.simulate = line.IsSet("simulate");
    // Ports are resolved before the clash with --simulate is checked, so an unknown port name is
    // refused first. The register pointer must be set by now; ParseCliArguments does so before the
    // parse.
    for (const std::string& port : line.Values("port"))
        r.ports.push_back(ResolvePort(port, *line.portRegister));
    if (r.simulate && !r.ports.empty())
        throw UsageError{"give either --port or --simulate, not both"};
    ReadSimulationOptions(line, r);
    // The text uses r.command, which Request must therefore fill before this call. Forms with
    // portOptional go on with an empty list, which their commands read as every listed port or as
    // ports named by a backup.
    if (!r.simulate && r.ports.empty() && Takes(form.takes, "port") && !form.portOptional)
        throw UsageError{r.command + " needs --port P (see \"varnello-cli ports\") or --simulate"};
    if (line.IsSet("id"))
        r.id = static_cast<int>(NumberIn("--id", line.Value("id"), qlx::kMinId, qlx::kMaxId));
    // A form that lists "rate" as repeatable gets its rows in scanRateRows and leaves rateIndex
    // empty; other forms get the single row in rateIndex.
    if (Takes(form.repeatable, "rate")) {
        // Rates to try: each once, in the table's order.
        for (std::size_t row = 0; row < kRateTable.size(); ++row)
            for (const std::string& rate : line.Values("rate"))
                if (RateRowOf("--rate", rate) == static_cast<int>(row)) {
                    r.scanRateRows.push_back(static_cast<int>(row));
                    // Stopping at the first match keeps a repeated rate from adding its row again:
                    // "--rate 625000 --rate 625000" yields one row.
                    break;
                }
    } else if (line.IsSet("rate")) {
        r.rateIndex = RateRowOf("--rate", line.Value("rate"));
    }
}

void ParseShaped(CLI::App& app, const std::vector<std::string>& given,
                 const std::vector<OptionShape>& shapes) {
    if (const auto error = ParseShapedLine<CLI::ParseError>(app, given, shapes))
        throw UsageError{*error};
}

CliRequest Request(const CLI::App& app, const CliCommands& commands, CliLine& line) {
    if (line.arguments.empty())
        throw UsageError{"give a command (see --help)"};
    const CliCommandForm& form = FindCommand(commands, line.arguments.front());
    // With the name gone, index 0 is the command's first argument, both for the count checks below
    // and for the form's read.
    line.arguments.erase(line.arguments.begin());
    const int given = static_cast<int>(line.arguments.size());
    if (given < form.minArguments)
        throw UsageError{std::string(form.name) + " needs an argument (see --help)"};
    // The index maxArguments is that of the first surplus argument: with a limit of 0 and one
    // argument given, item 0 is quoted. The test guarantees that it exists.
    if (given > form.maxArguments)
        throw UsageError{std::string(form.name) + " does not take \"" +
                         line.arguments[static_cast<std::size_t>(form.maxArguments)] +
                         "\" (see --help)"};
    // Must come before any value is read. ReadLinkOptions returns early for a command without
    // "simulate", so a stray --port would otherwise be ignored in silence.
    CheckOptionsBelong(app, form);
    CliRequest request;
    request.command = form.name;
    ReadLinkOptions(line, form, request);
    // A form may leave read empty, and calling an empty std::function throws. It runs after the
    // shared options, so it can check its own values against the ports, ID or --simulate already
    // in the request.
    if (form.read)
        form.read(line, request);
    request.run = form.run;
    return request;
}

// The help as a reader wants it: the usage line first, then what the program does, the options
// and the exit statuses. The parser puts its own usage line after the description.
std::string HelpText(const CLI::App& app) {
    std::string text = app.help();
    const std::size_t usage = text.find("Usage: ");
    const std::size_t options = text.find("\nOptions:");
    // Cuts from the parser's usage line up to the line break before "Options:", which leaves the
    // description in front intact. If either mark is missing or they come in another order,
    // nothing is cut and the usage line is still put on top.
    if (usage != std::string::npos && options != std::string::npos && usage < options)
        text.erase(usage, options - usage);
    return "Usage: varnello-cli [options] <command> [arguments]\n\n" + text;
}

// --help (or -h, -?) anywhere before "--" wins over whatever else is on the line, wrong or not;
// --version wins over everything but help.
bool AsksFor(const std::vector<std::string>& arguments, std::initializer_list<const char*> names) {
    // Item 0 is the program's name. Words are compared whole and without regard to their place, so
    // "--port --help" asks for help too.
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i)
        for (const char* name : names)
            if (arguments[i] == name)
                return true;
    return false;
}

} // namespace

CliParse ParseCliArguments(const std::vector<std::string>& arguments,
                           const PortRegister& portRegister) {
    const CliCommands& commands = AllCommands();
    const std::vector<CliOption> options = AllOptions(commands);
    CLI::App app("", "varnello-cli");
    CliLine line;
    line.portRegister = &portRegister;
    DefineOptions(app, commands, options, line);
    CliParse result;
    // This search comes before the parse, so that a line the parser would refuse still gets its
    // help or version text.
    bool help = AsksFor(arguments, {"--help", "-h", "-?"});
    bool version = !help && AsksFor(arguments, {"--version"});
    if (!help && !version) {
        try {
            // The parser gets the line without the program's name; an empty list has none to skip,
            // and stepping past its end would be undefined.
            ParseShaped(app,
                        std::vector<std::string>(arguments.begin() + (arguments.empty() ? 0 : 1),
                                                 arguments.end()),
                        Shapes(options));
            // Also where "--" was an option's value, so that the search above stopped short.
            help = line.switches.at("help") > 0;
            version = !help && line.switches.at("version") > 0;
            if (!help && !version) {
                // Request stays inside the try block, so that refusals by the form's own read end
                // as an error outcome like those of the parse.
                result.request = Request(app, commands, line);
                result.outcome = CliParse::Outcome::Run;
                return result;
            }
        } catch (const UsageError& error) {
            result.outcome = CliParse::Outcome::Error;
            result.text = error.message;
            return result;
        }
    }
    // Reached only when help or version was asked for, by the search or by the parsed switches; a
    // run and an error have returned above.
    result.outcome = help ? CliParse::Outcome::Help : CliParse::Outcome::Version;
    result.text = help ? HelpText(app) : "varnello-cli " + std::string(kVarnelloVersion) + "\n";
    return result;
}
