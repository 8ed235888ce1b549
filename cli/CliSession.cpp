#include "cli/CliSession.h"

#include "cli/CliOutput.h"
#include "cli/SimulatedLink.h"
#include "core/protocol/CommXLink.h"
#include "core/serial/CommX.h"
#include "core/simulated/SimulatedServo.h"

#include <QFile>
#include <cstring>

namespace {

QString OpenFailureCause(const CliPort& port, const PortOpenFailure& failure,
                         const QString& componentMessage) {
    switch (failure.Error) {
    case PortOpenError::NoSuchPort:
        return QStringLiteral("no such device; is the adapter plugged in?");
    case PortOpenError::AccessDenied:
        return QStringLiteral("permission denied; join the group the device belongs to "
                              "(ls -l %1 shows it; on Debian \"dialout\": sudo usermod -aG "
                              "dialout $USER), then log out and in again")
            .arg(port.path);
    case PortOpenError::Busy:
        return QStringLiteral("the port is in use by another program");
    case PortOpenError::NotASerialPort:
        return QStringLiteral("this is not a serial port");
    case PortOpenError::Failed:
        return QString::fromLocal8Bit(std::strerror(failure.OsError));
    case PortOpenError::None:
        break;
    }
    return componentMessage;
}

QString PortLabel(const CliPort& port) {
    return port.name == port.path ? port.path : QStringLiteral("%1 (%2)").arg(port.name, port.path);
}

} // namespace

CliSession::CliSession(const CliRequest& request, const CliPort& port) {
    if (request.simulate) {
        FSimulated = std::make_unique<SimulatedServo>(request.simId, request.simRate,
                                                      SimulatedServo::Clock::now());
        FSimulated->SetSlave(request.simSlave);
        FLink = std::make_unique<SimulatedLink>(*FSimulated);
    } else {
        OpenPort(request, port);
        FLink = std::make_unique<CommXLink>(*FComm);
    }
    FProtocol = std::make_unique<QlxProtocol>(*FLink, FStatus);
    FServo = std::make_unique<ServoOperations>(*FProtocol);
}

CliSession::~CliSession() = default;

void CliSession::OpenPort(const CliRequest& request, const CliPort& port) {
    // The window's line settings, with the receive time-out the request gives.
    FComm = std::make_unique<TCommX>(nullptr);
    FComm->SetBitRate(kRateTable[0].operating);
    FComm->SetParityBit(cpbEven);
    FComm->SetStopBit(csb2);
    FComm->SetFlowCtrl(cfcNone);
    FComm->SetTimeOutReceive(request.timeoutMs);
    const std::string path = QFile::encodeName(port.path).toStdString();
    FComm->SetPortResolver([path](std::int32_t) { return path; });
    try {
        FComm->Open();
        // As the window applies a port: a DTR pulse, then both purges.
        FComm->SetDtr(true);
        FComm->SetDtr(false);
        FComm->PurgeReceive();
        FComm->AbortTransmit();
    } catch (const ECommError& error) {
        const QString cause =
            FComm->IsOpen() ? error.Message()
                            : OpenFailureCause(port, FComm->LastOpenFailure(), error.Message());
        FComm->Close();
        throw CliFailure{kExitPort,
                         QStringLiteral("cannot open %1: %2").arg(PortLabel(port), cause)};
    }
}

QString CliSession::DeviceText(const ServoAddress& address) {
    return QStringLiteral("ID %1 at %2 bit/s").arg(address.id).arg(address.bitRate);
}

void CliSession::Reach(const CliRequest& request, bool findPresentRate) {
    const bool rateKnown = request.rateIndex || (request.id && !findPresentRate);
    FAddress.bitRate = RateOfRow(request.rateIndex.value_or(0));
    if (rateKnown && request.id) {
        SelectId(*request.id);
        FServo->ApplyRate(FAddress.bitRate);
        return;
    }
    int id = 0;
    if (rateKnown) {
        if (FServo->ReadId(FAddress.bitRate, id) != ServoStatus::Ok)
            throw CliFailure{
                kExitNoAnswer,
                QStringLiteral("no servo answered the ID read at %1 bit/s").arg(Rate())};
    } else {
        ServoAddress found;
        if (FServo->FindServo(FAddress.bitRate, found) != ServoStatus::Ok)
            throw NoServoAtAnyRate();
        FAddress.bitRate = found.bitRate;
        id = found.id;
    }
    SelectId(request.id ? *request.id : id);
    CliOutput::Note(QStringLiteral("found %1").arg(Device()));
}
