// varnello-cli ports: the serial ports the system lists, COM name and device path.
#include "cli/commands/Commands.h"

#include <nlohmann/json.hpp>

namespace {

int Ports(const CliRequest&, const CliContext& context) {
    const CliOutput& out = context.out;
    const auto ports = context.portRegister.Ports();
    // A register that cannot be read is not a failure of the command: after the note the list
    // stays empty, so text output has no lines, JSON has an empty "ports" list, and the exit
    // status is still kExitDone.
    if (!ports)
        CliOutput::Note("the port register cannot be read, and VARNELLO_PORTS names no port");
    nlohmann::json list = nlohmann::json::array();
    for (const RegisteredPort& port : ports.value_or(std::vector<RegisteredPort>{})) {
        if (out.Json())
            list.push_back({{"name", port.name}, {"path", port.devicePath}});
        else
            out.Line(port.name + ' ' + port.devicePath);
    }
    // The JSON list goes out as one document after the loop, while text lines are printed one by
    // one inside it.
    if (out.Json())
        out.Document({{"ports", list}});
    return kExitDone;
}

} // namespace

void SetPortsCommand(CliCommands& commands) {
    CliCommandForm form;
    form.name = "ports";
    form.help = "  ports                     list the serial ports: COM name and device path";
    form.refusals["simulate"] =
        "ports lists the system's serial ports; --simulate does not apply, as the simulated "
        "servo is inside the program and needs no port";
    form.run = Ports;
    commands.Add(std::move(form));
}
