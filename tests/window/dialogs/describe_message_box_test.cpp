// DescribeMessageBox: icon, caption, buttons, flags and message worked out for each argument,
// including the arguments callers never pass.
#include "window/dialogs/MessageDialog_u.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

// Googletest calls this when an icon comparison fails, so the report shows a name instead of a raw
// value.
void PrintTo(MessageIcon icon, std::ostream* os) {
    // The enumerator's number is the index, with no range check, so the names must stay in the
    // enumerators' order and a new enumerator needs an entry here.
    static const char* const names[] = {"None", "Warning", "Information", "Question", "Critical"};
    *os << names[static_cast<int>(icon)];
}

namespace {

// Button codes below are the numbers callers compare against:
// OK 1, Cancel 2, Abort 3, Retry 4, Ignore 5, Yes 6, No 7.

const std::string CallerText = "ID 3 に書き込みました";

// One row of KindTest: kind and lang go in, and iconFlag, caption and icon are what must come out.
struct KindCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores; hence "LangMinus1" for -1.
    const char* name;
    std::uint8_t kind;
    // 0 is the Japanese row and 1 the English one.
    int lang;
    int iconFlag;
    const char* caption; // UTF-8
    MessageIcon icon;
};

// Names the row in a failure report; without it googletest would dump the struct's bytes, pointers
// included.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class KindTest : public testing::TestWithParam<KindCase> {};

TEST_P(KindTest, GivesIconAndCaptionOfLanguageRow) {
    const KindCase& c = GetParam();
    // Message index 0 and buttons code 2 (OK alone) stay fixed, so only kind and language vary.
    const MessageBoxDescription d = DescribeMessageBox(c.kind, 2, 0, c.lang, CallerText);
    EXPECT_EQ(d.iconFlag, c.iconFlag);
    EXPECT_EQ(d.caption, c.caption);
    EXPECT_EQ(d.icon, c.icon);
    EXPECT_EQ(d.flags, c.iconFlag); // buttons code 2 adds nothing
}

// Kinds 0 to 3 are tried in both languages. Kinds above 3 give no icon, no caption and flag 0
// rather than an error. The lambda names the tests, as in
// Kinds/KindTest.GivesIconAndCaptionOfLanguageRow/WarningJa.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTest,
    testing::Values(KindCase{"WarningJa", 0, 0, 0x30, "警告", MessageIcon::Warning},
                    KindCase{"WarningEn", 0, 1, 0x30, "Warning", MessageIcon::Warning},
                    KindCase{"InformationJa", 1, 0, 0x40, "情報", MessageIcon::Information},
                    KindCase{"InformationEn", 1, 1, 0x40, "Information", MessageIcon::Information},
                    KindCase{"QuestionJa", 2, 0, 0x20, "確認", MessageIcon::Question},
                    KindCase{"QuestionEn", 2, 1, 0x20, "Question", MessageIcon::Question},
                    KindCase{"ErrorJa", 3, 0, 0x10, "エラー", MessageIcon::Critical},
                    KindCase{"ErrorEn", 3, 1, 0x10, "Error", MessageIcon::Critical},
                    KindCase{"Unknown4Ja", 4, 0, 0, "", MessageIcon::None},
                    KindCase{"Unknown4En", 4, 1, 0, "", MessageIcon::None},
                    KindCase{"Unknown255En", 255, 1, 0, "", MessageIcon::None},
                    // Languages callers never pass read the Japanese row.
                    KindCase{"ErrorLang2", 3, 2, 0x10, "エラー", MessageIcon::Critical},
                    KindCase{"WarningLangMinus1", 0, -1, 0x30, "警告", MessageIcon::Warning},
                    KindCase{"QuestionLang1000", 2, 1000, 0x20, "確認", MessageIcon::Question}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

struct ButtonsCase {
    const char* name;
    std::uint8_t buttons;
    // The button part of the flags, to which the icon part is added.
    int flag;
    // Button codes in display order; the vectors are compared element by element, so {2, 1} would
    // not pass for {1, 2}.
    std::vector<int> shown;
};

void PrintTo(const ButtonsCase& c, std::ostream* os) {
    *os << c.name;
}

class ButtonsTest : public testing::TestWithParam<ButtonsCase> {};

TEST_P(ButtonsTest, GivesButtonsInOrderAndTheirFlag) {
    const ButtonsCase& c = GetParam();
    // Kind 255 has no icon flag, so the flags are the button flag alone.
    const MessageBoxDescription d = DescribeMessageBox(255, c.buttons, 0, 0, CallerText);
    EXPECT_EQ(d.flags, c.flag);
    EXPECT_EQ(d.buttons, c.shown);
}

// Codes 0 to 6 are the known sets. Help is listed by a marker, as it has no place among the result
// codes 1 to 7. Unknown codes fall back to OK alone with flag 0.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonsTest,
    testing::Values(ButtonsCase{"AbortRetryIgnore", 0, 2, {3, 4, 5}},
                    ButtonsCase{"OkHelp", 1, 0x4000, {1, MsgResult::HelpMarker}},
                    ButtonsCase{"Ok", 2, 0, {1}}, ButtonsCase{"OkCancel", 3, 1, {1, 2}},
                    ButtonsCase{"RetryCancel", 4, 5, {4, 2}}, ButtonsCase{"YesNo", 5, 4, {6, 7}},
                    ButtonsCase{"YesNoCancel", 6, 3, {6, 7, 2}},
                    // Unknown codes still leave the operator a way out.
                    ButtonsCase{"Unknown7", 7, 0, {1}}, ButtonsCase{"Unknown255", 255, 0, {1}}),
    [](const testing::TestParamInfo<ButtonsCase>& info) { return std::string(info.param.name); });

