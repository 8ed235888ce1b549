// The program's message box: caption and stored-text tables and the choice of icon and buttons;
// the widget set shows it.
#include "window/dialogs/MessageDialog_u.h"

#include "window/controls/WidgetSet.h"
#include "window/translations/Translation.h"

#include <iterator>
#include <utility>

namespace {

// Row 0 Japanese, row 1 English; one column per kind 0..3.
const char* const MessageCaptions[2][4] = {
    {"警告", "情報", "確認", "エラー"},
    {"Warning", "Information", "Question", "Error"},
};

// Entry 0 stands for the caller's own text, so it is never shown.
const char* const MessageTexts[] = {
    "",
    TR_NOOP("MessageDialog", "DATA NAMEの変更ができます"),
};

struct KindLook {
    int iconFlag;
    MessageIcon icon;
};

// One entry per kind 0..3.
constexpr KindLook KindLooks[] = {
    {0x30, MessageIcon::Warning},
    {0x40, MessageIcon::Information},
    {0x20, MessageIcon::Question},
    {0x10, MessageIcon::Critical},
};

struct ButtonSet {
    int flag;
    std::vector<int> buttons;
};

ButtonSet ButtonSetFor(std::uint8_t code) {
    using namespace MsgResult;
    switch (code) {
    case MsgButtons::AbortRetryIgnore:
        return {2, {Abort, Retry, Ignore}};
    case MsgButtons::OkHelp:
        return {0x4000, {Ok, HelpMarker}};
    case MsgButtons::OkCancel:
        return {1, {Ok, Cancel}};
    case MsgButtons::RetryCancel:
        return {5, {Retry, Cancel}};
    case MsgButtons::YesNo:
        return {4, {Yes, No}};
    case MsgButtons::YesNoCancel:
        return {3, {Yes, No, Cancel}};
    case MsgButtons::Ok:
    default: // an unknown code still gives the operator a way to close the box
        return {0, {Ok}};
    }
}

} // namespace

MessageBoxDescription DescribeMessageBox(std::uint8_t Kind, std::uint8_t Buttons, int MsgIndex,
                                         int Lang, const std::string& Text) {
    MessageBoxDescription description;

    if (Kind < std::size(KindLooks)) {
        description.iconFlag = KindLooks[Kind].iconFlag;
        description.icon = KindLooks[Kind].icon;
        // Callers pass only 0 or 1; any other value reads row 0 instead of past the table.
        const int row = Lang == 1 ? 1 : 0;
        description.caption = MessageCaptions[row][Kind];
    }

    ButtonSet set = ButtonSetFor(Buttons);
    description.flags = description.iconFlag + set.flag;
    description.buttons = std::move(set.buttons);

    // Callers pass only 0 or 1; an index with no stored text gives an empty message.
    if (MsgIndex == 0)
        description.message = Text;
    else if (MsgIndex > 0 && MsgIndex < static_cast<int>(std::size(MessageTexts)))
        description.message = Tr("MessageDialog", MessageTexts[MsgIndex]);

    return description;
}

int ShowMessageBox(std::uint8_t Kind, std::uint8_t Buttons, int MsgIndex, int Lang,
                   const std::string& Text) {
    return Widgets().ShowMessageBox(DescribeMessageBox(Kind, Buttons, MsgIndex, Lang, Text));
}
