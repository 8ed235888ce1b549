// The command line of varnello-cli: global options, one command and its arguments, every value
// checked before anything is opened or sent. A request that passes holds only values that are in
// range and ports that name a device. The commands themselves are the forms in cli/commands/.
#pragma once

#include "cli/CliCommand.h"

#include <string>
#include <vector>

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
