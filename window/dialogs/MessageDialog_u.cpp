// The program's message box: caption and stored-text tables, the choice of icon and buttons,
// and a modal QMessageBox that ends only the way the operator expects a message box to end.
#include "window/dialogs/MessageDialog_u.h"

#include "window/dialogs/WindowFont.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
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
    QT_TRANSLATE_NOOP("MessageDialog", "DATA NAMEの変更ができます"),
};

struct KindLook {
    int iconFlag;
    QMessageBox::Icon icon;
};

// One entry per kind 0..3.
constexpr KindLook KindLooks[] = {
    {0x30, QMessageBox::Warning},
    {0x40, QMessageBox::Information},
    {0x20, QMessageBox::Question},
    {0x10, QMessageBox::Critical},
};

struct ButtonSet {
    int flag;
    QList<int> buttons;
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

constexpr std::pair<int, QMessageBox::StandardButton> ButtonCodes[] = {
    {MsgResult::Ok, QMessageBox::Ok},         {MsgResult::Cancel, QMessageBox::Cancel},
    {MsgResult::Abort, QMessageBox::Abort},   {MsgResult::Retry, QMessageBox::Retry},
    {MsgResult::Ignore, QMessageBox::Ignore}, {MsgResult::Yes, QMessageBox::Yes},
    {MsgResult::No, QMessageBox::No},         {MsgResult::HelpMarker, QMessageBox::Help},
};

QMessageBox::StandardButton StandardButtonFor(int code) {
    for (const auto& [result, standard] : ButtonCodes)
        if (result == code)
            return standard;
    return QMessageBox::NoButton;
}

int CodeFor(QMessageBox::StandardButton standard) {
    for (const auto& [result, button] : ButtonCodes)
        if (button == standard)
            return result;
    return 0;
}

// Escape and the close box answer Cancel where the box has Cancel, else OK where it has OK,
// and otherwise do nothing: an Abort/Retry/Ignore or Yes/No box needs a deliberate choice,
// which QMessageBox's own guess (Abort, No) would take away. Help never ends the call.
class ModalMessageBox : public QMessageBox {
public:
    explicit ModalMessageBox(const MessageBoxDescription& description) {
        setWindowModality(Qt::ApplicationModal);
        setFont(WindowFont());
        setIcon(description.icon);
        setWindowTitle(description.caption);
        // A caller's text is shown as written, never read as markup.
        setTextFormat(Qt::PlainText);
        setText(description.message);

        QPushButton* first = nullptr;
        for (const int code : description.buttons) {
            QPushButton* pushButton = addButton(StandardButtonFor(code));
            if (first == nullptr)
                first = pushButton;
            if (code == MsgResult::HelpMarker)
                help_ = pushButton;
        }
        setDefaultButton(first);

        escape_ = button(QMessageBox::Cancel);
        if (escape_ == nullptr)
            escape_ = button(QMessageBox::Ok);
        if (escape_ != nullptr)
            setEscapeButton(escape_);
        else // without the customise hint a window manager draws its default close box anyway
            setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                           ~Qt::WindowCloseButtonHint);

        // Our own record, reset on every run: clickedButton() keeps a stale Help from a run
        // before.
        connect(this, &QMessageBox::buttonClicked, this,
                [this](QAbstractButton* pressed) { pressed_ = pressed; });
    }

    // Runs the box until a button other than Help ends it and returns that button's code.
    // QMessageBox lets every button end the box, Help included; Help only asks for help (the
    // program has no help pages to open), so the box simply comes back up.
    int run() {
        do {
            pressed_ = nullptr;
            exec();
        } while (pressed_ != nullptr && pressed_ == help_);
        // No button at all only if something else took the box down; 0 then matches no answer.
        return pressed_ == nullptr ? 0 : CodeFor(standardButton(pressed_));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            if (escape_ != nullptr)
                escape_->click();
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        if (escape_ == nullptr) {
            event->ignore();
            return;
        }
        // Going through the button keeps the pressed button the one source of the answer.
        if (isVisible())
            escape_->click();
        event->accept();
    }

private:
    QAbstractButton* help_ = nullptr;
    QAbstractButton* escape_ = nullptr;
    QAbstractButton* pressed_ = nullptr;
};

} // namespace

MessageBoxDescription DescribeMessageBox(std::uint8_t Kind, std::uint8_t Buttons, int MsgIndex,
                                         int Lang, const QString& Text) {
    MessageBoxDescription description;

    if (Kind < std::size(KindLooks)) {
        description.iconFlag = KindLooks[Kind].iconFlag;
        description.icon = KindLooks[Kind].icon;
        // Callers pass only 0 or 1; any other value reads row 0 instead of past the table.
        const int row = Lang == 1 ? 1 : 0;
        description.caption = QString::fromUtf8(MessageCaptions[row][Kind]);
    }

    ButtonSet set = ButtonSetFor(Buttons);
    description.flags = description.iconFlag + set.flag;
    description.buttons = std::move(set.buttons);

    // Callers pass only 0 or 1; an index with no stored text gives an empty message.
    if (MsgIndex == 0)
        description.message = Text;
    else if (MsgIndex > 0 && MsgIndex < static_cast<int>(std::size(MessageTexts)))
        description.message = QCoreApplication::translate("MessageDialog", MessageTexts[MsgIndex]);

    return description;
}

int ShowMessageBox(std::uint8_t Kind, std::uint8_t Buttons, int MsgIndex, int Lang,
                   const QString& Text) {
    // No parent: the box belongs to the application as a whole and blocks every window.
    ModalMessageBox box(DescribeMessageBox(Kind, Buttons, MsgIndex, Lang, Text));
    return box.run();
}
