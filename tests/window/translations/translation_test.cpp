// The window's texts in each language: the compiled English table, the lookup, the fallback to
// the source, and the placeholders.
#include "varnello/serial/CommX.h"
#include "window/translations/CommErrorText.h"
#include "window/translations/Translation.h"
#include "window/translations/TranslationTable.h"

#include <gtest/gtest.h>

using namespace varnello;

// Made by ts_to_table.py from fixture_en.ts in the test's build folder.
std::span<const TranslationEntry> FixtureTranslations();

namespace {

// Any kana, kanji or full-width form in UTF-8 text: a character from U+3000 to U+FFFF, whose
// first byte is E3 to EF.
bool HasJapanese(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0xE3 && static_cast<unsigned char>(c) <= 0xEF)
            return true;
    return false;
}

class InLanguage : public ::testing::Test {
protected:
    void TearDown() override { SetLanguage(UiLanguage::Japanese); }
};

TEST_F(InLanguage, JapaneseIsTheSourceAndEnglishTheTranslation) {
    const struct {
        const char* context;
        const char* source;
        const char* english;
    } cases[] = {
        {"ECommError", "ポートをオープンできませんでした", "The port could not be opened"},
        {"TForm1", "ＩＤを選択してください", "Please select an ID"},
        {"TForm1", "＜", "<"},
        {"PortFailure", "「%1」にはポート番号がありません", "The entry \"%1\" has no port number"},
        // An unfinished entry of the real translation shows its source.
        {"PlotWindow", "CSV (*.csv)", "CSV (*.csv)"},
        // The same text in another context has no translation there.
        {"TTitleForm", "ＩＤを選択してください", "ＩＤを選択してください"},
        {"TForm1", "どこにもない文", "どこにもない文"},
    };
    for (const auto& c : cases) {
        SetLanguage(UiLanguage::Japanese);
        EXPECT_EQ(Tr(c.context, c.source), c.source) << c.source;
        SetLanguage(UiLanguage::English);
        EXPECT_EQ(Tr(c.context, c.source), c.english) << c.source;
    }
}

TEST_F(InLanguage, CurrentLanguageAndMessageBoxRow) {
    EXPECT_EQ(CurrentLanguage(), UiLanguage::Japanese);
    EXPECT_EQ(MessageBoxLanguageRow(), 0);
    SetLanguage(UiLanguage::English);
    EXPECT_EQ(CurrentLanguage(), UiLanguage::English);
    EXPECT_EQ(MessageBoxLanguageRow(), 1);
}

// The serial component's failure texts reach the error report and the port's reason: each is
// shown in English in the English window, and as the component says it in the Japanese one.
TEST_F(InLanguage, EveryComponentTextInEachLanguage) {
    using namespace comm_errors;
    const char* const texts[] = {kAlreadyOpen, kOpenFailed, kTransThread, kReceiveThread, kBitRate,
                                 kCharSize,    kParityBit,  kStopBit,     kFlowCtrl,      kTimeOuts,
                                 kXonChar,     kXoffChar,   kBuffers};
    for (const char* text : texts) {
        SetLanguage(UiLanguage::Japanese);
        EXPECT_EQ(CommErrorText(text), text);
        SetLanguage(UiLanguage::English);
        const std::string english = CommErrorText(text);
        EXPECT_FALSE(english.empty() || HasJapanese(english)) << text << " -> " << english;
    }
    EXPECT_EQ(CommErrorText("some other failure"), "some other failure");
    // A text of another context is not the component's, though the table knows it.
    EXPECT_EQ(CommErrorText("ＩＤを選択してください"), "ＩＤを選択してください");
}

// Every entry of the compiled table is found by its own key, so the generator's order and the
// lookup's agree.
TEST(TranslationTable, EveryEnglishEntryIsFoundByItsKey) {
    const auto table = EnglishTranslations();
    ASSERT_GT(table.size(), 50u);
    for (const TranslationEntry& entry : table) {
        const auto found = FindTranslation(table, entry.context, entry.source);
        ASSERT_TRUE(found) << entry.context << " " << entry.source;
        EXPECT_EQ(*found, entry.translation) << entry.source;
        EXPECT_FALSE(entry.translation.empty()) << entry.source;
    }
}

// The fixture holds each kind of entry once: only finished, non-empty translations show.
TEST(TranslationTable, OnlyFinishedTranslationsShow) {
    const struct {
        const char* context;
        const char* source;
        const char* shown; // nullptr: the source shows
    } cases[] = {
        {"Fixture", "完了", "Finished"},
        {"Other", "完了", "Done elsewhere"},
        {"Fixture", "未完", nullptr},
        {"Fixture", "空", nullptr},
        {"Fixture", "訳なし", nullptr},
        {"Fixture", "廃止", nullptr},
        {"Fixture", "消滅", nullptr},
        {"Fixture", "\"%1\" & <%2>", "\"%1\" & <%2> 'quoted' \\n"},
        {"Fixture", "%1\n二行目", "%1\nsecond line"},
        {"Fixture", "タブ\t区切り", "tab\tseparated"},
        {"Nowhere", "完了", nullptr},
    };
    for (const auto& c : cases) {
        const auto found = FindTranslation(FixtureTranslations(), c.context, c.source);
        if (c.shown) {
            ASSERT_TRUE(found) << c.source;
            EXPECT_EQ(*found, c.shown) << c.source;
        } else {
            EXPECT_FALSE(found) << c.source << " -> " << *found;
        }
    }
    EXPECT_EQ(FixtureTranslations().size(), 5u);
}

TEST(FormatText, ReplacesEachPlaceholderOnce) {
    const struct {
        std::string_view pattern;
        std::initializer_list<std::string_view> args;
        std::string_view text;
    } cases[] = {
        {"%1 に保存できません: %2",
         {"/tmp/a.csv", "disk full"},
         "/tmp/a.csv に保存できません: disk full"},
        {"%2 then %1", {"one", "two"}, "two then one"},
        {"%1 and %1", {"x"}, "x and x"},
        // An argument's own "%2" is text, not a placeholder.
        {"%1 / %2", {"50%2", "b"}, "50%2 / b"},
        {"%1%2", {"%", "1"}, "%1"},
        // Placeholders without an argument, and percent signs that are none, stay.
        {"%1 %2 %3", {"a", "b"}, "a b %3"},
        {"100% %0 %x %", {"a"}, "100% %0 %x %"},
        {"ステップ応答: %1 点、%2 秒", {"12", "0.50"}, "ステップ応答: 12 点、0.50 秒"},
        {"", {"a"}, ""},
        {"%1", {""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatText(c.pattern, c.args), c.text) << c.pattern;
}

} // namespace
