// What a command of varnello-cli is: its name, its lines in --help, the options and arguments it
// takes, how it reads its own values from the line and how it runs. Each command is one file under
// cli/commands/ that fills one CliCommandForm; the parser, --help and the run know commands only
// through these forms, so a new command touches nothing else but the one line that registers it.
#pragma once

#include "cli/CliExit.h"
#include "cli/CliOutput.h"
#include "varnello/platform/PortRegister.h"
#include "varnello/simulated/SimulatedLineOptions.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace varnello;

// A port to talk through: the name as the user gave it (or as the register lists it) and the
// device path it opens.
struct CliPort {
    std::string name;
    std::string path;
};

// A command's own values, checked, by the name of the option or argument they came from. The
// request keeps them so that the parse alone shows what a line asks for; only the command that
// read them reads them back.
struct CliValues {
    std::map<std::string, std::int64_t> numbers;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> pairs;

    bool Has(const std::string& name) const {
        return numbers.count(name) > 0 || texts.count(name) > 0 || pairs.count(name) > 0;
    }
    std::optional<std::int64_t> Number(const std::string& name) const {
        const auto it = numbers.find(name);
        return it == numbers.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }
    bool Switch(const std::string& name) const { return Number(name).value_or(0) != 0; }
    std::string Text(const std::string& name) const {
        const auto it = texts.find(name);
        return it == texts.end() ? std::string() : it->second;
    }
    std::vector<std::pair<std::string, std::string>> Pairs(const std::string& name) const {
        const auto it = pairs.find(name);
        return it == pairs.end() ? std::vector<std::pair<std::string, std::string>>{} : it->second;
    }
};

struct CliRequest;

// What a run has besides its request.
struct CliContext {
    const PortRegister& portRegister;
    const CliOutput& out;
};

// Runs a request that has passed the parse; the exit status, or a CliFailure thrown.
using CliRunner = std::function<int(const CliRequest&, const CliContext&)>;

// A command line that has passed every check: where the servo is and how long to wait (shared by
// every command that talks to one), and the command's own values.
struct CliRequest {
    std::string command; // as the command line spells it
    // Ports to use; scan and backup may take several, every other command one. Empty with
    // --simulate, for restore (the backup names them), and for scan and backup meaning "every
    // listed port".
    std::vector<CliPort> ports;
    std::optional<int> id;         // 0..31
    std::optional<int> rateIndex;  // row of the rate table
    std::vector<int> scanRateRows; // scan: the rows to try, in table order; empty: every rate
    std::int32_t timeoutMs = 1000; // receive time-out of each exchange
    bool timeoutGiven = false;     // --timeout was given (backup scans faster without it)
    bool json = false;
    bool simulate = false;
    // The simulated line of --simulate: its servos (--sim-servo, or the one of --sim-id and
    // --sim-rate) and its adapter.
    SimulatedLineDescription simLine;
    CliValues values;
    CliRunner run;
};

// An option as --help shows it and the parser takes it.
struct CliOption {
    const char* names; // as the parser spells them: "-o,--output"
    const char* help;
    const char* value; // nullptr for a switch
};

// What a command reads from the line beyond the shared options; defined in CliArguments.h.
class CliLine;

struct CliCommandForm {
    const char* name;
    // Its lines under "Commands:" in --help, each starting with two spaces.
    std::string help;
    // The options it takes beyond --json and --help: the shared ones by name, its own below.
    std::vector<std::string> takes;
    // Options only this command takes, added to the parser and --help after the shared ones.
    std::vector<CliOption> own;
    int minArguments = 0; // positional arguments after the command's name
    int maxArguments = 0;
    // Options it takes more than once.
    std::vector<std::string> repeatable;
    // Whether it can do without --port and --simulate (scan, backup: every listed port).
    bool portOptional = false;
    // A line of its own for an option it does not take, where the usual one would mislead.
    std::map<std::string, std::string> refusals;
    // Reads and checks its own values into the request; throws UsageError.
    std::function<void(const CliLine&, CliRequest&)> read;
    CliRunner run;
};

// The commands in the order --help lists them.
class CliCommands {
public:
    void Add(CliCommandForm form) { FForms.push_back(std::move(form)); }
    const std::vector<CliCommandForm>& Forms() const { return FForms; }
    const CliCommandForm* Find(const std::string& name) const {
        for (const CliCommandForm& form : FForms)
            if (name == form.name)
                return &form;
        return nullptr;
    }

private:
    std::vector<CliCommandForm> FForms;
};
