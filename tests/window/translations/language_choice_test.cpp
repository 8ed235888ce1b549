// Choosing the window's language: "--lang" on the command line, then VARNELLO_LANG, else
// Japanese; the option leaves the command line so that "-V" is still the first argument.
#include "window/translations/Language.h"

#include <gtest/gtest.h>

namespace {
// Passes ChooseLanguage an argument list and the environment's text directly, so the outcome does
// not depend on the variables of the machine running the tests. A table checks the language, the
// arguments left over and whether an error or a warning came back; a second test then fixes the
// exact wording of those messages.
TEST(LanguageChoice, CommandLineThenEnvironmentThenJapanese) {
    const auto ja = UiLanguage::Japanese;
    const auto en = UiLanguage::English;
    const struct {
        std::vector<std::string> arguments;
        // Empty means no choice and gives no warning, while a single space counts as a bad value
        // and does. Case and surrounding whitespace are ignored: " en\n" selects English.
        std::string environment;
        UiLanguage language;
        // A rejected option is removed too: "--lang fr" leaves just the program's name.
        std::vector<std::string> rest;
        // A bad option is an error, a bad environment value just a warning. With "--lang fr" and
        // "en" in the environment the result is an error and Japanese, so the environment does not
        // rescue a bad option.
        bool error, warning;
    } cases[] = {
        {{"varnello"}, "", ja, {"varnello"}, false, false},
        {{"varnello", "--lang", "en"}, "", en, {"varnello"}, false, false},
        {{"varnello", "--lang=EN"}, "", en, {"varnello"}, false, false},
        {{"varnello", "--lang", "ja"}, "en", ja, {"varnello"}, false, false},
        {{"varnello"}, "en", en, {"varnello"}, false, false},
        {{"varnello"}, "En", en, {"varnello"}, false, false},
        {{"varnello"}, " en\n", en, {"varnello"}, false, false},
        {{"varnello", "--lang", "en", "-V"}, "", en, {"varnello", "-V"}, false, false},
        {{"varnello", "-V", "--lang", "en"}, "", en, {"varnello", "-V"}, false, false},
        {{"varnello", "--lang", "en", "-v"}, "", en, {"varnello", "-v"}, false, false},
        {{"varnello", "--lang", "fr"}, "", ja, {"varnello"}, true, false},
        {{"varnello", "--lang"}, "", ja, {"varnello"}, true, false},
        {{"varnello", "--lang="}, "", ja, {"varnello"}, true, false},
        {{"varnello", "--lang", "fr"}, "en", ja, {"varnello"}, true, false},
        {{"varnello"}, "de", ja, {"varnello"}, false, true},
        {{"varnello"}, " ", ja, {"varnello"}, false, true},
        // The program's own name is never taken for the option.
        {{"--lang", "en"}, "", ja, {"--lang", "en"}, false, false},
        {{"--lang=en"}, "", ja, {"--lang=en"}, false, false},
    };
    for (const auto& c : cases) {
        const LanguageChoice choice = ChooseLanguage(c.arguments, c.environment);
        // Names the failing case, since all rows share the same expectations.
        const std::string row = testing::PrintToString(c.arguments) + " / " + c.environment;
        EXPECT_EQ(choice.language, c.language) << row;
        EXPECT_EQ(choice.arguments, c.rest) << row;
        EXPECT_EQ(!choice.error.empty(), c.error) << row;
        EXPECT_EQ(!choice.warning.empty(), c.warning) << row;
    }
}

TEST(LanguageChoice, MessagesNameTheBadValue) {
    EXPECT_EQ(ChooseLanguage({"varnello", "--lang", "fr"}, "").error,
              "varnello: unknown language \"fr\" in --lang (use ja or en)");
    // With no value to quote, the message differs from the one for an unknown language.
    EXPECT_EQ(ChooseLanguage({"varnello", "--lang"}, "").error,
              "varnello: --lang needs a language (ja or en)");
    EXPECT_EQ(ChooseLanguage({"varnello"}, "xx").warning,
              "varnello: unknown language \"xx\" in VARNELLO_LANG (use ja or en); the window "
              "stays Japanese");
    // A value that looks like a placeholder is shown as it was typed.
    EXPECT_EQ(ChooseLanguage({"varnello", "--lang=%2"}, "").error,
              "varnello: unknown language \"%2\" in --lang (use ja or en)");
}
} // namespace
