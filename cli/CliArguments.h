// The pieces a command reads its values with: the line as the parser found it, the checks of
// whole numbers, bit rates and port names, and the refusal they throw. Every refusal is one line
// in this program's own words.
#pragma once

#include "cli/CliCommand.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A command line refused; the text says why.
struct UsageError {
    std::string message;
};

// What the command line holds, as the parser found it: each option's values in the order given,
// how often each switch is given, and the positional arguments after the command's name.
class CliLine {
public:
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, std::int64_t> switches;
    std::vector<std::string> arguments;
    const PortRegister* portRegister = nullptr;

    bool IsSet(const std::string& name) const;
    // The option's value (the first; a second is refused before any value is read).
    std::string Value(const std::string& name) const;
    // Every value the option was given.
    const std::vector<std::string>& Values(const std::string& name) const;
};

// --simulate and the options that shape its line.
const std::vector<std::string>& SimulationOptions();
// Every command that talks to a servo takes these: where the servo is, and how long to wait.
const std::vector<std::string>& LinkOptions();
// The link's options and `more`.
std::vector<std::string> LinkAnd(std::initializer_list<std::string> more);

std::optional<std::int64_t> WholeNumber(const std::string& text);
// `text` as a whole number from `low` to `high`; `what` names it in the refusal.
std::int64_t NumberIn(const std::string& what, const std::string& text, std::int64_t low,
                      std::int64_t high);
// The row of the rate table `text` names.
int RateRowOf(const std::string& what, const std::string& text);
// The port `text` names: a COM name the register lists, or a device path.
CliPort ResolvePort(const std::string& text, const PortRegister& portRegister);
