// varnello-cli offset VALUE|--inc|--dec: writes the offset, or steps it by one, within 190..250.
#include "cli/CliSession.h"
#include "cli/commands/Commands.h"
#include "varnello/angles/Angles.h"

namespace {

void OffsetArguments(const CliLine& line, CliRequest& request) {
    const bool inc = line.IsSet("inc");
    const bool dec = line.IsSet("dec");
    // Each form counts as 1, so a sum of 0 means that nothing was asked for, and 2 or more that
    // forms were mixed, such as --inc with a value.
    if (int(inc) + int(dec) + int(!line.arguments.empty()) != 1)
        throw UsageError{"offset takes exactly one of VALUE, --inc and --dec"};
    // Just one of "step" and "offset" is stored; Offset tells the two requests apart by whether
    // "step" is there.
    if (inc || dec)
        request.values.numbers["step"] = inc ? +1 : -1;
    else
        request.values.numbers["offset"] =
            NumberIn("offset", line.arguments[0], offsets::kRange.min, offsets::kRange.max);
}

// The offset rules the window has: a step stays within the offset range (a value outside it, as
// read, moves only towards it); a typed value has been checked to lie within it.
int Offset(const CliRequest& request, const CliContext& context) {
    const auto step = request.values.Number("step");
    return RunOnServo(request, [&](CliSession& session) {
        session.Reach(request);
        const std::string image = ReadImage(session);
        // The guard test comes before either kind of write, so no offset goes to a servo whose
        // memory image fails it.
        if (!CheckImageGuards(image))
            throw GuardTestRefusal(session);
        ServoStatus status;
        std::int32_t offset = 0;
        const std::int32_t before = ImageByte(image, image_pos::kOffset);
        if (!step) {
            status = session.Servo().SetOffset(
                session.Address(), static_cast<std::int32_t>(*request.values.Number("offset")),
                offset);
        } else {
            const bool up = *step > 0;
            std::optional<std::int32_t> written;
            status =
                session.Servo().StepOffset(session.Address(), std::nullopt, up ? +1 : -1, written);
            offset = written.value_or(0);
            // A step that succeeds and leaves the offset as it was is told in a note, not as a
            // failure: with 250 before and --inc giving 250 again, the note says that the step up
            // stops at 250.
            if (status == ServoStatus::Ok && offset == before)
                CliOutput::Note("the offset stays at " + std::to_string(offset) + ": the step " +
                                (up ? "up" : "down") + " stops at " +
                                std::to_string(up ? offsets::kRange.max : offsets::kRange.min));
        }
        // Both ways of writing meet here, and the status is tested before OFFSET is printed, as
        // offset is 0 when a step gave no value back.
        Require(session, status);
        context.out.Record({{"OFFSET", offset}});
        return kExitDone;
    });
}

} // namespace

void SetOffsetCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "offset";
    form.help = "  offset VALUE|--inc|--dec  write the offset (190..250), or step it by one "
                "within 190..250";
    form.takes = LinkAnd({"id", "rate"});
    form.own = {{"--inc", "offset: one up (at most 250)", nullptr},
                {"--dec", "offset: one down (at least 190)", nullptr}};
    form.maxArguments = 1;
    form.read = OffsetArguments;
    form.run = Offset;
    commands.Add(std::move(form));
}
