// varnello-cli set-id NEW: writes the ID; every servo on the line takes it.
#include "cli/CliSession.h"
#include "cli/commands/Commands.h"

#include <cstdio>

namespace {

// The cast goes through std::uint8_t because char may be signed: 0x9c widened directly would
// become ffffff9c, and the buffer would keep only "ff".
std::string Hex(char byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x",
                  static_cast<unsigned>(static_cast<std::uint8_t>(byte)));
    return text;
}

void SetIdArguments(const CliLine& line, CliRequest& request) {
    // Only a number within kMinId to kMaxId is stored; arguments[0] exists because the form asks
    // for exactly one argument.
    request.values.numbers["new-id"] =
        NumberIn("set-id", line.arguments[0], qlx::kMinId, qlx::kMaxId);
}

int SetId(const CliRequest& request, const CliContext& context) {
    // Dereferenced without a test, since SetIdArguments has stored the value.
    const int newId = static_cast<int>(*request.values.Number("new-id"));
    return RunOnServo(request, [&](CliSession& session) {
        CliOutput::Note("every servo on the line takes the ID " + std::to_string(newId) +
                        "; connect only the servo to change");
        session.Reach(request);
        session.SelectId(newId);
        std::string reply;
        const ServoStatus status = session.Servo().WriteId(session.Address(), &reply);
        // Taken out before Require so that the message can set the byte that came back, reply[4],
        // against the one expected, reply[0].
        if (status == ServoStatus::WrongAnswer)
            throw CliFailure{kExitNoAnswer, "the ID write was answered with 0x" + Hex(reply[4]) +
                                                " instead of 0x" + Hex(reply[0]) +
                                                ": the ID may not have been taken"};
        Require(session, status);
        // Prints the ID that was asked for; no second read confirms it.
        context.out.Record({{"ID", newId}});
        return kExitDone;
    });
}

} // namespace

void SetSetIdCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "set-id";
    form.help = "  set-id NEW                write the ID NEW (0..31); every servo on the line "
                "takes it";
    // There is no "id" option here, as the write reaches every servo whatever its ID.
    form.takes = LinkAnd({"rate"});
    form.minArguments = form.maxArguments = 1;
    form.read = SetIdArguments;
    form.run = SetId;
    commands.Add(std::move(form));
}
