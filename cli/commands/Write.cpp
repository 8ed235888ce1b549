// varnello-cli write FILE: a parameter file's thirteen values into the servo, through a fresh
// read, the guard test, the write and a read-back that checks them.
#include "cli/CliSession.h"
#include "cli/commands/Commands.h"
#include "varnello/files/StrictParameterFile.h"

namespace {

void WriteArguments(const CliLine& line, CliRequest& request) {
    const std::string file = line.arguments[0];
    // The argument count does not catch this: a quoted empty text still counts as one argument.
    if (file.empty())
        throw UsageError{"write takes a file name, not an empty text"};
    request.values.texts["file"] = file;
}

int Write(const CliRequest& request, const CliContext& context) {
    // The file is read before the port opens: a file that does not load sends nothing.
    std::string error;
    const auto loaded = LoadParameterFileStrictly(request.values.Text("file"), &error);
    if (!loaded)
        throw CliFailure{kExitUsage, error};
    const ParameterSet fileSet = *loaded;
    return RunOnServo(request, [&](CliSession& session) {
        session.Reach(request);
        std::string readBack;
        // Program does the fresh read, guard test, write and read-back in one call and leaves the
        // image it read back in readBack.
        const ServoStatus status =
            session.Servo().Program(session.Address(), fileSet, true, &readBack);
        // A failed guard test has its own message. ReadBackDiffers is let past Require so that the
        // code below can name the values that differ; other failures end here.
        if (status == ServoStatus::GuardTestFailed)
            throw GuardTestRefusal(session);
        if (status != ServoStatus::ReadBackDiffers)
            Require(session, status);
        ParameterSet got;
        // Decodes the image into the same type as the file's set, so that both can be compared key
        // by key.
        ImageToControls(readBack, got);
        const CliRecord wanted = ParameterKeys(fileSet);
        const CliRecord found = ParameterKeys(got);
        std::string differences;
        // Entries are paired by index, which relies on ParameterKeys giving the same keys in the
        // same order for both sets. Each difference adds its key with the value written and the
        // value read, separated by commas.
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (wanted[i].second != found[i].second)
                differences += (differences.empty() ? "" : ", ") + wanted[i].first + " wrote " +
                               std::to_string(wanted[i].second) + ", read " +
                               std::to_string(found[i].second);
        // Program found a difference that none of the keys shows, so the message must say so
        // instead of ending empty.
        if (status == ServoStatus::ReadBackDiffers && differences.empty())
            differences = "a value outside the file's keys changed";
        // Tests the text and not the status, so a differing key fails the command even when
        // Program reported success.
        if (!differences.empty())
            throw CliFailure{kExitRefused, "the read-back differs: " + differences};
        // Prints what the servo's memory gave back, not the values from the file.
        context.out.Record(MemoryRecord(readBack));
        return kExitDone;
    });
}

} // namespace

void SetWriteCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "write";
    form.help = "  write FILE                write a parameter file's thirteen values into the "
                "servo (a fresh\n"
                "                            read, the guard test, the write, a read-back that "
                "checks them)";
    form.takes = LinkAnd({"id", "rate"});
    form.minArguments = form.maxArguments = 1;
    form.read = WriteArguments;
    form.run = Write;
    commands.Add(std::move(form));
}
