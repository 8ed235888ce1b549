// The "-V" switch: only the first argument counts, compared whole, ASCII letters folded.
#include "window/controls/ApplicationTitle.h"
#include "window/translations/Language.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

TEST(ApplicationTitle, ComesFromTheFirstArgumentOnly) {
    const std::string base = "Varnello for QLX3.0 V1.5";
    const std::string switched = "090521";
    const struct {
        std::vector<std::string> arguments;
        std::string title;
    } cases[] = {
        {{"varnello"}, base},
        {{"varnello", "-V"}, switched},
        {{"varnello", "-v"}, switched},
        {{"varnello", "-Vx"}, base},
        {{"varnello", "V"}, base},
        {{"varnello", " -V"}, base},
        {{"varnello", "-x", "-V"}, base},
        {{"varnello", "-V", "extra"}, switched},
        // Only ASCII letters are folded: a full-width "ｖ" is not "-V".
        {{"varnello", "-ｖ"}, base},
        {{}, base},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationTitleFromArguments(c.arguments), c.title) << Joined(c.arguments);
}

// The language option leaves the command line before the title is chosen from it.
TEST(ApplicationTitle, SwitchStaysFirstAfterTheLanguageOptionLeaves) {
    const LanguageChoice choice = ChooseLanguage({"varnello", "--lang", "en", "-v"}, "");
    EXPECT_EQ(ApplicationTitleFromArguments(choice.arguments), "090521");
}
} // namespace
