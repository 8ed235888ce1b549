// varnello-cli read: the parameter memory as the parameter file's keys, OFFSET and VERSION; with
// -o also saved as a parameter file.
#include "cli/CliSession.h"
#include "cli/commands/Commands.h"
#include "varnello/files/ParameterFile.h"
#include "varnello/ini/IniStore.h"
#include "varnello/system/SafeFileWriter.h"

#include <nlohmann/json.hpp>

namespace {

void ReadArguments(const CliLine& line, CliRequest& request) {
    if (!line.IsSet("output"))
        return;
    const std::string file = line.Value("output");
    if (file.empty())
        throw UsageError{"-o takes a file name, not an empty text"};
    request.values.texts["output"] = file;
}

// Both tests of the save, before the port opens, so that a read is not made for a file that will
// not be saved: the write test, and the load of the file there, which the save makes before it
// replaces anything and which refuses a file it cannot read or that is too long. The write test
// goes first: it refuses what is not a regular file, such as a FIFO, which the load would wait on.
void CheckFileToSave(const std::string& file) {
    std::string reason;
    if (!SafeFileWriter(file).Prepare(&reason))
        throw CliFailure{kExitUsage, reason};
    try {
        IniStore existing(file);
    } catch (const IniFileError& e) {
        throw CliFailure{kExitUsage, e.what()};
    }
}

int Read(const CliRequest& request, const CliContext& context) {
    const CliOutput& out = context.out;
    const std::string file = request.values.Text("output");
    if (!file.empty())
        CheckFileToSave(file);
    return RunOnServo(request, [&](CliSession& session) {
        session.Reach(request);
        const std::string image = ReadImage(session);
        // The values are shown all the same: they are what the servo holds, and a script may
        // need them to see what went wrong.
        const bool guardsPass = CheckImageGuards(image);
        if (!guardsPass)
            CliOutput::Note("the memory of " + session.Device() +
                            " fails the guard test: its values may not be this servo's own (check "
                            "how the servos are connected); write, set-rate and offset refuse it");
        if (out.Json()) {
            nlohmann::json object = CliOutput::RecordJson(MemoryRecord(image));
            object["guard_test_passed"] = guardsPass;
            out.Document(std::move(object));
        } else {
            out.Record(MemoryRecord(image));
        }
        if (!file.empty()) {
            ParameterSet set;
            ImageToControls(image, set);
            std::string error;
            if (!SaveParameterFile(file, set, &error))
                throw CliFailure{kExitUsage, error};
        }
        return kExitDone;
    });
}

} // namespace

void SetReadCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "read";
    form.help = "  read [-o FILE]            read the parameter memory: the thirteen key lines of "
                "a parameter\n"
                "                            file, then OFFSET and VERSION; -o also saves a "
                "parameter file";
    form.takes = LinkAnd({"id", "rate"});
    form.own = {{"-o,--output", "read: also save the values as a parameter file", "FILE"}};
    form.read = ReadArguments;
    form.run = Read;
    commands.Add(std::move(form));
}
