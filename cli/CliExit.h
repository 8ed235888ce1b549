// varnello-cli's exit statuses and the failure that ends a command with one of them: the one
// place that says which outcome is which status, as --help and the README list them.
#pragma once

#include "varnello/protocol/ServoStatus.h"

#include <string>

enum CliExit : int {
    kExitDone = 0,
    kExitNoAnswer = 1, // the device did not answer as expected
    kExitUsage = 2,    // bad arguments, or a file that cannot be read or written
    kExitPort = 3,     // the port cannot be opened
    kExitRefused = 4,  // guard test failed, or the read-back differs
};

// Ends a command: the exit status and the one line that says why.
struct CliFailure {
    int exitStatus;
    std::string message;
};

// The exit status of a servo operation's code: a servo that refused or disagrees is 4, a line or
// a servo that did not answer as expected is 1.
inline int ExitStatusFor(varnello::ServoStatus status) {
    switch (status) {
    case varnello::ServoStatus::Ok:
        return kExitDone;
    case varnello::ServoStatus::GuardTestFailed:
    case varnello::ServoStatus::ReadBackDiffers:
        return kExitRefused;
    default:
        return kExitNoAnswer;
    }
}

// The exit statuses as --help lists them.
inline constexpr const char* kExitStatusHelp = R"(
Exit status:
  0  done
  1  the device did not answer as expected
  2  usage error: a bad argument, or a file that cannot be read or written
  3  the port cannot be opened
  4  refused: the guard test failed, or the read-back differs; restore: a servo was
     refused (missing, another version, another adapter) or differs after the write (an
     offset outside 190..250); restore --check: the bus differs from the backup
)";
