// varnello-cli restore DIR: writes each servo of a backup back; restore --check DIR compares the
// bus with the backup and writes nothing.
#include "cli/CliSession.h"
#include "cli/Progress.h"
#include "cli/commands/Commands.h"
#include "varnello/bus/Backup.h"
#include "varnello/platform/PortName.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace {

// --map OLD=NEW: OLD as the backup names the port, NEW a port to open now.
std::vector<std::pair<std::string, std::string>> ReadPortMap(const CliLine& line) {
    std::vector<std::pair<std::string, std::string>> portMap;
    for (const std::string& text : line.Values("map")) {
        // The first '=' parts the text, so COM3=COM7 gives OLD COM3 and NEW COM7, and a further
        // '=' would belong to NEW. A text with either side empty is refused.
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
            throw UsageError{"--map takes OLD=NEW, the backup's port and the port it is now, "
                             "not \"" +
                             text + "\""};
        const std::string from = text.substr(0, equals);
        const std::string newPort = text.substr(equals + 1);
        std::string why;
        // Only NEW is resolved to a port of this system; OLD stays as typed, since it stands for a
        // name in the backup, which need not exist here any more.
        const auto to = ResolvePortName(newPort, *line.portRegister, &why);
        if (!to)
            throw UsageError{ComNumber(newPort) ? why : "--map's NEW " + why};
        // A second entry for the same OLD is refused, as one port of the backup cannot lead to two
        // ports now.
        for (const auto& [was, is] : portMap)
            if (was == from)
                throw UsageError{"--map names " + from + " twice"};
        portMap.emplace_back(from, to->name);
    }
    return portMap;
}

// Refuses what can be told from the command line alone and stores the rest for Restore and Check.
// Reading arguments[0] needs no test that it is there, as the form asks for exactly one argument.
void RestoreArguments(const CliLine& line, CliRequest& request) {
    if (line.arguments[0].empty())
        throw UsageError{"restore takes a folder name, not an empty text"};
    request.values.texts["folder"] = line.arguments[0];
    const bool force = line.IsSet("force");
    const bool check = line.IsSet("check");
    if (force && check)
        throw UsageError{"--check writes nothing, so --force does not go with it"};
    // Both switches are stored as 0 or 1 whether given or not; Restore reads them back with
    // Switch.
    request.values.numbers["force"] = force;
    request.values.numbers["check"] = check;
    const auto portMap = ReadPortMap(line);
    if (request.simulate && !portMap.empty())
        throw UsageError{"--map names ports, and with --simulate every port of the backup "
                         "is a simulated servo: give one or the other"};
    request.values.pairs["map"] = portMap;
}

// The pairs become the PortMap that goes to CheckBus and RestoreBus alike; ReadPortMap has already
// refused a repeated OLD, so no pair competes with another here.
PortMap PortMapOf(const CliRequest& request) {
    const auto pairs = request.values.Pairs("map");
    return PortMap(pairs.begin(), pairs.end());
}

std::string ServoName(const BackupServo& servo) {
    return servo.port + " ID " + std::to_string(servo.id);
}

// A difference's value: a number where the field holds one (a parameter, VERSION, OFFSET), the
// text otherwise (SERVO's "missing (...)", ADAPTER's names).
nlohmann::json DifferenceValue(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // The whole text has to be one number that fits 64 bits: "250" becomes the number 250, while
    // "12 ab" stops at the space, leaves `at` short of `end` and stays text. An empty text and a
    // number too large stay text as well.
    if (!text.empty() && error == std::errc() && at == end)
        return value;
    return text;
}

// The --check half of Restore: CheckBus collects the differences, and this prints them and turns
// them into the exit status. They are printed before the failure is thrown, so a script gets both
// the list and kExitRefused.
int Check(const CliRequest& request, const CliOutput& out) {
    std::vector<BackupDifference> differences;
    try {
        CheckOptions options;
        options.ports = PortMapOf(request);
        options.notes = [](const std::string& n) { CliOutput::Note(n); };
        options.open = SimulatedBusOpener(request);
        options.progress = [](const BackupProgress& progress) { ShowProgress(progress); };
        differences = CheckBus(request.values.Text("folder"), options);
    } catch (const BackupError& e) {
        // A BackupError ends the command with the usage status and no list, which keeps it apart
        // from a bus that was compared and differs.
        throw CliFailure{kExitUsage, e.what()};
    }
    StandardErrorProgress().End();
    nlohmann::json list = nlohmann::json::array();
    for (const BackupDifference& d : differences) {
        if (out.Json())
            list.push_back({{"port", d.servo.port},
                            {"id", d.servo.id},
                            {"field", d.field},
                            {"bus", DifferenceValue(d.busValue)},
                            {"backup", DifferenceValue(d.backupValue)}});
        else
            out.Line(ServoName(d.servo) + ": " + d.field + " bus=" + d.busValue +
                     " backup=" + d.backupValue);
    }
    // With no difference the JSON document is still printed, with an empty list, so a script can
    // parse the output either way.
    if (out.Json())
        out.Document({{"differences", list}});
    if (!differences.empty())
        throw CliFailure{kExitRefused, "the bus differs from the backup in " +
                                           Counted(differences.size(), "place", "places")};
    CliOutput::Note("the bus matches the backup");
    return kExitDone;
}

