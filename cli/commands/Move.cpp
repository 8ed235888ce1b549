// varnello-cli move POS|--angle DEG: moves the output; prints where it goes and where it stood.
#include "cli/CliSession.h"
#include "cli/commands/Commands.h"
#include "varnello/angles/Angles.h"

#include <algorithm>

namespace {

// Both forms end as the same value, "position" in device units, so Move sends one kind of target;
// "angle" is kept beside it only where the user gave degrees.
void MoveArguments(const CliLine& line, CliRequest& request) {
    const bool byAngle = line.IsSet("angle");
    // The two flags are equal when both forms are given or when neither is, and both cases are
    // refused, so past this line exactly one form is there.
    if (byAngle == !line.arguments.empty())
        throw UsageError{"move takes either POS or --angle DEG"};
    if (!byAngle) {
        request.values.numbers["position"] =
            NumberIn("move", line.arguments[0], qlx::kMinPosition, qlx::kMaxPosition);
        return;
    }
    const std::string text = line.Value("angle");
    const auto degrees = WholeNumber(text);
    // The position command carries 0..16383: angles from -253 to 299 degrees.
    const std::int64_t target =
        degrees ? 10 * std::int64_t{MoveFromAngle(static_cast<std::int32_t>(
                           std::clamp<std::int64_t>(*degrees, -1000000, 1000000)))}
                : -1;
    // Text that is no whole number became -1 above and is refused here together with the angles
    // out of range. The clamp to a million degrees either way keeps the cast to 32 bits from
    // turning a huge number into a plausible one.
    if (target < 0 || target > 16383)
        throw UsageError{"--angle takes whole degrees that give a position from 0 to 16383 "
                         "(-253 to 299), not \"" +
                         text + "\""};
    request.values.numbers["angle"] = *degrees;
    request.values.numbers["position"] = target;
}

int Move(const CliRequest& request, const CliContext& context) {
    const auto position = static_cast<std::int32_t>(*request.values.Number("position"));
    const auto angle = request.values.Number("angle");
    return RunOnServo(request, [&](CliSession& session) {
        session.Reach(request);
        std::int32_t reported = 0;
        Require(session, session.Servo().Move(session.Address(), position, reported));
        // ANGLE repeats the degrees typed, if any; for a position it is worked out from tens of
        // device units, so 8195 is looked up as 819 and its last digit has no effect on the angle.
        context.out.Record(
            {{"TARGET", position},
             {"ANGLE", angle ? static_cast<std::int32_t>(*angle) : MoveAngle(position / 10)},
             {"POSITION", reported}});
        return kExitDone;
    });
}

} // namespace

void SetMoveCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "move";
    form.help = "  move POS|--angle DEG      move the output to POS (0..16383) or to an angle in "
                "whole degrees;\n"
                "                            prints TARGET and ANGLE, where it goes, and "
                "POSITION, where the\n"
                "                            output stood when the command arrived (it moves at "
                "its own speed)";
    form.takes = LinkAnd({"id", "rate"});
    form.own = {{"--angle", "move: the angle in whole degrees instead of a position", "DEG"}};
    form.maxArguments = 1;
    form.read = MoveArguments;
    form.run = Move;
    commands.Add(std::move(form));
}
