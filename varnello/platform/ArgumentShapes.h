// The shape of a program's command line, checked before CLI11 parses it: every option is one the
// program knows, a switch is never given a value and an option that takes one always gets it.
// CLI11 answers any other shape with words of its own ("This should be caught in your main
// function"), and adds up the values given to a switch in a signed integer that overflows; so
// varnello-cli and varnello-sim refuse such a line first, in their own words, and CLI11 only
// ever parses lines of these shapes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnello {

struct OptionShape {
    std::string longName;  // without its dashes: "output"
    char shortName = '\0'; // 'o', or none
    const char* valueName; // "FILE"; nullptr for a switch
};

// The refusal of the first argument whose shape the parser would not take, or nothing. The
// arguments are the command line without the program's name; "--" ends the options, unless an
// option takes it as its value. Arguments that the parser takes for no option (a command, a
// value, "-5") are not looked at: the program checks them itself.
std::optional<std::string> ArgumentShapeError(const std::vector<std::string>& arguments,
                                              const std::vector<OptionShape>& options);

// What a program says should its parser still refuse a line that has passed the check above: a
// shape this check does not know, worded without the parser's own text.
inline constexpr const char* kUnreadCommandLine =
    "the command line cannot be read as options and arguments (see --help)";

// The shape check, then `parser` (a CLI11 App, which takes the arguments last first) on a line
// that passed it. Gives the refusal in the program's words, or nothing once the line is parsed;
// a `Refusal` the parser still throws becomes kUnreadCommandLine, never the parser's own text.
// A template, so that the core itself neither includes nor links the parser.
template <class Refusal, class Parser>
std::optional<std::string> ParseShapedLine(Parser& parser,
                                           const std::vector<std::string>& arguments,
                                           const std::vector<OptionShape>& options) {
    if (auto error = ArgumentShapeError(arguments, options))
        return error;
    try {
        parser.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    } catch (const Refusal&) {
        return std::string(kUnreadCommandLine);
    }
    return std::nullopt;
}

} // namespace varnello
