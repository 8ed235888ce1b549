#include "cli/CliSession.h"

#include "cli/CliOutput.h"
#include "varnello/platform/PollEventHost.h"
#include "varnello/platform/ServoPortOpening.h"
#include "varnello/platform/SystemPortDriver.h"
#include "varnello/protocol/CommXLink.h"
#include "varnello/serial/CommX.h"
#include "varnello/serial/ServoLine.h"
#include "varnello/simulated/SimulatedLink.h"
#include "varnello/simulated/SimulatedServo.h"

using namespace varnello;

namespace {

std::string PortLabel(const CliPort& port) {
    return port.name == port.path ? port.path : port.name + " (" + port.path + ")";
}

} // namespace

std::string HungUpText(const std::string& port) {
    return "the line " + port + " hung up (was the adapter unplugged?)";
}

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
    FProtocol->SetRecovery(true);
    FServo = std::make_unique<ServoOperations>(*FProtocol);
}

CliSession::~CliSession() = default;

void CliSession::OpenPort(const CliRequest& request, const CliPort& port) {
    // The window's line settings, with the receive time-out the request gives.
    FHost = std::make_unique<PollEventHost>();
    FComm = std::make_unique<TCommX>(*FHost, SystemPortDriver());
    ConfigureServoLine(*FComm, kRateTable[0].operating, request.timeoutMs);
    if (const auto cause = OpenServoPort(*FComm, port.path))
        throw CliFailure{kExitPort, "cannot open " + PortLabel(port) + ": " + *cause};
    FPortLabel = PortLabel(port);
}

bool CliSession::HungUp() const {
    return FComm && LineHungUp(*FComm);
}

CliFailure CliSession::SettingRefused() {
    if (FComm && LineHungUp(*FComm))
        return {kExitNoAnswer, HungUpText(FPortLabel)};
    return {kExitNoAnswer, "the port " + FPortLabel + " refused the bit rate " +
                               std::to_string(FComm ? FComm->BitRate() : 0) + " bit/s"};
}

std::string CliSession::DeviceText(const ServoAddress& address) {
    return "ID " + std::to_string(address.id) + " at " + std::to_string(address.bitRate) + " bit/s";
}

void CliSession::Reach(const CliRequest& request, bool findPresentRate) {
    const bool rateKnown = request.rateIndex || (request.id && !findPresentRate);
    FAddress.bitRate = RateOfRow(request.rateIndex.value_or(0));
    if (rateKnown && request.id) {
        FRateAssumed = !request.rateIndex;
        SelectId(*request.id);
        FServo->ApplyRate(FAddress.bitRate);
        return;
    }
    int id = 0;
    if (rateKnown) {
        if (FServo->ReadId(FAddress.bitRate, id) != ServoStatus::Ok)
            throw CliFailure{kExitNoAnswer, "no servo answered the ID read at " +
                                                std::to_string(Rate()) + " bit/s"};
    } else {
        ServoAddress found;
        if (FServo->FindServo(FAddress.bitRate, found) != ServoStatus::Ok)
            throw NoServoAtAnyRate();
        FAddress.bitRate = found.bitRate;
        id = found.id;
    }
    SelectId(request.id ? *request.id : id);
    CliOutput::Note("found " + Device());
}
