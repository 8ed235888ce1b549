// Choosing the window's language: "--lang" on the command line, then VARNELLO_LANG, else
// Japanese; the option leaves the command line so that "-V" is still the first argument.
#include "window/form/ApplicationTitle.h"
#include "window/form/Language.h"

#include <gtest/gtest.h>

namespace {
TEST(LanguageChoice, CommandLineThenEnvironmentThenJapanese) {
    const auto ja = UiLanguage::Japanese;
    const auto en = UiLanguage::English;
    // A row gives the input, then the expected outcome, in the order of these fields. A refused
    // option still leaves the arguments together with its value: {"varnello", "--lang", "fr"} ends
    // as {"varnello"}, with Japanese and an error.
    const struct {
        QStringList arguments;
        QString environment;
        UiLanguage language;
        QStringList rest;
        // These say whether a text is expected, not its wording. A bad value on the command line
        // sets error, a bad one in the environment sets warning, and in both cases the language
        // falls back to Japanese.
        bool error, warning;
    } cases[] = {
        {{"varnello"}, "", ja, {"varnello"}, false, false},
        {{"varnello", "--lang", "en"}, "", en, {"varnello"}, false, false},
        {{"varnello", "--lang=EN"}, "", en, {"varnello"}, false, false},
        {{"varnello", "--lang", "ja"}, "en", ja, {"varnello"}, false, false},
        {{"varnello"}, "en", en, {"varnello"}, false, false},
        {{"varnello"}, "En", en, {"varnello"}, false, false},
        {{"varnello", "--lang", "en", "-V"}, "", en, {"varnello", "-V"}, false, false},
        {{"varnello", "-V", "--lang", "en"}, "", en, {"varnello", "-V"}, false, false},
        {{"varnello", "--lang", "fr"}, "", ja, {"varnello"}, true, false},
        {{"varnello", "--lang"}, "", ja, {"varnello"}, true, false},
        {{"varnello", "--lang="}, "", ja, {"varnello"}, true, false},
        {{"varnello"}, "de", ja, {"varnello"}, false, true},
        // The program's own name is never taken for the option.
        {{"--lang", "en"}, "", ja, {"--lang", "en"}, false, false},
    };
    for (const auto& c : cases) {
        const LanguageChoice choice = ChooseLanguage(c.arguments, c.environment);
        // Names the row in a failure; the line number alone would be the same for all rows.
        const std::string row =
            c.arguments.join(' ').toStdString() + " / " + c.environment.toStdString();
        EXPECT_EQ(choice.language, c.language) << row;
        EXPECT_EQ(choice.arguments, c.rest) << row;
        EXPECT_EQ(!choice.error.isEmpty(), c.error) << row;
        EXPECT_EQ(!choice.warning.isEmpty(), c.warning) << row;
    }
}

TEST(LanguageChoice, MessagesNameTheBadValue) {
    EXPECT_TRUE(ChooseLanguage({"varnello", "--lang", "fr"}, "").error.contains("\"fr\""));
    EXPECT_TRUE(ChooseLanguage({"varnello"}, "xx").warning.contains("VARNELLO_LANG"));
}

TEST(LanguageChoice, SwitchStaysFirstAfterTheOptionLeaves) {
    // The switch starts at index 3 and has to end at index 1, giving {"varnello", "-v"}. The test
    // passes the remaining arguments on, not the original ones, as the title depends on where the
    // switch stands.
    const LanguageChoice choice = ChooseLanguage({"varnello", "--lang", "en", "-v"}, "");
    EXPECT_EQ(ApplicationTitleFromArguments(choice.arguments), QStringLiteral("090521"));
}
} // namespace
