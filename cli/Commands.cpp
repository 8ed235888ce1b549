#include "cli/Commands.h"

#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/ScanNotes.h"
#include "varnello/angles/Angles.h"
#include "varnello/bus/Backup.h"
#include "varnello/bus/SimulatedBus.h"
#include "varnello/files/ParameterFile.h"
#include "varnello/files/StrictParameterFile.h"
#include "varnello/ini/IniStore.h"
#include "varnello/serial/CommX.h"
#include "varnello/system/SafeFileWriter.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

using namespace varnello;

namespace {

// "1 place", "2 places".
std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// What a command needs before the port opens.
struct Prepared {
    ParameterSet fileSet; // write
};

CliFailure NoAnswer(const CliSession& session, const std::string& what) {
    std::string text = session.Device() + " did not answer " + what;
    if (session.RateAssumed())
        text += "; the servo may be at another rate: give --rate, or leave out --id to search";
    return {kExitNoAnswer, text};
}

// The exit status of a servo operation's code: a servo that refused or disagrees is 4, a line or
// a servo that did not answer as expected is 1.
int ExitStatusFor(ServoStatus status) {
    switch (status) {
    case ServoStatus::Ok:
        return kExitDone;
    case ServoStatus::GuardTestFailed:
    case ServoStatus::ReadBackDiffers:
        return kExitRefused;
    default:
        return kExitNoAnswer;
    }
}

// Ends the command unless the operation succeeded, naming the exchange it stopped at. Once a
// write frame has gone out, a failure leaves the servo's state unknown, and the line says so.
void Require(CliSession& session, ServoStatus status) {
    if (status == ServoStatus::Ok)
        return;
    const ServoExchange at = session.Servo().LastExchange();
    const std::string exchange(ServoExchangeText(at));
    std::string why = status == ServoStatus::PortHungUp
                          ? "the line hung up during " + exchange + " with " + session.Device() +
                                " (was the adapter unplugged?)"
                          : NoAnswer(session, exchange).message;
    if (status == ServoStatus::BadReply)
        why = session.Device() + " did not answer " + exchange +
              " correctly: the reply was late or garbled" +
              (at == ServoExchange::MemoryWrite || at == ServoExchange::IdWrite ||
                       at == ServoExchange::Position
                   ? ""
                   : ", also when asked again");
    if (at == ServoExchange::MemoryWrite || at == ServoExchange::IdWrite ||
        at == ServoExchange::ReadBack)
        why += "; the outcome of the write is unknown: the servo may already hold the new "
               "values, so read it to check";
    throw CliFailure{ExitStatusFor(status), why};
}

std::string ReadImage(CliSession& session) {
    std::string image;
    Require(session, session.Servo().ReadParameters(session.Address(), image));
    return image;
}

CliFailure GuardTestRefusal(const CliSession& session) {
    return {kExitRefused, "refused: the memory of " + session.Device() +
                              " fails the guard test, so nothing was written; check how the "
                              "servos are connected"};
}

// A command that writes back an image it has just read refuses a servo whose memory fails the
// guard test, as a parameter write does, before anything is written.
void RequireGuardTest(CliSession& session) {
    if (!CheckImageGuards(ReadImage(session)))
        throw GuardTestRefusal(session);
}

// The read's output: the file's thirteen keys, then the offset and the version.
CliRecord MemoryRecord(const std::string& image) {
    ParameterSet set;
    ImageToControls(image, set);
    CliRecord record = ParameterKeys(set);
    record.emplace_back("OFFSET", set.offset);
    record.emplace_back("VERSION", ImageByte(image, image_pos::kVersion));
    return record;
}

Prepared Prepare(const CliRequest& request) {
    Prepared prepared;
    std::string error;
    if (request.command == CliCommand::Write) {
        const auto set = LoadParameterFileStrictly(request.file, &error);
        if (!set)
            throw CliFailure{kExitUsage, error};
        prepared.fileSet = *set;
    }
    // Both tests of the save, now, so that a read is not made for a file that will not be saved:
    // the write test, and the load of the file there, which the save makes before it replaces
    // anything and which refuses a file it cannot read or that is too long. The write test goes
    // first: it refuses what is not a regular file, such as a FIFO, which the load would wait on.
    if (request.command == CliCommand::Read && !request.file.empty()) {
        std::string reason;
        if (!SafeFileWriter(request.file).Prepare(&reason))
            throw CliFailure{kExitUsage, reason};
        try {
            IniStore existing(request.file);
        } catch (const IniFileError& e) {
            throw CliFailure{kExitUsage, e.what()};
        }
    }
    return prepared;
}

int Ports(const PortRegister& portRegister, const CliOutput& out) {
    const auto ports = portRegister.Ports();
    if (!ports)
        CliOutput::Note("the port register cannot be read, and VARNELLO_PORTS names no port");
    nlohmann::json list = nlohmann::json::array();
    for (const RegisteredPort& port : ports.value_or(std::vector<RegisteredPort>{})) {
        if (out.Json())
            list.push_back({{"name", port.name}, {"path", port.devicePath}});
        else
            out.Line(port.name + ' ' + port.devicePath);
    }
    if (out.Json())
        out.Document({{"ports", list}});
    return kExitDone;
}

int Detect(CliSession& session, const CliOutput& out) {
    DetectedServo found;
    const ServoStatus status = session.Servo().Detect(session.Rate(), found);
    if (!found.address) // nothing answered the ID read
        throw NoServoAtAnyRate();
    session.Select(*found.address);
    if (status != ServoStatus::Ok)
        throw NoAnswer(session, "all the reads after its ID read");
    CliRecord record = {{"RATE", session.Rate()},
                        {"ID", session.Id()},
                        {"VERSION", found.version},
                        {"SLAVE", found.slave ? 1 : 0}};
    if (!found.slave) { // a slave's live values are not read
        // The move bar's resolution: tens of device units.
        const std::int32_t move = *found.live.position / 10;
        record.insert(record.end(), {{"POSITION", 10 * move},
                                     {"ANGLE", MoveAngle(move)},
                                     {"STRETCH", *found.live.stretch},
                                     {"SPEED", *found.live.speed}});
    }
    out.Record(record);
    return kExitDone;
}

int Read(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request);
    const std::string image = ReadImage(session);
    // The values are shown all the same: they are what the servo holds, and a script may need
    // them to see what went wrong.
    const bool guardsPass = CheckImageGuards(image);
    if (!guardsPass)
        CliOutput::Note("the memory of " + session.Device() +
                        " fails the guard test: its values may not be this servo's own (check how "
                        "the servos are connected); write, set-rate and offset refuse it");
    if (out.Json()) {
        nlohmann::json object = CliOutput::RecordJson(MemoryRecord(image));
        object["guard_test_passed"] = guardsPass;
        out.Document(std::move(object));
    } else {
        out.Record(MemoryRecord(image));
    }
    if (!request.file.empty()) {
        ParameterSet set;
        ImageToControls(image, set);
        std::string error;
        if (!SaveParameterFile(request.file, set, &error))
            throw CliFailure{kExitUsage, error};
    }
    return kExitDone;
}

