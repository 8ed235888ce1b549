// varnello-cli detect: the servo's bit rate and ID, then its version and live values.
#include "cli/CliSession.h"
#include "cli/commands/Commands.h"
#include "varnello/angles/Angles.h"

namespace {

int Detect(const CliRequest& request, const CliContext& context) {
    return RunOnServo(request, [&](CliSession& session) {
        DetectedServo found;
        std::optional<ScopedAnswerWait> wait;
        session.WaitAsTheEchoTells(request, wait);
        const ServoStatus status = session.Servo().Detect(session.Rate(), found);
        if (!found.address) // nothing answered the ID read
            throw NoServoAtAnyRate();
        session.Select(*found.address);
        if (status != ServoStatus::Ok) {
            // Servos that share a rate all answer the ID read, and their answers collide into
            // the ID of none of them, or of one alone.
            CliFailure failure = NoAnswer(session, "all the reads after its ID read");
            // (Asked of the status, not the line: asking the line waits a time-out for a byte.)
            const bool lineGone =
                status == ServoStatus::PortHungUp || status == ServoStatus::PortClosed;
            if (!lineGone)
                failure.message += "; with several servos on the line their answers to the ID "
                                   "read collide and name a wrong ID: detect wants one servo "
                                   "alone (scan finds several)";
            throw failure;
        }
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
        context.out.Record(record);
        return kExitDone;
    });
}

} // namespace

void SetDetectCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "detect";
    form.help = "  detect                    find the servo's bit rate and ID; read its version "
                "and live values";
    form.takes = LinkOptions();
    form.run = Detect;
    commands.Add(std::move(form));
}
