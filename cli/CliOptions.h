// The command line of varnello-cli: global options, one subcommand and its arguments, every value
// checked before anything is opened or sent. A request that passes holds only values that are in
// range and ports that name a device.
#pragma once

#include "varnello/platform/PortRegister.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace varnello;

// The program's exit statuses, as --help and the README list them.
enum CliExit : int {
    kExitDone = 0,
    kExitNoAnswer = 1, // the device did not answer as expected
    kExitUsage = 2,    // bad arguments, or a file that cannot be read or written
    kExitPort = 3,     // the port cannot be opened
    kExitRefused = 4,  // guard test failed, or the read-back differs
};

enum class CliCommand {
    Ports,
    Detect,
    Read,
    Write,
    SetId,
    SetRate,
    Version,
    Offset,
    Move,
    Watch,
    Scan,
    Backup,
    Restore
};

// A port to talk through: the name as the user gave it (or as the register lists it) and the
// device path it opens.
struct CliPort {
    std::string name;
    std::string path;
};

enum class OffsetStep { None, Increment, Decrement };

struct CliRequest {
    CliCommand command = CliCommand::Ports;
    // Ports to use; scan and backup may take several, every other command one. Empty with
    // --simulate, for restore (the backup names them), and for scan and backup meaning "every
    // listed port".
    std::vector<CliPort> ports;
    std::optional<int> id;         // 0..31
    std::optional<int> rateIndex;  // row of the rate table
    std::vector<int> scanRateRows; // scan: the rows to try, in table order; empty: every rate
    std::int32_t timeoutMs = 1000; // receive time-out of each exchange
    bool json = false;
    bool simulate = false;
    int simId = 1;
    std::int32_t simRate = 115200;
    bool simSlave = false;

    std::string file;     // write: the parameter file; read: -o, or empty
    int newId = 0;        // set-id
    int newRateIndex = 0; // set-rate
    OffsetStep offsetStep = OffsetStep::None;
    int offsetValue = 0;               // offset VALUE, when offsetStep is None
    std::int32_t position = 0;         // move: POS, or the position of --angle
    std::optional<std::int32_t> angle; // move --angle DEG
    std::int32_t intervalMs = 100;     // watch
    std::optional<std::int64_t> count; // watch; none: until stopped
    std::string folder;                // backup, restore: the backup's folder
    bool force = false;                // restore: also a missing servo or another version
    bool checkOnly = false;            // restore --check: compare, write nothing
    // restore --map OLD=NEW: the backup's port OLD is NEW now
    std::vector<std::pair<std::string, std::string>> portMap;
    bool timeoutGiven = false; // --timeout was given (backup scans faster without it)
};

struct CliParse {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Error;
    CliRequest request;
    std::string text; // the help or version text, or the one-line error (UTF-8)
};

// `arguments` is the whole command line, program name first. Ports named "COM<n>" are looked up
// in `portRegister`. Opens nothing and sends nothing.
CliParse ParseCliArguments(const std::vector<std::string>& arguments,
                           const PortRegister& portRegister);

// The subcommand's name as the command line spells it.
std::string CommandName(CliCommand command);