int Write(const CliRequest& request, const ParameterSet& fileSet, CliSession& session,
          const CliOutput& out) {
    session.Reach(request);
    std::string readBack;
    const ServoStatus status = session.Servo().Program(session.Address(), fileSet, true, &readBack);
    if (status == ServoStatus::GuardTestFailed)
        throw GuardTestRefusal(session);
    if (status != ServoStatus::ReadBackDiffers)
        Require(session, status);
    ParameterSet got;
    ImageToControls(readBack, got);
    const CliRecord wanted = ParameterKeys(fileSet);
    const CliRecord found = ParameterKeys(got);
    std::string differences;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i].second != found[i].second)
            differences += (differences.empty() ? "" : ", ") + wanted[i].first + " wrote " +
                           std::to_string(wanted[i].second) + ", read " +
                           std::to_string(found[i].second);
    if (status == ServoStatus::ReadBackDiffers && differences.empty())
        differences = "a value outside the file's keys changed";
    if (!differences.empty())
        throw CliFailure{kExitRefused, "the read-back differs: " + differences};
    out.Record(MemoryRecord(readBack));
    return kExitDone;
}

std::string Hex(char byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x",
                  static_cast<unsigned>(static_cast<std::uint8_t>(byte)));
    return text;
}

int SetId(const CliRequest& request, CliSession& session, const CliOutput& out) {
    CliOutput::Note("every servo on the line takes the ID " + std::to_string(request.newId) +
                    "; connect only the servo to change");
    session.Reach(request);
    session.SelectId(request.newId);
    std::string reply;
    const ServoStatus status = session.Servo().WriteId(session.Address(), &reply);
    if (status == ServoStatus::WrongAnswer)
        throw CliFailure{kExitNoAnswer, "the ID write was answered with 0x" + Hex(reply[4]) +
                                            " instead of 0x" + Hex(reply[0]) +
                                            ": the ID may not have been taken"};
    Require(session, status);
    out.Record({{"ID", request.newId}});
    return kExitDone;
}

