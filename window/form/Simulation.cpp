/*
 * Takes the simulation options out of the program's arguments and builds the simulated port they
 * describe. TakeSimulationOptions has Read match each argument against kLineOptions, whose
 * functions fill the line description in the choice. SimulatedPortFor makes a driver from that
 * description, and WithSimulatedServo adds a driver to the environment a form is given. A refused
 * option comes back as text in the choice's error, so the caller has to look there before using
 * the rest.
 */
#include "window/form/Simulation.h"

#include "varnello/platform/SystemPortDriver.h"
#include "varnello/simulated/SimulatedPortEntry.h"

#include <algorithm>
#include <optional>

using namespace varnello;

namespace {

constexpr char kSimulate[] = "--simulate";

struct LineOption {
    const char* name;
    // Where this is false, Read refuses a second use, which would otherwise silently replace the
    // first value.
    bool repeatable;
    // Reads the value into the line; nullptr for a switch.
    void (*read)(const std::string& option, const std::string& value,
                 SimulatedLineDescription& line);
};

const LineOption kLineOptions[] = {
    {"--simulate-servo", true,
     [](const std::string& option, const std::string& value, SimulatedLineDescription& line) {
         line.servos.push_back(ParseSimulatedServo(option, value));
     }},
    {"--simulate-wire-time", false, nullptr},
    {"--simulate-answer-delay", false,
     [](const std::string& option, const std::string& value, SimulatedLineDescription& line) {
         line.faults.answerDelay = ParseAnswerDelay(option, value);
     }},
    {"--simulate-latency-timer", false,
     [](const std::string& option, const std::string& value, SimulatedLineDescription& line) {
         line.adapter.latencyTimer = ParseLatencyTimer(option, value);
     }},
    {"--simulate-adapter-fault", true,
     [](const std::string& option, const std::string& value, SimulatedLineDescription& line) {
         AddAdapterFault(option, value, line.adapter);
     }},
};

// The option `argument` names ("--simulate-servo" or "--simulate-servo=..."), if it is one.
const LineOption* LineOptionOf(const std::string& argument) {
    // Without '=' find gives npos and substr keeps the whole argument. Names must match in full,
    // so "--simulate-servos" is no option here and is passed on.
    const std::string name = argument.substr(0, argument.find('='));
    const auto* found = std::find_if(std::begin(kLineOptions), std::end(kLineOptions),
                                     [&](const LineOption& o) { return name == o.name; });
    return found == std::end(kLineOptions) ? nullptr : found;
}

// Reads the options into `choice`; gives back the arguments that are none of them.
std::vector<std::string> Read(const std::vector<std::string>& arguments, SimulationChoice& choice) {
    // The first element is kept unexamined, which needs a non-empty list; TakeSimulationOptions
    // returns early on an empty one.
    std::vector<std::string> rest(arguments.begin(), arguments.begin() + 1);
    std::vector<const LineOption*> seen;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == kSimulate) {
            choice.simulate = true;
            continue;
        }
        const LineOption* option = LineOptionOf(argument);
        if (option == nullptr) {
            rest.push_back(argument);
            continue;
        }
        const std::string name = option->name;
        // Rows are compared by address, and the check comes before the row is noted, so a first
        // use passes.
        if (!option->repeatable && std::count(seen.begin(), seen.end(), option) > 0)
            throw SimulatedOptionError(name + " is given more than once");
        seen.push_back(option);
        choice.simulate = true;
        // The name ended at '=' or at the argument's end, so a longer argument must have '=' right
        // after the name. "--simulate-servo=" therefore counts as joined, with an empty value that
        // goes to the row's function.
        const bool joined = argument.size() > name.size();
        if (option->read == nullptr) {
            if (joined)
                throw SimulatedOptionError(name + " takes no value, not \"" + argument + "\"");
            // This runs for any row without a function, so a second switch in the table would need
            // its own handling here.
            choice.line.adapter.wireTime = true;
            continue;
        }
        // A separate value is the next argument, whatever it looks like; stepping i past it keeps
        // it out of the returned arguments.
        std::optional<std::string> value;
        if (joined)
            value = argument.substr(name.size() + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        if (!value)
            throw SimulatedOptionError(name + " needs a value (see --help)");
        option->read(name, *value, choice.line);
    }
    return rest;
}

} // namespace

SimulationChoice TakeSimulationOptions(std::vector<std::string>& arguments) {
    SimulationChoice choice;
    if (arguments.empty())
        return choice;
    try {
        // The list is replaced only when Read returns; a refusal leaves the caller's arguments as
        // they were.
        arguments = Read(arguments, choice);
    } catch (const SimulatedOptionError& refusal) {
        // Options read before the refused one are dropped, so simulate is false whenever error is
        // set here.
        choice = SimulationChoice{};
        choice.error = refusal.what();
    }
    return choice;
}

std::shared_ptr<SimulatedPortDriver> SimulatedPortFor(const SimulationChoice& choice) {
    return std::make_shared<SimulatedPortDriver>(MakeSimulatedLine(choice.line));
}

Form1Environment WithSimulatedServo(Form1Environment environment,
                                    std::shared_ptr<SimulatedPortDriver> servo) {
    // The old function is copied first, because the member is about to be replaced by a lambda
    // that calls it.
    auto ports = environment.portRegister;
    environment.portRegister = [ports] {
        // The underlying register is fetched anew on each call, so the simulated port joins the
        // current list, not a stored one.
        return WithSimulatedPort(ports ? ports() : PortRegister::FromSystem());
    };
    environment.portDriver =
        WithSimulatedPort(environment.portDriver ? environment.portDriver : SystemPortDriver(),
                          servo ? std::move(servo) : std::make_shared<SimulatedPortDriver>());
    return environment;
}
