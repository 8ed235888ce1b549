// varnello-cli version: the servo's version number.
#include "cli/CliSession.h"
#include "cli/commands/Commands.h"

namespace {

int Version(const CliRequest& request, const CliContext& context) {
    return RunOnServo(request, [&](CliSession& session) {
        session.Reach(request);
        // The 0 is only a start value: Require stands between the read and the record, so a failed
        // read does not print it as a version.
        std::int32_t version = 0;
        Require(session, session.Servo().ReadVersion(session.Address(), version));
        context.out.Record({{"VERSION", version}});
        return kExitDone;
    });
}

} // namespace

void SetVersionCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "version";
    form.help = "  version                   read the version number";
    form.takes = LinkAnd({"id", "rate"});
    // No read function is set, because the command has no values of its own to parse.
    form.run = Version;
    commands.Add(std::move(form));
}
