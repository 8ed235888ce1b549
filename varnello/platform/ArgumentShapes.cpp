#include "varnello/platform/ArgumentShapes.h"

#include <algorithm>

namespace varnello {

namespace {

// The characters CLI11 accepts first in an option's name; any other makes the argument a plain
// one ("---x", "-!"), which it hands on as it is.
bool StartsAName(char c) {
    return c != '-' && c != '!' && c != ' ' && c != '\n';
}

const OptionShape* Find(const std::vector<OptionShape>& options, const std::string& longName,
                        char shortName) {
    const auto it = std::find_if(options.begin(), options.end(), [&](const OptionShape& o) {
        return shortName != '\0' ? o.shortName == shortName : o.longName == longName;
    });
    return it != options.end() ? &*it : nullptr;
}

std::string Spelling(const OptionShape& option, bool asShort) {
    return asShort ? std::string{'-', option.shortName} : "--" + option.longName;
}

std::string Unknown(const std::string& argument) {
    return "Unknown option '" + argument + "' (see --help)";
}

std::string NeedsValue(const OptionShape& option, bool asShort) {
    const std::string name = Spelling(option, asShort);
    return name + " needs a value: " + name + " " + option.valueName + " (see --help)";
}

} // namespace

std::optional<std::string> ArgumentShapeError(const std::vector<std::string>& arguments,
                                              const std::vector<OptionShape>& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--")
            return std::nullopt;
        const bool isLong =
            argument.size() > 2 && argument.rfind("--", 0) == 0 && StartsAName(argument[2]);
        // A negative number is a value, as no option has a digit for its name.
        const bool isShort = !isLong && argument.size() > 1 && argument[0] == '-' &&
                             StartsAName(argument[1]) &&
                             !(argument[1] >= '0' && argument[1] <= '9');
        if (!isLong && !isShort)
            continue;
        const std::size_t equals = argument.find('=');
        const std::string longName = isLong ? argument.substr(2, equals - 2) : std::string();
        const OptionShape* option = Find(options, longName, isShort ? argument[1] : '\0');
        if (option == nullptr)
            return Unknown(argument);
        // What follows the name in the same argument: "--id=3" or "-oFILE".
        const bool joined = isLong ? equals != std::string::npos : argument.size() > 2;
        if (option->valueName == nullptr) {
            if (isLong && joined)
                return "--" + longName + " takes no value, not \"" + argument + "\"";
            if (joined)
                return Spelling(*option, true) + " takes no value and stands alone, not \"" +
                       argument + "\" (see --help)";
            continue;
        }
        // "--id=" with nothing after the sign takes the next argument, as "--id" does. The
        // parser takes that argument whatever it is, even "--" or an option's name.
        const bool joinedValue = joined && !(isLong && equals + 1 == argument.size());
        if (!joinedValue && ++i == arguments.size())
            return NeedsValue(*option, isShort);
    }
    return std::nullopt;
}

} // namespace varnello