int SetRate(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request, true);
    RequireGuardTest(session);
    const std::int32_t rate = RateOfRow(request.newRateIndex);
    Require(session, session.Servo().WriteRate(session.Address(), rate));
    out.Record({{"RATE", rate}});
    return kExitDone;
}

int Version(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request);
    std::int32_t version = 0;
    Require(session, session.Servo().ReadVersion(session.Address(), version));
    out.Record({{"VERSION", version}});
    return kExitDone;
}

// The offset rules the window has: a step stays within the offset range (a value outside it, as
// read, moves only towards it); a typed value has been checked to lie within it.
int Offset(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request);
    const std::string image = ReadImage(session);
    if (!CheckImageGuards(image))
        throw GuardTestRefusal(session);
    ServoStatus status;
    std::int32_t offset = 0;
    const std::int32_t before = ImageByte(image, image_pos::kOffset);
    if (request.offsetStep == OffsetStep::None) {
        status = session.Servo().SetOffset(session.Address(), request.offsetValue, offset);
    } else {
        std::optional<std::int32_t> written;
        status = session.Servo().StepOffset(session.Address(), std::nullopt,
                                            request.offsetStep == OffsetStep::Increment ? +1 : -1,
                                            written);
        offset = written.value_or(0);
        if (status == ServoStatus::Ok && offset == before)
            CliOutput::Note(
                "the offset stays at " + std::to_string(offset) + ": the step " +
                (request.offsetStep == OffsetStep::Increment ? "up" : "down") + " stops at " +
                std::to_string(request.offsetStep == OffsetStep::Increment ? offsets::kRange.max
                                                                           : offsets::kRange.min));
    }
    Require(session, status);
    out.Record({{"OFFSET", offset}});
    return kExitDone;
}

int Move(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request);
    std::int32_t reported = 0;
    Require(session, session.Servo().Move(session.Address(), request.position, reported));
    out.Record({{"TARGET", request.position},
                {"ANGLE", request.angle.value_or(MoveAngle(request.position / 10))},
                {"POSITION", reported}});
    return kExitDone;
}

// Free mode: the position command with 0 frees the output and reports where it stands. A line
// that hangs up ends the watch at once: no later sample can have an answer.
int Watch(const CliRequest& request, CliSession& session, const CliOutput& out) {
    using Clock = std::chrono::steady_clock;
    session.Reach(request);
    const auto start = Clock::now();
    const auto elapsedMs = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    std::int64_t missed = 0;
    std::int64_t sample = 0;
    for (; !request.count || sample < *request.count; ++sample) {
        std::this_thread::sleep_until(start +
                                      std::chrono::milliseconds(sample * request.intervalMs));
        const std::int64_t ms = elapsedMs();
        std::int32_t position = 0;
        const ServoStatus status = session.Servo().PollPosition(session.Id(), position);
        if (status == ServoStatus::PortHungUp || status == ServoStatus::PortClosed)
            Require(session, status);
        if (status != ServoStatus::Ok) {
            ++missed;
            CliOutput::Note("no answer at " + std::to_string(ms) + " ms");
            continue;
        }
        const std::int32_t angle = MoveAngle(position / 10);
        if (out.Json())
            out.JsonLine({{"ms", ms}, {"position", position}, {"angle", angle}});
        else
            out.Line(std::to_string(ms) + ',' + std::to_string(position) + ',' +
                     std::to_string(angle));
    }
    if (missed > 0)
        throw CliFailure{kExitNoAnswer, std::to_string(missed) + " of " +
                                            Counted(sample, "sample", "samples") +
                                            " had no answer from " + session.Device()};
    return kExitDone;
}

