#include "cli/Commands.h"

#include "cli/CliOutput.h"
#include "cli/CliParameterFile.h"
#include "cli/CliSession.h"
#include "cli/ScanNotes.h"
#include "core/angles/Angles.h"
#include "core/files/ParameterFile.h"
#include "core/files/SafeFileWriter.h"
#include "core/ini/IniStore.h"
#include "core/serial/CommX.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

namespace {

// What a command needs before the port opens.
struct Prepared {
    ParameterSet fileSet; // write
};

CliFailure NoAnswer(const CliSession& session, const QString& what) {
    return {kExitNoAnswer, QStringLiteral("%1 did not answer %2").arg(session.Device(), what)};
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

// Ends the command unless the operation succeeded, naming the exchange it stopped at.
void Require(CliSession& session, ServoStatus status) {
    if (status == ServoStatus::Ok)
        return;
    CliFailure failure = NoAnswer(
        session, QString::fromUtf8(ServoExchangeText(session.Servo().LastExchange()).data()));
    failure.exitStatus = ExitStatusFor(status);
    throw failure;
}

std::string ReadImage(CliSession& session) {
    std::string image;
    Require(session, session.Servo().ReadParameters(session.Address(), image));
    return image;
}

// The read's output: the file's thirteen keys, then the offset and the version.
CliRecord MemoryRecord(const std::string& image) {
    ParameterSet set;
    ImageToControls(image, set);
    CliRecord record = ParameterKeys(set);
    record.emplace_back(QStringLiteral("OFFSET"), set.offset);
    record.emplace_back(QStringLiteral("VERSION"), ImageByte(image, image_pos::kVersion));
    return record;
}

void Sleep(std::int64_t ms) {
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

Prepared Prepare(const CliRequest& request) {
    Prepared prepared;
    QString error;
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
    if (request.command == CliCommand::Read && !request.file.isEmpty()) {
        std::string reason;
        if (!SafeFileWriter(request.file.toStdString()).Prepare(&reason))
            throw CliFailure{kExitUsage, QString::fromStdString(reason)};
        try {
            IniStore existing(request.file.toStdString());
        } catch (const IniFileError& e) {
            throw CliFailure{kExitUsage, QString::fromUtf8(e.what())};
        }
    }
    return prepared;
}

int Ports(const PortRegister& portRegister, const CliOutput& out) {
    const auto ports = portRegister.Ports();
    if (!ports)
        CliOutput::Note(QStringLiteral("the port register cannot be read, and VARNELLO_PORTS "
                                       "names no port"));
    QJsonArray list;
    for (const RegisteredPort& port : ports.value_or(std::vector<RegisteredPort>{})) {
        if (out.Json())
            list.append(
                QJsonObject{{QStringLiteral("name"), QString::fromStdString(port.name)},
                            {QStringLiteral("path"), QString::fromStdString(port.devicePath)}});
        else
            out.Line(QString::fromStdString(port.name + ' ' + port.devicePath));
    }
    if (out.Json())
        out.JsonLine({{QStringLiteral("ports"), list}});
    return kExitDone;
}

int Detect(CliSession& session, const CliOutput& out) {
    DetectedServo found;
    const ServoStatus status = session.Servo().Detect(session.Rate(), found);
    if (!found.address) // nothing answered the ID read
        throw NoServoAtAnyRate();
    session.Select(*found.address);
    if (status != ServoStatus::Ok)
        throw NoAnswer(session, QStringLiteral("all the reads after its ID read"));
    CliRecord record = {{QStringLiteral("RATE"), session.Rate()},
                        {QStringLiteral("ID"), session.Id()},
                        {QStringLiteral("VERSION"), found.version},
                        {QStringLiteral("SLAVE"), found.slave ? 1 : 0}};
    if (!found.slave) { // a slave's live values are not read
        // The move bar's resolution: tens of device units.
        const std::int32_t move = *found.live.position / 10;
        record.insert(record.end(), {{QStringLiteral("POSITION"), 10 * move},
                                     {QStringLiteral("ANGLE"), MoveAngle(move)},
                                     {QStringLiteral("STRETCH"), *found.live.stretch},
                                     {QStringLiteral("SPEED"), *found.live.speed}});
    }
    out.Record(record);
    return kExitDone;
}

int Read(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request);
    const std::string image = ReadImage(session);
    out.Record(MemoryRecord(image));
    if (!request.file.isEmpty()) {
        ParameterSet set;
        ImageToControls(image, set);
        std::string error;
        if (!SaveParameterFile(request.file.toStdString(), set, &error))
            throw CliFailure{kExitUsage, QString::fromStdString(error)};
    }
    return kExitDone;
}

int Write(const CliRequest& request, const ParameterSet& fileSet, CliSession& session,
          const CliOutput& out) {
    session.Reach(request);
    std::string readBack;
    const ServoStatus status = session.Servo().Program(session.Address(), fileSet, true, &readBack);
    if (status == ServoStatus::GuardTestFailed)
        throw CliFailure{kExitRefused,
                         QStringLiteral("refused: the memory of %1 fails the guard test, so "
                                        "nothing was written; check how the servos are connected")
                             .arg(session.Device())};
    if (status != ServoStatus::ReadBackDiffers)
        Require(session, status);
    ParameterSet got;
    ImageToControls(readBack, got);
    const CliRecord wanted = ParameterKeys(fileSet);
    const CliRecord found = ParameterKeys(got);
    QStringList differences;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i].second != found[i].second)
            differences << QStringLiteral("%1 wrote %2, read %3")
                               .arg(wanted[i].first)
                               .arg(wanted[i].second)
                               .arg(found[i].second);
    if (status == ServoStatus::ReadBackDiffers && differences.isEmpty())
        differences << QStringLiteral("a value outside the file's keys changed");
    if (!differences.isEmpty())
        throw CliFailure{kExitRefused,
                         QStringLiteral("the read-back differs: ") + differences.join(", ")};
    out.Record(MemoryRecord(readBack));
    return kExitDone;
}

