// The subcommands of varnello-cli, run on a request that has passed ParseCliArguments. Whatever
// else a command needs from outside (a parameter file to read, a file to save to) is checked
// before the port is opened, so a bad input never sends a byte.
#pragma once

#include "cli/CliOptions.h"
#include "varnello/platform/PortRegister.h"

using namespace varnello;

// Runs the request; the exit status (CliExit). Results go to standard output, warnings and the
// reason for a failure to standard error.
int RunCli(const CliRequest& request, const PortRegister& portRegister);
