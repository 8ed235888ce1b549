// The window's control kinds.
#include "app/Controls.h"

#include "app/ErrorReport.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <utility>

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    emit KeyDown(enter ? 13 : event->key(), event->modifiers());
    QLineEdit::keyPressEvent(event);
}

void TEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Coming back from a message box or another window is not entering the box again.
    if (!std::exchange(FInside, true))
        emit Enter();
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A pop-up menu or a window switch takes the focus only for a moment; the box is not left.
    const bool away =
        event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason;
    if (!away && std::exchange(FInside, false))
        emit Exit();
}

TScrollBar::TScrollBar(int min, int max, int position, QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent) {
    setRange(min, max);
    setSingleStep(1);
    setPageStep(1);
    setValue(position);
}

void TScrollBar::SetPosition(int position) {
    setValue(position);
    RethrowPendingHandlerError();
}

void SetChecked(QAbstractButton* button, bool checked) {
    button->setChecked(checked);
    RethrowPendingHandlerError();
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    // A list below the box, so that the number of visible rows is honoured; some styles
    // otherwise open a menu as tall as the whole list.
    setStyleSheet(QStringLiteral("combobox-popup: 0;"));
}

void TComboBox::showPopup() {
    emit DropDown();
    QComboBox::showPopup();
    if (view()->isVisible())
        FDropped = true;
    else
        QueueCloseUp(); // nothing to show: the list opens and closes at once
}

void TComboBox::hidePopup() {
    // Qt also calls this when the list is hidden with its window; only a real drop-down closes up.
    const bool dropped = std::exchange(FDropped, false);
    QComboBox::hidePopup();
    if (dropped)
        QueueCloseUp();
}

void TComboBox::QueueCloseUp() {
    // Qt closes the drop-down before it selects the chosen row: report the close once the
    // selection has been made. A list whose window is closing applies nothing any more.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                emit CloseUp();
        },
        Qt::QueuedConnection);
}
