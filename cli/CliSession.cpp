#include "cli/CliSession.h"

#include "cli/CliOutput.h"
#include "varnello/bus/SimulatedBus.h"
#include "varnello/files/StrictParameterFile.h"
#include "varnello/serial/CommX.h"

#include <optional>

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
    if (request.simulate)
        FBus = std::make_unique<SimulatedBus>(MakeSimulatedLine(request.simLine));
    else
        OpenPort(request, port);
}

// Defaulted here because the header only forward-declares types its unique_ptrs own, and deleting
// them needs the full types.
CliSession::~CliSession() = default;

void CliSession::OpenPort(const CliRequest& request, const CliPort& port) {
    // The window's line settings, with the receive time-out the request gives. The rate is set
    // before each operation, so that a line that hung up is found by the setting.
    BusOpenOptions options;
    options.timeout = std::chrono::milliseconds(request.timeoutMs);
    options.applyRateEachCall = true;
    try {
        FBus = std::make_unique<Bus>(port.path, kRateTable[0].operating, options);
    } catch (const PortError& error) {
        throw CliFailure{kExitPort, "cannot open " + PortLabel(port) + ": " + error.Cause()};
    }
    FPortLabel = PortLabel(port);
}

void CliSession::WaitAsTheEchoTells(const CliRequest& request,
                                    std::optional<ScopedAnswerWait>& scope) {
    if (!request.timeoutGiven)
        scope.emplace(Servo().Protocol(), AnswerWait::ToldByEcho);
}

bool CliSession::HungUp() const {
    return FBus->LineHungUp();
}

CliFailure CliSession::SettingRefused() {
    if (FBus->LineHungUp())
        return {kExitNoAnswer, HungUpText(FPortLabel)};
    return {kExitNoAnswer, "the port " + FPortLabel + " refused the bit rate " +
                               std::to_string(FBus->PortBitRate()) + " bit/s"};
}

void CliSession::Reach(const CliRequest& request, bool findPresentRate) {
    const bool rateKnown = request.rateIndex || (request.id && !findPresentRate);
    FAddress.bitRate = RateOfRow(request.rateIndex.value_or(0));
    if (rateKnown && request.id) {
        FRateAssumed = !request.rateIndex;
        SelectId(*request.id);
        Servo().ApplyRate(FAddress.bitRate);
        return;
    }
    int id = 0;
    // The line is settled before the command's own exchanges.
    std::optional<ScopedAnswerWait> wait;
    WaitAsTheEchoTells(request, wait);
    if (rateKnown) {
        if (Servo().ReadId(FAddress.bitRate, id) != ServoStatus::Ok)
            throw CliFailure{kExitNoAnswer, "no servo answered the ID read at " +
                                                std::to_string(Rate()) + " bit/s"};
    } else {
        ServoAddress found;
        if (Servo().FindServo(FAddress.bitRate, found) != ServoStatus::Ok)
            throw NoServoAtAnyRate();
        FAddress.bitRate = found.bitRate;
        id = found.id;
    }
    SelectId(request.id ? *request.id : id);
    CliOutput::Note("found " + Device());
}

int RunOnServo(const CliRequest& request, const std::function<int(CliSession&)>& command) {
    CliSession session(request, request.ports.empty() ? CliPort{} : request.ports.front());
    try {
        return command(session);
    } catch (const ECommError&) {
        throw session.SettingRefused();
    }
}

CliFailure NoAnswer(const CliSession& session, const std::string& what) {
    std::string text = session.Device() + " did not answer " + what;
    if (session.RateAssumed())
        text += "; the servo may be at another rate: give --rate, or leave out --id to search";
    return {kExitNoAnswer, text};
}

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

void RequireGuardTest(CliSession& session) {
    if (!CheckImageGuards(ReadImage(session)))
        throw GuardTestRefusal(session);
}

CliRecord MemoryRecord(const std::string& image) {
    ParameterSet set;
    ImageToControls(image, set);
    CliRecord record = ParameterKeys(set);
    record.emplace_back("OFFSET", set.offset);
    record.emplace_back("VERSION", ImageByte(image, image_pos::kVersion));
    return record;
}

BusOpener SimulatedBusOpener(const CliRequest& request) {
    if (!request.simulate)
        return {};
    return [request](const std::string&) -> std::unique_ptr<Bus> {
        return std::make_unique<SimulatedBus>(MakeSimulatedLine(request.simLine));
    };
}
