// varnello-cli: the servo operations of the window for scripts and terminals. No window, no
// display and no Qt: the serial component waits in a plain poll loop.
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "varnello/platform/ProgramArguments.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace varnello;

int main(int argc, char* argv[]) {
    SetProgramName("varnello-cli");
    const PortRegister portRegister = PortRegister::FromSystem();
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    const CliParse parse = ParseCliArguments(arguments, portRegister);
    switch (parse.outcome) {
    case CliParse::Outcome::Help:
    case CliParse::Outcome::Version:
        std::fputs(parse.text.c_str(), stdout);
        return kExitDone;
    case CliParse::Outcome::Error:
        CliOutput(std::find(arguments.begin(), arguments.end(), "--json") != arguments.end())
            .Error(kExitUsage, parse.text);
        return kExitUsage;
    case CliParse::Outcome::Run:
        break;
    }
    return RunCli(parse.request, portRegister);
}
