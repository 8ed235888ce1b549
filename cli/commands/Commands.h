// The commands of varnello-cli, each in a file of its own that sets up its form: its name, help,
// options, how it reads its values and how it runs.
#pragma once

#include "cli/CliArguments.h"
#include "cli/CliCommand.h"

void SetPortsCommand(CliCommands& commands);
void SetDetectCommand(CliCommands& commands);
void SetReadCommand(CliCommands& commands);
void SetWriteCommand(CliCommands& commands);
void SetSetIdCommand(CliCommands& commands);
void SetSetRateCommand(CliCommands& commands);
void SetVersionCommand(CliCommands& commands);
void SetOffsetCommand(CliCommands& commands);
void SetMoveCommand(CliCommands& commands);
void SetWatchCommand(CliCommands& commands);
void SetScanCommand(CliCommands& commands);
void SetBackupCommand(CliCommands& commands);
void SetRestoreCommand(CliCommands& commands);

// Every command, in the order --help lists them.
const CliCommands& AllCommands();
