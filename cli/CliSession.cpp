#include "cli/CliSession.h"

#include "cli/CliOutput.h"
#include "cli/SimulatedLink.h"
#include "core/platform/PollEventHost.h"
#include "core/platform/PortOpenFailureText.h"
#include "core/platform/SystemPortDriver.h"
#include "core/protocol/CommXLink.h"
#include "core/serial/CommX.h"
#include "core/serial/ServoLine.h"
#include "core/simulated/SimulatedServo.h"

#include <QFile>

namespace {

QString OpenFailureCause(const std::string& path, const PortOpenFailure& failure,
                         const QString& componentMessage) {
    const std::string cause = PortOpenFailureText(failure, path);
    return cause.empty() ? componentMessage : QString::fromStdString(cause);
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
    FHost = std::make_unique<PollEventHost>();
    FComm = std::make_unique<TCommX>(*FHost, SystemPortDriver());
    ConfigureServoLine(*FComm, kRateTable[0].operating, request.timeoutMs);
    const std::string path = QFile::encodeName(port.path).toStdString();
    FComm->SetPortResolver([path](std::int32_t) { return path; });
    try {
        FComm->Open();
        PrepareOpenedServoLine(*FComm);
    } catch (const ECommError& error) {
        const QString message = QString::fromStdString(error.Message());
        const QString cause =
            FComm->IsOpen() ? message : OpenFailureCause(path, FComm->LastOpenFailure(), message);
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