// Every ID at every rate, by the stretch read: it carries the ID, has a short answer and changes
// nothing in the servo.
std::vector<ScannedServo> ScanPort(const CliRequest& request, const CliPort& port,
                                   CliSession& session, std::vector<std::string>& refusals) {
    std::vector<int> rows = request.scanRateRows;
    if (rows.empty())
        for (std::size_t row = 0; row < kRateTable.size(); ++row)
            rows.push_back(static_cast<int>(row));
    std::vector<ScannedServo> found;
    for (const int row : rows) {
        const std::int32_t rate = kRateTable[static_cast<std::size_t>(row)].operating;
        CliOutput::Note("scanning " + port.name + " at " + std::to_string(rate) +
                        " bit/s, IDs 0 to 31");
        for (int id = qlx::kMinId; id <= qlx::kMaxId; ++id) {
            const ServoAddress at{id, rate};
            ServoStatus probe = ServoStatus::Ok;
            try {
                probe = session.Servo().Probe(at);
            } catch (const ECommError&) {
                // A rate the port refuses says nothing of the other rates: they are scanned,
                // and the refusal is this port's failure.
                if (session.HungUp())
                    throw;
                refusals.push_back(session.SettingRefused().message);
                CliOutput::Note(refusals.back());
                break;
            }
            if (probe == ServoStatus::PortHungUp)
                throw CliFailure{kExitNoAnswer, HungUpText(port.name)};
            if (probe != ServoStatus::Ok)
                continue;
            std::string image;
            const bool read = session.Servo().ReadParameters(at, image) == ServoStatus::Ok;
            ParameterSet set;
            ImageToControls(image, set);
            found.push_back({port, id, rate, read ? ImageByte(image, image_pos::kVersion) : -1,
                             read && set.slave});
            CliOutput::Note(port.name + ": " + CliSession::DeviceText(at) + " answers");
        }
    }
    return found;
}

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

// Runs `command` on the session; a setting the open port refuses ends it as the line's failure.
template <class Command> int OnSession(CliSession& session, Command command) {
    try {
        return command();
    } catch (const ECommError&) {
        throw session.SettingRefused();
    }
}

int Scan(const CliRequest& request, const PortRegister& portRegister, const CliOutput& out) {
    std::vector<CliPort> ports = request.ports;
    if (request.simulate)
        ports = {{"simulated", "simulated"}};
    else if (ports.empty())
        for (const RegisteredPort& port :
             portRegister.Ports().value_or(std::vector<RegisteredPort>{}))
            ports.push_back({port.name, port.devicePath});
    if (ports.empty())
        throw CliFailure{kExitPort, "no serial port is listed to scan; name one with --port"};
    std::vector<ScannedServo> found;
    std::vector<std::string> refusals;
    int unopened = 0;
    for (const CliPort& port : ports) {
        try {
            CliSession session(request, port);
            OnSession(session, [&] {
                const auto servos = ScanPort(request, port, session, refusals);
                found.insert(found.end(), servos.begin(), servos.end());
                return kExitDone;
            });
        } catch (const CliFailure& failure) {
            if (failure.exitStatus != kExitPort)
                throw;
            ++unopened;
            CliOutput::Note(failure.message);
        }
    }
    std::vector<std::string> notes = SharedIdNotes(found);
    notes.insert(notes.end(), refusals.begin(), refusals.end());
    PrintScan(found, notes, out);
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
    if (found.empty())
        throw CliFailure{kExitNoAnswer, "no servo answered"};
    return kExitDone;
}

// The simulated servo's one port, as backup, check and restore name it.
constexpr const char* kSimulatedPort = "simulated";