// KindTest and ButtonsTest each hold one part of the flags at zero; here both parts are present
// and must add up.
TEST(MessageBoxFlags, AreIconFlagPlusButtonFlag) {
    struct Case {
        std::uint8_t kind;
        std::uint8_t buttons;
        int flags;
    };
    // For example, kind 2 gives 0x20 and buttons 6 gives 3, together 0x23; kind 1 with unknown
    // buttons 200 keeps only the icon's 0x40.
    const Case cases[] = {
        {3, 2, 0x10}, {2, 6, 0x23}, {1, 1, 0x4040}, {0, 0, 0x32},   {0, 4, 0x35},
        {1, 5, 0x44}, {3, 3, 0x11}, {255, 4, 0x05}, {1, 200, 0x40}, {9, 9, 0x00},
    };
    for (const Case& c : cases) {
        // Tells which pair failed, as the loop is a single test. The int() casts matter: a
        // std::uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message()
                     << "kind " << int(c.kind) << ", buttons " << int(c.buttons));
        EXPECT_EQ(DescribeMessageBox(c.kind, c.buttons, 0, 0, CallerText).flags, c.flags);
    }
}

// One row of MessageTest: text is what the caller passes, message what the description must carry.
struct MessageCase {
    const char* name;
    int msgIndex;
    int lang;
    std::string text;
    std::string message;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageTest : public testing::TestWithParam<MessageCase> {};

// Index 0 takes the caller's text unchanged, even when empty. Index 1 takes the stored text
// whatever the caller passed.
TEST_P(MessageTest, IsCallersTextOrStoredText) {
    const MessageCase& c = GetParam();
    EXPECT_EQ(DescribeMessageBox(1, 2, c.msgIndex, c.lang, c.text).message, c.message);
}

const std::string StoredText1 = "DATA NAMEの変更ができます";

// The indices -1, 2 and 1 << 30 lie just below, just above and far beyond the two in use; each
// must give an empty message, not the caller's text.
INSTANTIATE_TEST_SUITE_P(
    Messages, MessageTest,
    testing::Values(MessageCase{"OwnEmpty", 0, 0, std::string(), std::string()},
                    MessageCase{"OwnText", 0, 0, CallerText, CallerText},
                    MessageCase{"OwnTextEnglishRow", 0, 1, CallerText, CallerText},
                    MessageCase{"OwnMarkupKeptAsWritten", 0, 0, "<b>ID</b> 1", "<b>ID</b> 1"},
                    MessageCase{"StoredIgnoresEmptyText", 1, 0, std::string(), StoredText1},
                    MessageCase{"StoredIgnoresCallerText", 1, 0, CallerText, StoredText1},
                    MessageCase{"StoredSameInEnglishRow", 1, 1, CallerText, StoredText1},
                    // Indices callers never pass have no text.
                    MessageCase{"Index2Empty", 2, 0, CallerText, std::string()},
                    MessageCase{"IndexMinus1Empty", -1, 0, CallerText, std::string()},
                    MessageCase{"IndexHugeEmpty", 1 << 30, 0, CallerText, std::string()}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

} // namespace
