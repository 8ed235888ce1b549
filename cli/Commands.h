// Runs a request that has passed ParseCliArguments: the command's own runner, with the output and
// the failure that ends it in one place. Whatever else a command needs from outside (a parameter
// file to read, a file to save to) it checks before the port is opened, so a bad input never
// sends a byte.
#pragma once

#include "cli/CliCommand.h"

// Runs the request; the exit status (CliExit). Results go to standard output, warnings and the
// reason for a failure to standard error.
int RunCli(const CliRequest& request, const PortRegister& portRegister);
