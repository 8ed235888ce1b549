// varnello-cli set-rate RATE: writes the bit rate's code; the servo is found at its present rate
// unless --rate names it.
#include "cli/CliSession.h"
#include "cli/commands/Commands.h"
#include "varnello/protocol/RateTable.h"

namespace {

void SetRateArguments(const CliLine& line, CliRequest& request) {
    // The text is turned into a row of the rate table and the row back into its rate, so the
    // stored number is one the table holds.
    request.values.numbers["new-rate"] = RateOfRow(RateRowOf("set-rate", line.arguments[0]));
}

int SetRate(const CliRequest& request, const CliContext& context) {
    const auto rate = static_cast<std::int32_t>(*request.values.Number("new-rate"));
    return RunOnServo(request, [&](CliSession& session) {
        // Reach comes first: the guard test and the write both need a servo that has been found.
        session.Reach(request, true);
        // Stands before WriteRate so that a servo failing the guard test is not sent a new rate.
        RequireGuardTest(session);
        Require(session, session.Servo().WriteRate(session.Address(), rate));
        context.out.Record({{"RATE", rate}});
        return kExitDone;
    });
}

} // namespace

void SetSetRateCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "set-rate";
    form.help = "  set-rate RATE             write the bit rate (115200, 625000, 1250000); the "
                "servo is found at\n"
                "                            its present rate unless --rate names it";
    // The option "rate" is the servo's present rate, while the rate to write is the plain
    // argument.
    form.takes = LinkAnd({"id", "rate"});
    form.minArguments = form.maxArguments = 1;
    form.read = SetRateArguments;
    form.run = SetRate;
    commands.Add(std::move(form));
}