int SetId(const CliRequest& request, CliSession& session, const CliOutput& out) {
    CliOutput::Note(QStringLiteral("every servo on the line takes the ID %1; connect only the "
                                   "servo to change")
                        .arg(request.newId));
    session.Reach(request);
    session.SelectId(request.newId);
    std::string reply;
    const ServoStatus status = session.Servo().WriteId(session.Address(), &reply);
    if (status == ServoStatus::WrongAnswer)
        throw CliFailure{kExitNoAnswer,
                         QStringLiteral("the ID write was answered with 0x%1 instead of 0x%2: "
                                        "the ID may not have been taken")
                             .arg(static_cast<std::uint8_t>(reply[4]), 2, 16, QLatin1Char('0'))
                             .arg(static_cast<std::uint8_t>(reply[0]), 2, 16, QLatin1Char('0'))};
    Require(session, status);
    out.Record({{QStringLiteral("ID"), request.newId}});
    return kExitDone;
}

int SetRate(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request, true);
    const std::int32_t rate = RateOfRow(request.newRateIndex);
    Require(session, session.Servo().WriteRate(session.Address(), rate));
    out.Record({{QStringLiteral("RATE"), rate}});
    return kExitDone;
}

int Version(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request);
    std::int32_t version = 0;
    Require(session, session.Servo().ReadVersion(session.Address(), version));
    out.Record({{QStringLiteral("VERSION"), version}});
    return kExitDone;
}

// The offset rules the window has: a step stays within the offset range (a value outside it, as
// read, moves only towards it); a typed value has been checked to lie within it.
int Offset(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request);
    ServoStatus status;
    std::int32_t offset = 0;
    if (request.offsetStep == OffsetStep::None) {
        status = session.Servo().SetOffset(session.Address(), request.offsetValue, offset);
    } else {
        std::optional<std::int32_t> written;
        status = session.Servo().StepOffset(session.Address(), std::nullopt,
                                            request.offsetStep == OffsetStep::Increment ? +1 : -1,
                                            written);
        offset = written.value_or(0);
    }
    Require(session, status);
    out.Record({{QStringLiteral("OFFSET"), offset}});
    return kExitDone;
}

int Move(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request);
    std::int32_t reported = 0;
    Require(session, session.Servo().Move(session.Address(), request.position, reported));
    out.Record({{QStringLiteral("TARGET"), request.position},
                {QStringLiteral("ANGLE"), request.angle.value_or(MoveAngle(request.position / 10))},
                {QStringLiteral("POSITION"), reported}});
    return kExitDone;
}

// Free mode: the position command with 0 frees the output and reports where it stands.
int Watch(const CliRequest& request, CliSession& session, const CliOutput& out) {
    session.Reach(request);
    QElapsedTimer clock;
    clock.start();
    std::int64_t missed = 0;
    std::int64_t sample = 0;
    for (; !request.count || sample < *request.count; ++sample) {
        Sleep(sample * request.intervalMs - clock.elapsed());
        const std::int64_t ms = clock.elapsed();
        std::int32_t position = 0;
        if (session.Servo().PollPosition(session.Id(), position) != ServoStatus::Ok) {
            ++missed;
            CliOutput::Note(QStringLiteral("no answer at %1 ms").arg(ms));
            continue;
        }
        const std::int32_t angle = MoveAngle(position / 10);
        if (out.Json())
            out.JsonLine({{QStringLiteral("ms"), static_cast<qint64>(ms)},
                          {QStringLiteral("position"), position},
                          {QStringLiteral("angle"), angle}});
        else
            out.Line(QStringLiteral("%1,%2,%3").arg(ms).arg(position).arg(angle));
    }
    if (missed > 0)
        throw CliFailure{kExitNoAnswer, QStringLiteral("%1 of %2 samples had no answer from %3")
                                            .arg(missed)
                                            .arg(sample)
                                            .arg(session.Device())};
    return kExitDone;
}

