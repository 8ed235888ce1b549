// The Qt widget set's modal boxes: the program's message box, the plain message box and the
// general error report, each a QMessageBox that ends only the way the operator expects a message
// box to end.
#include "window/dialogs/MessageDialog_u.h"
#include "window/qt/QtDialogs.h"
#include "window/qt/WindowFont.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace {

QMessageBox::Icon IconOf(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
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
        setIcon(IconOf(description.icon));
        setWindowTitle(QString::fromStdString(description.caption));
        // A caller's text is shown as written, never read as markup.
        setTextFormat(Qt::PlainText);
        setText(QString::fromStdString(description.message));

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

// A box with one OK button, application-modal, its text shown as written.
void ShowOkBox(const char* name, QMessageBox::Icon icon, const std::string& caption,
               const std::string& text) {
    // Owned by the application, not by a window: the report must show even when the window that
    // failed is half torn down.
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setObjectName(QLatin1String(name));
    box.setTextFormat(Qt::PlainText);
    box.setFont(WindowFont());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

int QtShowMessageBox(const MessageBoxDescription& description) {
    // No parent: the box belongs to the application as a whole and blocks every window.
    ModalMessageBox box(description);
    return box.run();
}

void QtShowPlainMessage(const std::string& caption, const std::string& text) {
    ShowOkBox("PlainMessage", QMessageBox::NoIcon, caption, text);
}

void QtShowErrorReport(const std::string& caption, const std::string& text) {
    ShowOkBox("ErrorReport", QMessageBox::Critical, caption, text);
}
