// The language chosen on the command line or in the environment.
#include "window/translations/Language.h"

#include "window/translations/AsciiCase.h"

#include <optional>

namespace {
constexpr std::string_view kOption = "--lang";

std::string Trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    // With blanks alone there is no first non-blank, and npos passed on to substr would throw;
    // such a text counts as empty.
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

std::optional<UiLanguage> LanguageOf(std::string_view code) {
    const std::string lower = AsciiLower(Trimmed(code));
    if (lower == "ja")
        return UiLanguage::Japanese;
    if (lower == "en")
        return UiLanguage::English;
    return std::nullopt;
}

std::string Unknown(std::string_view where, std::string_view code) {
    return FormatText("varnello: unknown language \"%1\" in %2 (use ja or en)", {code, where});
}
} // namespace

LanguageChoice ChooseLanguage(const std::vector<std::string>& arguments,
                              const std::string& environment) {
    LanguageChoice choice;
    std::optional<std::string> typed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The program's name at index 0 is kept whatever it says, even "--lang" itself.
        if (i > 0 && argument == kOption) {
            if (i + 1 >= arguments.size()) {
                choice.error = "varnello: --lang needs a language (ja or en)";
                return choice;
            }
            // Stepping past the code keeps it out of choice.arguments. A later "--lang" overwrites
            // an earlier one, so the last wins.
            typed = arguments[++i];
        } else if (i > 0 && argument.starts_with(std::string(kOption) + "=")) {
            // "--lang" has 6 characters, so "--lang=en" is cut at 7 and leaves "en".
            typed = argument.substr(kOption.size() + 1);
        } else {
            choice.arguments.push_back(argument);
        }
    }
    // The optional tells an empty code from no option at all: "--lang=" is a typed code, ends in
    // the error and never falls back on the environment.
    if (typed) {
        if (const auto language = LanguageOf(*typed))
            choice.language = *language;
        else
            choice.error = Unknown(kOption, *typed);
    } else if (!environment.empty()) {
        // A value of blanks gets past empty(), is trimmed to nothing and ends in the warning.
        if (const auto language = LanguageOf(environment))
            choice.language = *language;
        else
            choice.warning = Unknown("VARNELLO_LANG", environment) + "; the window stays Japanese";
    }
    return choice;
}
