/*
 * Reads the text forms of simulated servos, adapter faults and timings, and builds a SimulatedLine
 * from a finished description. The parsers take the option's name only to word the
 * SimulatedOptionError they throw on bad text, and a parser of compound text lengthens that name
 * before it hands a piece to a simpler parser. Parsing touches no line: MakeSimulatedLine later
 * merges the settings common to all servos with each servo's own. One table of fault names serves
 * the parsing, the error texts and that merge, so they accept and list the same names.
 */
#include "varnello/simulated/SimulatedLineOptions.h"

#include <algorithm>
#include <charconv>

namespace varnello {

namespace {

// No number of a line's description is negative, so a sign is refused: "-0" is no ID.
std::optional<long long> Integer(std::string_view text) {
    if (!text.empty() && text.front() == '-')
        return std::nullopt;
    long long value = 0;
    // from_chars skips no blanks and takes no plus sign. It stops at the first character that is
    // no digit, so "12x" leaves `end` short of the text's end and is refused below, as is a number
    // too large for long long.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Ties each name to its flag in ServoFaults. A flag without a row can neither be named in an
// option nor be merged by MakeSimulatedLine; the order of the rows is the order in the error
// texts.
constexpr ServoFaultName kServoFaultNames[] = {
    {"silent", &ServoFaults::silent},
    {"short-reply", &ServoFaults::shortReply},
    {"long-reply", &ServoFaults::longReply},
    {"garbled-answer", &ServoFaults::garbledAnswer},
    {"wrong-id-answer", &ServoFaults::wrongIdAnswer},
    {"bad-guards", &ServoFaults::badGuards},
    {"ignore-memory-write", &ServoFaults::ignoreMemoryWrite},
};

const ServoFaultName* FindFault(std::string_view name) {
    const auto* found = std::find_if(std::begin(kServoFaultNames), std::end(kServoFaultNames),
                                     [&](const ServoFaultName& f) { return f.name == name; });
    return found == std::end(kServoFaultNames) ? nullptr : found;
}

// "silent, short-reply, ... or ignore-memory-write", or with `last` between the last two.
std::string FaultList(const char* last) {
    std::string list;
    for (std::size_t i = 0; i < std::size(kServoFaultNames); ++i)
        list += std::string(i == 0                                 ? ""
                            : i + 1 == std::size(kServoFaultNames) ? last
                                                                   : ", ") +
                std::string(kServoFaultNames[i].name);
    return list;
}

} // namespace

std::span<const ServoFaultName> ServoFaultNames() {
    return kServoFaultNames;
}

int ParseWholeNumber(const std::string& option, std::string_view text, long long low,
                     long long high) {
    const auto value = Integer(text);
    if (!value || *value < low || *value > high)
        throw SimulatedOptionError(option + " takes a whole number from " + std::to_string(low) +
                                   " to " + std::to_string(high) + ", not " + Quoted(text));
    // The cast loses nothing as long as the caller's `low` and `high` fit an int.
    return static_cast<int>(*value);
}

// Works in whole microseconds, with no floating point: "1.5" gives 1 * 1000 + 500 = 1500.
std::chrono::microseconds ParseMilliseconds(const std::string& option, std::string_view text,
                                            long long high) {
    const auto refuse = [&] {
        return SimulatedOptionError(option + " takes milliseconds from 0 to " +
                                    std::to_string(high) + " (up to 3 decimals), not " +
                                    Quoted(text));
    };
    const auto dot = text.find('.');
    // Without a dot this takes the whole text. Digits are needed before the dot, so ".5" is
    // refused.
    const auto whole = Integer(text.substr(0, dot));
    long long micros = 0;
    // Tested before the multiplication below, so a huge number cannot overflow it.
    if (!whole || *whole < 0 || *whole > high)
        throw refuse();
    if (dot != std::string_view::npos) {
        const std::string_view fraction = text.substr(dot + 1);
        if (fraction.empty() || fraction.size() > 3 ||
            !std::all_of(fraction.begin(), fraction.end(),
                         [](char c) { return c >= '0' && c <= '9'; }))
            throw refuse();
        // Padded on the right to three digits, so "5" counts as 500 and "05" as 050. The digits
        // were checked above, so Integer always has a value here.
        micros = *Integer(std::string(fraction) + std::string(3 - fraction.size(), '0'));
    }
    const long long total = *whole * 1000 + micros;
    // Catches a fraction on top of the highest whole number: with `high` 1000, "1000.5" passes the
    // first test but makes 1000500.
    if (total > high * 1000)
        throw refuse();
    return std::chrono::microseconds(total);
}

std::int32_t ParseServoRate(const std::string& option, std::string_view text) {
    const auto rate = Integer(text);
    // The range test must come before the cast to 32 bits: 4295082496 would otherwise wrap round
    // to 115200 and pass as a valid rate.
    if (!rate || *rate < 0 || *rate > 100'000'000 ||
        !SimulatedServo::IsValidRate(static_cast<std::int32_t>(*rate)))
        throw SimulatedOptionError(option + " takes 115200, 625000 or 1250000, not " +
                                   Quoted(text));
    return static_cast<std::int32_t>(*rate);
}

void AddServoFault(const std::string& option, std::string_view name, ServoFaults& faults) {
    const ServoFaultName* fault = FindFault(name);
    if (fault == nullptr)
        throw SimulatedOptionError(option + " takes " + FaultList(" or ") + ", not " +
                                   Quoted(name));
    // Only ever switches a flag on, so repeated calls add up faults in the same `faults`.
    faults.*(fault->flag) = true;
}

// Takes ID, ID:RATE or ID:RATE:ITEM,ITEM... and leaves the spec's defaults for what is not given.
// "3:625000:slave,delay=2.5" gives ID 3 at 625000, a slave, with an answer delay of 2500
// microseconds.
SimulatedServoSpec ParseSimulatedServo(const std::string& option, std::string_view text) {
    SimulatedServoSpec spec;
    const auto first = text.find(':');
    spec.id = ParseWholeNumber(option + "'s ID", text.substr(0, first), 0, 31);
    if (first == std::string_view::npos)
        return spec;
    const auto second = text.find(':', first + 1);
    // When there is no second colon the length comes out far too large, and substr cuts it to the
    // rest of the text.
    spec.rate = ParseServoRate(option + "'s rate", text.substr(first + 1, second - first - 1));
    if (second == std::string_view::npos)
        return spec;
    std::string_view items = text.substr(second + 1);
    // An empty item matches nothing and is refused, so neither "3:115200:" nor a trailing comma
    // passes. When version= or delay= is repeated, the last one counts.
    for (;;) {
        const auto comma = items.find(',');
        const std::string_view item = items.substr(0, comma);
        if (item == "slave")
            spec.slave = true;
        else if (item.starts_with("version="))
            spec.version = ParseWholeNumber(option + "'s version=", item.substr(8), 0, 255);
        else if (item.starts_with("delay="))
            spec.answerDelay = ParseAnswerDelay(option + "'s delay=", item.substr(6));
        else if (const ServoFaultName* fault = FindFault(item))
            spec.faults.*(fault->flag) = true;
        else
            throw SimulatedOptionError(option +
                                       "'s ITEM is slave, version=V, delay=MS or a fault (" +
                                       FaultList(", ") + "), not " + Quoted(item));
        if (comma == std::string_view::npos)
            return spec;
        items.remove_prefix(comma + 1);
    }
}

// Adds to what `adapter` already holds, so several faults and several garbled rates can be
// combined by repeated calls.
void AddAdapterFault(const std::string& option, std::string_view text,
                     SimulatedLineSettings& adapter) {
    if (text == "no-echo")
        adapter.noEcho = true;
    else if (text == "echo-only")
        adapter.echoOnly = true;
    else if (text.starts_with("garbled-at:"))
        adapter.garbledAt.push_back(ParseServoRate(option + " garbled-at:", text.substr(11)));
    else
        throw SimulatedOptionError(option + " takes no-echo, echo-only or garbled-at:RATE, not " +
                                   Quoted(text));
}

std::chrono::microseconds ParseLatencyTimer(const std::string& option, std::string_view text) {
    // Zero is refused here, although the line's settings use 0 for no timer: that is had by
    // leaving the setting at its default. "16" gives 16000 microseconds.
    return std::chrono::milliseconds(ParseWholeNumber(option, text, 1, 255));
}

std::chrono::microseconds ParseAnswerDelay(const std::string& option, std::string_view text) {
    return ParseMilliseconds(option, text, 1000);
}

std::shared_ptr<SimulatedLine> MakeSimulatedLine(const SimulatedLineDescription& description,
                                                 SimulatedServo::Clock::time_point now) {
    std::vector<SimulatedServoSpec> specs = description.servos;
    // A description that names no servo still gets one, with the spec's defaults.
    // SimulatedServoList must do the same, or its text would not match the line built here.
    if (specs.empty())
        specs.emplace_back();
    auto line = std::make_shared<SimulatedLine>();
    line->SetSettings(description.adapter);
    // Plugging in list order gives the first servo plug number 1, the next 2, and so on. Each
    // servo is set up fully before Plug takes the pointer over.
    for (const SimulatedServoSpec& spec : specs) {
        auto servo = std::make_shared<SimulatedServo>(spec.id, spec.rate, now);
        servo->SetSlave(description.slave || spec.slave);
        servo->SetVersion(spec.version.value_or(description.version));
        ServoFaults faults = description.faults;
        // A fault is on when either side sets it, so a servo can add to the common faults but not
        // switch one off. Its own version and answer delay, in contrast, replace the common ones.
        for (const ServoFaultName& fault : kServoFaultNames)
            faults.*(fault.flag) = faults.*(fault.flag) || spec.faults.*(fault.flag);
        if (spec.answerDelay)
            faults.answerDelay = *spec.answerDelay;
        servo->SetFaults(faults);
        line->Plug(std::move(servo));
    }
    return line;
}

std::string SimulatedServoList(const SimulatedLineDescription& description) {
    std::vector<SimulatedServoSpec> specs = description.servos;
    if (specs.empty())
        specs.emplace_back();
    std::string list;
    // Two servos read as "ID 3 at 625000 bit/s, ID 5 at 115200 bit/s", in plug order.
    for (const SimulatedServoSpec& spec : specs)
        list += (list.empty() ? "" : ", ") + ("ID " + std::to_string(spec.id)) + " at " +
                std::to_string(spec.rate) + " bit/s";
    return list;
}

} // namespace varnello
