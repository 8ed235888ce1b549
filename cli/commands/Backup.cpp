// varnello-cli backup DIR: scans each port and saves every servo found into a new folder.
#include "varnello/bus/Backup.h"

#include "cli/CliSession.h"
#include "cli/Progress.h"
#include "cli/commands/Commands.h"

#include <nlohmann/json.hpp>

namespace {

void BackupArguments(const CliLine& line, CliRequest& request) {
    if (line.arguments[0].empty())
        throw UsageError{"backup takes a folder name, not an empty text"};
    request.values.texts["folder"] = line.arguments[0];
}

// The ports a backup scans: the simulated servo's, those given, or every listed port.
std::vector<std::string> PortsToBackUp(const CliRequest& request,
                                       const PortRegister& portRegister) {
    if (request.simulate)
        return {kSimulatedPort};
    std::vector<std::string> ports;
    for (const CliPort& port : request.ports)
        ports.push_back(port.name);
    if (ports.empty())
        for (const RegisteredPort& port :
             portRegister.Ports().value_or(std::vector<RegisteredPort>{}))
            ports.push_back(port.name);
    if (ports.empty())
        throw CliFailure{kExitPort, "no serial port is listed to back up; name one with --port"};
    return ports;
}

int Backup(const CliRequest& request, const CliContext& context) {
    const CliOutput& out = context.out;
    const std::string folder = request.values.Text("folder");
    BackupOptions options;
    // Without --timeout the echo of each probe tells how long to wait for its answer, so a
    // backup need not wait the exchange's full second for each of the 96 silent addresses.
    if (request.timeoutGiven)
        options.scan.timeout = std::chrono::milliseconds(request.timeoutMs);
    options.notes = [](const std::string& note) { CliOutput::Note(note); };
    options.open = SimulatedBusOpener(request);
    options.progress = [](const BackupProgress& progress) { ShowProgress(progress); };
    BackupReport report;
    try {
        report = BackupBus(folder, PortsToBackUp(request, context.portRegister), options);
    } catch (const BackupError& e) {
        throw CliFailure{kExitUsage, e.what()};
    }
    StandardErrorProgress().End();
    if (out.Json()) {
        out.Document(nlohmann::json::parse(BackupReportJson(folder, report)));
    } else {
        for (const BackupServo& s : report.manifest.servos)
            out.Line("PORT=" + s.port + " ID=" + std::to_string(s.id) +
                     " RATE=" + std::to_string(s.rate) + " VERSION=" + std::to_string(s.version) +
                     " FILE=" + s.file);
    }
    // Status 3 only when no port opened; a line that failed once open is the device's failure.
    if (report.manifest.servos.empty())
        throw CliFailure{!report.failures.empty() && report.unopened == report.failures.size()
                             ? kExitPort
                             : kExitNoAnswer,
                         report.failures.empty() ? "no servo answered, so nothing was saved"
                                                 : "nothing was saved: " + report.failures.front()};
    if (!report.failures.empty())
        throw CliFailure{kExitNoAnswer, Counted(report.failures.size(), "failure", "failures") +
                                            "; the backup holds the servos listed"};
    return kExitDone;
}

} // namespace

void SetBackupCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "backup";
    form.help =
        "  backup DIR                scan each port (--port more than once, or every listed "
        "port) and\n"
        "                            save every servo found into the new folder DIR: a parameter "
        "file\n"
        "                            per servo and the manifest bus.json (port, ID, rate, "
        "version,\n"
        "                            offset, time); never over an existing backup. Without "
        "--timeout\n"
        "                            each ID's answer is awaited as long as its echo tells "
        "(see scan).\n"
        "                            With --simulate it saves the simulated servo (port "
        "\"simulated\")";
    form.takes = LinkOptions();
    form.repeatable = {"port"};
    form.portOptional = true;
    form.minArguments = form.maxArguments = 1;
    form.read = BackupArguments;
    form.run = Backup;
    commands.Add(std::move(form));
}