// Every ID at every rate, by the stretch read: it carries the ID, has a short answer and changes
// nothing in the servo.
std::vector<FoundServo> ScanPort(const CliPort& port, CliSession& session) {
    std::vector<FoundServo> found;
    for (std::size_t row = 0; row < kRateTable.size(); ++row) {
        const std::int32_t rate = kRateTable[row].operating;
        CliOutput::Note(
            QStringLiteral("scanning %1 at %2 bit/s, IDs 0 to 31").arg(port.name).arg(rate));
        for (int id = qlx::kMinId; id <= qlx::kMaxId; ++id) {
            const ServoAddress at{id, rate};
            if (session.Servo().Probe(at) != ServoStatus::Ok)
                continue;
            std::string image;
            const bool read = session.Servo().ReadParameters(at, image) == ServoStatus::Ok;
            ParameterSet set;
            ImageToControls(image, set);
            found.push_back({port, id, rate, read ? ImageByte(image, image_pos::kVersion) : -1,
                             read && set.slave});
            CliOutput::Note(
                QStringLiteral("%1: %2 answers").arg(port.name, CliSession::DeviceText(at)));
        }
    }
    return found;
}

void PrintScan(const std::vector<FoundServo>& found, const QStringList& notes,
               const CliOutput& out) {
    if (out.Json()) {
        QJsonArray servos;
        for (const FoundServo& s : found)
            servos.append(QJsonObject{{QStringLiteral("port"), s.port.name},
                                      {QStringLiteral("path"), s.port.path},
                                      {QStringLiteral("id"), s.id},
                                      {QStringLiteral("rate"), s.rate},
                                      {QStringLiteral("version"), static_cast<qint64>(s.version)},
                                      {QStringLiteral("slave"), s.slave}});
        out.JsonLine({{QStringLiteral("servos"), servos},
                      {QStringLiteral("notes"), QJsonArray::fromStringList(notes)}});
        return;
    }
    for (const FoundServo& s : found)
        out.Line(QStringLiteral("%1 %2 ID=%3 RATE=%4 VERSION=%5 SLAVE=%6")
                     .arg(s.port.name, s.port.path)
                     .arg(s.id)
                     .arg(s.rate)
                     .arg(s.version)
                     .arg(s.slave ? 1 : 0));
    for (const QString& note : notes)
        out.Line(QStringLiteral("note: ") + note);
}

int Scan(const CliRequest& request, const PortRegister& portRegister, const CliOutput& out) {
    std::vector<CliPort> ports = request.ports;
    if (request.simulate)
        ports = {{QStringLiteral("simulated"), QStringLiteral("simulated")}};
    else if (ports.empty())
        for (const RegisteredPort& port :
             portRegister.Ports().value_or(std::vector<RegisteredPort>{}))
            ports.push_back(
                {QString::fromStdString(port.name), QString::fromStdString(port.devicePath)});
    if (ports.empty())
        throw CliFailure{kExitPort, QStringLiteral("no serial port is listed to scan; name one "
                                                   "with --port")};
    std::vector<FoundServo> found;
    int unopened = 0;
    for (const CliPort& port : ports) {
        try {
            CliSession session(request, port);
            const auto onPort = ScanPort(port, session);
            found.insert(found.end(), onPort.begin(), onPort.end());
        } catch (const CliFailure& failure) {
            if (failure.exitStatus != kExitPort)
                throw;
            ++unopened;
            CliOutput::Note(failure.message);
        }
    }
    PrintScan(found, SharedIdNotes(found), out);
    if (unopened > 0)
        throw CliFailure{
            kExitPort,
            QStringLiteral("%1 of %2 ports could not be opened").arg(unopened).arg(ports.size())};
    if (found.empty())
        throw CliFailure{kExitNoAnswer, QStringLiteral("no servo answered")};
    return kExitDone;
}

int RunOnServo(const CliRequest& request, const Prepared& prepared, const CliOutput& out) {
    CliSession session(request, request.ports.empty() ? CliPort{} : request.ports.front());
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

} // namespace

int RunCli(const CliRequest& request, const PortRegister& portRegister) {
    const CliOutput out(request.json);
    try {
        const Prepared prepared = Prepare(request);
        if (request.command == CliCommand::Ports)
            return Ports(portRegister, out);
        if (request.command == CliCommand::Scan)
            return Scan(request, portRegister, out);
        return RunOnServo(request, prepared, out);
    } catch (const CliFailure& failure) {
        out.Error(failure.exitStatus, failure.message);
        return failure.exitStatus;
    } catch (const ECommError& error) {
        // The port opened but refused a setting, such as a bit rate.
        out.Error(kExitPort, QStringLiteral("the port refused a setting: ") +
                                 QString::fromStdString(error.Message()));
        return kExitPort;
    }
}