int Restore(const CliRequest& request, const CliContext& context) {
    const CliOutput& out = context.out;
    // --check branches off before any RestoreOptions are filled in, so RestoreBus, the call that
    // writes, is not reached.
    if (request.values.Switch("check"))
        return Check(request, out);
    RestoreOptions options;
    options.force = request.values.Switch("force");
    options.ports = PortMapOf(request);
    options.notes = [](const std::string& note) { CliOutput::Note(note); };
    options.open = SimulatedBusOpener(request);
    options.progress = [](const BackupProgress& progress) { ShowProgress(progress); };
    std::vector<RestoreResult> results;
    try {
        results = RestoreBus(request.values.Text("folder"), options);
    } catch (const BackupError& e) {
        throw CliFailure{kExitUsage, e.what()};
    }
    // The progress display is ended before the results are printed, so that the two do not mix on
    // a terminal.
    StandardErrorProgress().End();
    nlohmann::json list = nlohmann::json::array();
    int lineFailures = 0;
    int refusals = 0;
    int otherAdapter = 0;
    for (const RestoreResult& r : results) {
        const std::string outcome = RestoreOutcomeText(r.outcome);
        if (out.Json())
            list.push_back({{"port", r.servo.port},
                            {"id", r.servo.id},
                            {"rate", r.servo.rate},
                            {"file", r.servo.file},
                            {"outcome", outcome},
                            {"detail", r.detail}});
        else
            out.Line(ServoName(r.servo) + ": " + outcome +
                     (r.detail.empty() ? "" : " (" + r.detail + ")"));
        // Sorts the outcomes into refusals and line failures, which decide the exit status below.
        // The default takes every outcome not named here, so a value added to RestoreOutcome
        // counts as a line failure until it gets a case of its own.
        switch (r.outcome) {
        case RestoreOutcome::Restored:
            break;
        case RestoreOutcome::AdapterDiffers:
            // Counted in both: refusals feeds the total and the exit status, while otherAdapter
            // only adds the --map hint to the message.
            ++otherAdapter;
            ++refusals;
            break;
        case RestoreOutcome::Missing:
        case RestoreOutcome::VersionDiffers:
        case RestoreOutcome::Refused:
        case RestoreOutcome::ReadBackDiffers:
        case RestoreOutcome::OffsetDiffers:
            ++refusals;
            break;
        default:
            ++lineFailures;
        }
    }
    if (out.Json())
        out.Document({{"servos", list}});
    const int notRestored = lineFailures + refusals;
    // Of 5 servos with one AdapterDiffers, one Missing and one outcome from the default case,
    // refusals is 2 and lineFailures 1, so 3 of 5 are reported as not restored, with the --map
    // hint. One line failure outweighs any number of refusals: the status is then kExitNoAnswer.
    if (notRestored > 0)
        throw CliFailure{lineFailures > 0 ? kExitNoAnswer : kExitRefused,
                         std::to_string(notRestored) + " of " +
                             Counted(results.size(), "servo", "servos") +
                             (notRestored == 1 ? " was" : " were") + " not restored" +
                             (otherAdapter > 0 ? "; where a port leads to another adapter, give "
                                                 "--map OLD=NEW for the port its servos are on "
                                                 "now, or --force"
                                               : "")};
    return kExitDone;
}

} // namespace

void SetRestoreCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "restore";
    form.help =
        "  restore DIR               write each servo of the backup in DIR back, through the guard "
        "test\n"
        "                            and with a read-back, then its offset; a servo that is "
        "missing or\n"
        "                            of another version is refused unless --force. Prints one "
        "line per\n"
        "                            servo and its outcome. A port that leads to another adapter\n"
        "                            than the backup recorded (USB adapters take their names in "
        "the\n"
        "                            order they are found) is refused, naming both, unless "
        "--force or\n"
        "                            --map OLD=NEW says where its servos are now\n"
        "  restore --check DIR       compare the bus with the backup, writing nothing; one line "
        "per\n"
        "                            difference: servo, field, bus value, backup value";
    form.takes = SimulationOptions();
    form.own = {{"--force",
                 "restore: write also a servo that is missing, of another version or on another "
                 "adapter",
                 nullptr},
                {"--map",
                 "restore: the servos the backup has on port OLD are on NEW now (its adapter is "
                 "not compared); more than once for several ports",
                 "OLD=NEW"},
                {"--check", "restore: compare the bus with the backup, write nothing", nullptr}};
    // Without this entry --map could not be given for several ports; ReadPortMap goes through one
    // value for each time it is given.
    form.repeatable = {"map"};
    form.minArguments = form.maxArguments = 1;
    form.read = RestoreArguments;
    form.run = Restore;
    commands.Add(std::move(form));
}
