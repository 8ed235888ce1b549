// varnello-cli scan: every ID at every rate (or at each --rate given) on each port, and the list
// of the servos that answer.
#include "cli/CliSession.h"
#include "cli/Progress.h"
#include "cli/ScanNotes.h"
#include "cli/commands/Commands.h"
#include "varnello/protocol/RateTable.h"
#include "varnello/serial/CommX.h"

#include <nlohmann/json.hpp>

namespace {

// Both ends of the range count: IDs 0 to 31 make 32 probes for each rate.
constexpr std::size_t kIdsToScan = qlx::kMaxId - qlx::kMinId + 1;

// The rows of the rate table to scan.
std::vector<int> RowsToScan(const CliRequest& request) {
    // Rates are handled as row numbers of kRateTable, and an empty scanRateRows stands for every
    // row. Scan and ScanPort both ask here, so the total of the progress and the loop over the
    // rates agree.
    std::vector<int> rows = request.scanRateRows;
    if (rows.empty())
        for (std::size_t row = 0; row < kRateTable.size(); ++row)
            rows.push_back(static_cast<int>(row));
    return rows;
}

// Every ID at every rate, by the stretch read: it carries the ID, has a short answer and changes
// nothing in the servo. `probed` of the run's `total` probes came before this port's.
std::vector<ScannedServo> ScanPort(const CliRequest& request, const CliPort& port,
                                   CliSession& session, std::vector<std::string>& refusals,
                                   std::vector<std::string>& unechoed, std::size_t probed,
                                   std::size_t total) {
    std::vector<ScannedServo> found;
    std::optional<ScopedAnswerWait> wait;
    session.WaitAsTheEchoTells(request, wait);
    for (const int row : RowsToScan(request)) {
        const std::int32_t rate = kRateTable[static_cast<std::size_t>(row)].operating;
        CliOutput::Note("scanning " + port.name + " at " + std::to_string(rate) +
                        " bit/s, IDs 0 to 31");
        // The count moves on by the whole row before its first probe, so a row left early by a
        // break still counts as done and the next one starts at the right number. With 3 rates on
        // each of 2 ports the total is 192; the second port starts at 96, its second row at 128,
        // and ID 5 there shows 133.
        const std::size_t rowStart = probed;
        probed += kIdsToScan;
        for (int id = qlx::kMinId; id <= qlx::kMaxId; ++id) {
            ShowProgress(ScanProgress{
                port.name, rate, id, rowStart + static_cast<std::size_t>(id - qlx::kMinId), total});
            const ServoAddress at{id, rate};
            ServoStatus probe = ServoStatus::Ok;
            try {
                probe = session.Servo().Probe(at);
            } catch (const ECommError&) {
                // A rate the port refuses says nothing of the other rates: they are scanned,
                // and the refusal is this port's failure.
                if (session.HungUp())
                    throw;
                // The refusal is kept for the end, where it makes the command fail, and the break
                // leaves this rate only: what was refused is the rate, so its other IDs are not
                // tried.
                refusals.push_back(session.SettingRefused().message);
                CliOutput::Note(refusals.back());
                break;
            }
            // A port that hung up ends the whole scan, not this rate only, as Scan passes on a
            // failure whose status is not kExitPort.
            if (probe == ServoStatus::PortHungUp)
                throw CliFailure{kExitNoAnswer, HungUpText(port.name)};
            // Not even the echo within the time-out: nothing at this rate can answer.
            if (probe == ServoStatus::NoReply && !request.timeoutGiven &&
                session.Servo().Protocol().LastReceived() == 0) {
                // This early end applies only without --timeout: where a time-out was given, the
                // remaining IDs are probed even if no echo comes back.
                unechoed.push_back(NoEchoText(port.name, rate));
                CliOutput::Note(unechoed.back());
                break;
            }
            if (probe != ServoStatus::Ok)
                continue;
            std::string image;
            // A servo that answered the probe is listed even when its memory cannot be read; it
            // then has version -1 and slave false.
            const bool read = session.Servo().ReadParameters(at, image) == ServoStatus::Ok;
            ParameterSet set;
            ImageToControls(image, set);
            found.push_back({port, id, rate, read ? ImageByte(image, image_pos::kVersion) : -1,
                             read && set.slave});
            CliOutput::Note(port.name + ": " + DeviceText(at) + " answers");
        }
    }
    return found;
}

// The notes belong to the result: JSON has them as a second list beside the servos, and text
// output puts them after the servo lines.
void PrintScan(const std::vector<ScannedServo>& found, const std::vector<std::string>& notes,
               const CliOutput& out) {
    if (out.Json()) {
        nlohmann::json servos = nlohmann::json::array();
        for (const ScannedServo& s : found)
            servos.push_back({{"port", s.port.name},
                              {"path", s.port.path},
                              {"id", s.id},
                              {"rate", s.rate},
                              {"version", s.version},
                              {"slave", s.slave}});
        out.Document({{"servos", servos}, {"notes", notes}});
        return;
    }
    // PATH only where the port was named by its COM name: a path given is the port itself.
    for (const ScannedServo& s : found)
        out.Line("PORT=" + s.port.name +
                 (s.port.path == s.port.name ? "" : " PATH=" + s.port.path) +
                 " ID=" + std::to_string(s.id) + " RATE=" + std::to_string(s.rate) +
                 " VERSION=" + std::to_string(s.version) + " SLAVE=" + (s.slave ? "1" : "0"));
    for (const std::string& note : notes)
        out.Line("note: " + note);
}

int Scan(const CliRequest& request, const CliContext& context) {
    // --simulate sets aside any ports given and scans the one simulated port; otherwise the --port
    // values count, and without them every port listed. A register that cannot be read gives an
    // empty list and so the same failure as a system with no ports.
    std::vector<CliPort> ports = request.ports;
    if (request.simulate)
        ports = {{kSimulatedPort, kSimulatedPort}};
    else if (ports.empty())
        for (const RegisteredPort& port :
             context.portRegister.Ports().value_or(std::vector<RegisteredPort>{}))
            ports.push_back({port.name, port.devicePath});
    if (ports.empty())
        throw CliFailure{kExitPort, "no serial port is listed to scan; name one with --port"};
    std::vector<ScannedServo> found;
    std::vector<std::string> refusals;
    std::vector<std::string> unechoed;
    int unopened = 0;
    const std::size_t probesPerPort = RowsToScan(request).size() * kIdsToScan;
    std::size_t probed = 0;
    for (const CliPort& port : ports) {
        // Each port uses up its share of the probes even if it cannot be opened, so the progress
        // of the ports after it starts at the right number.
        const std::size_t before = probed;
        probed += probesPerPort;
        try {
            // The session lives inside the loop, so one port is done with before the next is
            // opened. The inner try sits within its scope because turning an ECommError into a
            // failure needs the session.
            CliSession session(request, port);
            try {
                const auto servos = ScanPort(request, port, session, refusals, unechoed, before,
                                             ports.size() * probesPerPort);
                found.insert(found.end(), servos.begin(), servos.end());
            } catch (const ECommError&) {
                throw session.SettingRefused();
            }
        } catch (const CliFailure& failure) {
            // A port that fails with kExitPort is noted and the scan goes on with the next; any
            // other failure ends the scan before the list is printed.
            if (failure.exitStatus != kExitPort)
                throw;
            ++unopened;
            CliOutput::Note(failure.message);
        }
    }
    std::vector<std::string> notes = SharedIdNotes(found);
    notes.insert(notes.end(), refusals.begin(), refusals.end());
    notes.insert(notes.end(), unechoed.begin(), unechoed.end());
    StandardErrorProgress().End();
    PrintScan(found, notes, context.out);
    // The list is out by now, so servos found are shown even when the command fails. Only the
    // first failure that applies is thrown: unopened ports, refused rates, rates without an echo,
    // nothing found. With 1 of 3 ports unopened and one rate refused, the status is kExitPort, and
    // the refusal is seen in the notes.
    if (unopened > 0)
        throw CliFailure{kExitPort, std::to_string(unopened) + " of " +
                                        Counted(ports.size(), "port", "ports") +
                                        " could not be opened"};
    if (!refusals.empty())
        throw CliFailure{kExitNoAnswer,
                         refusals.size() == 1
                             ? "1 bit rate was refused, so servos at it were not looked for"
                             : std::to_string(refusals.size()) +
                                   " bit rates were refused, so servos at them were not looked "
                                   "for"};
    if (!unechoed.empty())
        throw CliFailure{kExitNoAnswer, "not even the echo came back at " +
                                            Counted(unechoed.size(), "rate", "rates") +
                                            ", so servos there were not looked for"};
    // Reached only when every port opened and no rate was given up, so "no servo answered" speaks
    // for the whole range asked for.
    if (found.empty())
        throw CliFailure{kExitNoAnswer, "no servo answered"};
    return kExitDone;
}

} // namespace

void SetScanCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "scan";
    form.help = "  scan                      try every ID at every rate (or at each --rate given) "
                "on each port\n"
                "                            (--port more than once, or every listed port) and "
                "list the servos\n"
                "                            that answer. Without --timeout each probe's answer "
                "is awaited\n"
                "                            25 ms after its echo (or the longest echo delay "
                "seen and 10 ms,\n"
                "                            when longer), plus its time on the wire: about 25 ms "
                "a silent ID";
    // The scan goes through the IDs itself, so "id" is not among its options as it is for move and
    // offset.
    form.takes = LinkAnd({"rate"});
    form.repeatable = {"port", "rate"};
    form.portOptional = true;
    form.run = Scan;
    commands.Add(std::move(form));
}
