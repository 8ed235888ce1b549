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

constexpr int kIdReplyByte = 4;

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
        FServo = std::make_unique<SimulatedServo>(request.simId, request.simRate,
                                                  SimulatedServo::Clock::now());
        FServo->SetSlave(request.simSlave);
        FLink = std::make_unique<SimulatedLink>(*FServo);
    } else {
        OpenPort(request, port);
        FLink = std::make_unique<CommXLink>(*FComm);
    }
    FProtocol = std::make_unique<QlxProtocol>(*FLink, FStatus, *this);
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
        const QString cause = FComm->IsOpen()
                                  ? message
                                  : OpenFailureCause(path, FComm->LastOpenFailure(), message);
        FComm->Close();
        throw CliFailure{kExitPort,
                         QStringLiteral("cannot open %1: %2").arg(PortLabel(port), cause)};
    }
}

std::int32_t CliSession::Rate() const {
    return kRateTable[static_cast<std::size_t>(FRateIndex)].operating;
}

QString CliSession::Device() const {
    return QStringLiteral("ID %1 at %2 bit/s").arg(Id()).arg(Rate());
}

void CliSession::Reach(const CliRequest& request, bool findPresentRate) {
    const bool rateKnown = request.rateIndex || (request.id && !findPresentRate);
    FRateIndex = request.rateIndex.value_or(0);
    if (rateKnown && request.id) {
        SelectId(*request.id);
        ApplyBitRate(*FProtocol, FRateIndex);
        return;
    }
    QByteArray reply;
    if (rateKnown) {
        ApplyBitRate(*FProtocol, FRateIndex);
        if (!FProtocol->ReadId(reply))
            throw CliFailure{
                kExitNoAnswer,
                QStringLiteral("no servo answered the ID read at %1 bit/s").arg(Rate())};
    } else {
        FRateIndex = DetectBitRate(*FProtocol, reply);
        if (FRateIndex < 0) {
            FRateIndex = 0;
            throw NoServoAtAnyRate();
        }
    }
    SelectId(request.id ? *request.id : static_cast<std::uint8_t>(reply[kIdReplyByte]) & 0x1F);
    CliOutput::Note(QStringLiteral("found %1").arg(Device()));
}
