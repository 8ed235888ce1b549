// The checks commands read their values with.
#include "cli/CliArguments.h"

#include "varnello/platform/PortName.h"
#include "varnello/protocol/RateTable.h"

#include <charconv>
#include <string_view>

using namespace varnello;

// DefineOptions makes a map entry for each option before the parse, so finding a name in a map
// proves nothing. A switch is set when its count is above zero, an option when it holds a first
// value that is not empty: --port "" counts as not given.
bool CliLine::IsSet(const std::string& name) const {
    if (const auto it = switches.find(name); it != switches.end())
        return it->second > 0;
    const auto it = values.find(name);
    return it != values.end() && !it->second.empty();
}

std::string CliLine::Value(const std::string& name) const {
    // Meant for options that take a value. For a switch that is set, values.at would throw
    // std::out_of_range, as switches have no entry in values.
    return IsSet(name) ? values.at(name).front() : std::string();
}

const std::vector<std::string>& CliLine::Values(const std::string& name) const {
    // Static, so that the reference returned for an unknown name stays valid after the call.
    static const std::vector<std::string> none;
    const auto it = values.find(name);
    return it == values.end() ? none : it->second;
}

const std::vector<std::string>& SimulationOptions() {
    static const std::vector<std::string> options = {
        "simulate",      "sim-id",           "sim-rate",          "sim-slave",        "sim-servo",
        "sim-wire-time", "sim-answer-delay", "sim-latency-timer", "sim-adapter-fault"};
    return options;
}

const std::vector<std::string>& LinkOptions() {
    static const std::vector<std::string> options = [] {
        std::vector<std::string> link = {"port", "timeout"};
        link.insert(link.end(), SimulationOptions().begin(), SimulationOptions().end());
        return link;
    }();
    return options;
}

std::vector<std::string> LinkAnd(std::initializer_list<std::string> more) {
    std::vector<std::string> options = LinkOptions();
    options.insert(options.end(), more);
    return options;
}

std::optional<std::int64_t> WholeNumber(const std::string& text) {
    std::string_view digits = text;
    // std::from_chars reads a leading minus but not a plus, so the plus is taken off here.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    const bool negative = !digits.empty() && digits.front() == '-';
    const std::size_t count = digits.size() - (negative ? 1 : 0);
    // Fifteen digits always fit in 64 bits, so the conversion cannot overflow. Leading zeros count
    // too, and a lone sign leaves no digits.
    if (count < 1 || count > 15)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end test refuses "12x", where the conversion stops at the x. The sign test refuses
    // "+-5", which would otherwise pass as -5.
    if (error != std::errc() || end != digits.data() + digits.size() ||
        (text.front() == '+' && negative))
        return std::nullopt;
    return value;
}

std::int64_t NumberIn(const std::string& what, const std::string& text, std::int64_t low,
                      std::int64_t high) {
    const auto value = WholeNumber(text);
    if (!value || *value < low || *value > high)
        throw UsageError{what + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\""};
    return *value;
}

int RateRowOf(const std::string& what, const std::string& text) {
    const auto value = WholeNumber(text);
    // Text that is no whole number gets row -1, and so the same refusal as a number outside the
    // table.
    if (const int row = value ? RateIndexOf(*value) : -1; row >= 0)
        return row;
    throw UsageError{what + " takes 115200, 625000 or 1250000, not \"" + text + "\""};
}

CliPort ResolvePort(const std::string& text, const PortRegister& portRegister) {
    std::string why;
    const auto port = ResolvePortName(text, portRegister, &why);
    if (!port)
        throw UsageError{ComNumber(text) ? why : "--port " + why};
    return {port->name, port->path};
}
