// The one list of varnello-cli's commands: a new command is its file and one line here.
#include "cli/commands/Commands.h"

const CliCommands& AllCommands() {
    static const CliCommands commands = [] {
        CliCommands c;
        SetPortsCommand(c);
        SetDetectCommand(c);
        SetReadCommand(c);
        SetWriteCommand(c);
        SetSetIdCommand(c);
        SetSetRateCommand(c);
        SetVersionCommand(c);
        SetOffsetCommand(c);
        SetMoveCommand(c);
        SetWatchCommand(c);
        SetScanCommand(c);
        SetBackupCommand(c);
        SetRestoreCommand(c);
        return c;
    }();
    return commands;
}