// With --simulate, each port a backup names opens a simulated servo of its own, made afresh.
BusOpener OpenerOf(const CliRequest& request) {
    if (!request.simulate)
        return {};
    return [request](const std::string&) -> std::unique_ptr<Bus> {
        return std::make_unique<SimulatedBus>(request.simId, request.simRate, request.simSlave);
    };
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

int Backup(const CliRequest& request, const PortRegister& portRegister, const CliOutput& out) {
    BackupOptions options;
    // A servo answers the short probe within a few milliseconds, so a backup need not wait the
    // exchange's full second for each of the 96 addresses that stay silent.
    options.scan.timeout =
        std::chrono::milliseconds(request.timeoutGiven ? request.timeoutMs : 100);
    options.notes = [](const std::string& note) { CliOutput::Note(note); };
    options.open = OpenerOf(request);
    BackupReport report;
    try {
        report = BackupBus(request.folder, PortsToBackUp(request, portRegister), options);
    } catch (const BackupError& e) {
        throw CliFailure{kExitUsage, e.what()};
    }
    if (out.Json()) {
        nlohmann::json servos = nlohmann::json::array();
        for (const BackupServo& s : report.manifest.servos)
            servos.push_back({{"port", s.port},
                              {"id", s.id},
                              {"rate", s.rate},
                              {"version", s.version},
                              {"offset", s.offset},
                              {"file", s.file}});
        out.Document({{"folder", request.folder},
                      {"time", report.manifest.time},
                      {"servos", servos},
                      {"failures", report.failures}});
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

PortMap PortMapOf(const CliRequest& request) {
    return PortMap(request.portMap.begin(), request.portMap.end());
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
    if (!text.empty() && error == std::errc() && at == end)
        return value;
    return text;
}

int Check(const CliRequest& request, const CliOutput& out) {
    std::vector<BackupDifference> differences;
    try {
        CheckOptions options;
        options.ports = PortMapOf(request);
        options.notes = [](const std::string& n) { CliOutput::Note(n); };
        options.open = OpenerOf(request);
        differences = CheckBus(request.folder, options);
    } catch (const BackupError& e) {
        throw CliFailure{kExitUsage, e.what()};
    }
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
    if (out.Json())
        out.Document({{"differences", list}});
    if (!differences.empty())
        throw CliFailure{kExitRefused, "the bus differs from the backup in " +
                                           Counted(differences.size(), "place", "places")};
    CliOutput::Note("the bus matches the backup");
    return kExitDone;
}

int Restore(const CliRequest& request, const CliOutput& out) {
    if (request.checkOnly)
        return Check(request, out);
    RestoreOptions options;
    options.force = request.force;
    options.ports = PortMapOf(request);
    options.notes = [](const std::string& note) { CliOutput::Note(note); };
    options.open = OpenerOf(request);
    std::vector<RestoreResult> results;
    try {
        results = RestoreBus(request.folder, options);
    } catch (const BackupError& e) {
        throw CliFailure{kExitUsage, e.what()};
    }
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
        switch (r.outcome) {
        case RestoreOutcome::Restored:
            break;
        case RestoreOutcome::AdapterDiffers:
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

int RunCommand(const CliRequest& request, const Prepared& prepared, CliSession& session,
               const CliOutput& out) {
    switch (request.command) {
    case CliCommand::Detect:
        return Detect(session, out);
    case CliCommand::Read:
        return Read(request, session, out);
    case CliCommand::Write:
        return Write(request, prepared.fileSet, session, out);
    case CliCommand::SetId:
        return SetId(request, session, out);
    case CliCommand::SetRate:
        return SetRate(request, session, out);
    case CliCommand::Version:
        return Version(request, session, out);
    case CliCommand::Offset:
        return Offset(request, session, out);
    case CliCommand::Move:
        return Move(request, session, out);
    case CliCommand::Watch:
        return Watch(request, session, out);
    default:
        return kExitUsage;
    }
}

int RunOnServo(const CliRequest& request, const Prepared& prepared, const CliOutput& out) {
    CliSession session(request, request.ports.empty() ? CliPort{} : request.ports.front());
    return OnSession(session, [&] { return RunCommand(request, prepared, session, out); });
}

} // namespace

int RunCli(const CliRequest& request, const PortRegister& portRegister) {
    const CliOutput out(request.json);
    try {
        const Prepared prepared = Prepare(request);
        int status = kExitUsage;
        if (request.command == CliCommand::Ports)
            status = Ports(portRegister, out);
        else if (request.command == CliCommand::Scan)
            status = Scan(request, portRegister, out);
        else if (request.command == CliCommand::Backup)
            status = Backup(request, portRegister, out);
        else if (request.command == CliCommand::Restore)
            status = Restore(request, out);
        else
            status = RunOnServo(request, prepared, out);
        out.Finish();
        return status;
    } catch (const CliFailure& failure) {
        out.Error(failure.exitStatus, failure.message);
        return failure.exitStatus;
    }
}
