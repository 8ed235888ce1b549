#include "cli/CliSession.h"

#include "cli/CliOutput.h"
#include "cli/SimulatedLink.h"
#include "core/protocol/CommXLink.h"
#include "core/serial/CommX.h"
#include "core/simulated/SimulatedServo.h"

#include <QFile>
#include <cstring>

namespace {

constexpr int kIdReplyByte = 4;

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
