// The window's control kinds.
#include "app/Controls.h"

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
    emit Enter();
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A pop-up menu or a window switch takes the focus only for a moment; the box is not left.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        emit Exit();
}

TScrollBar::TScrollBar(int min, int max, int position, QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent) {
    setRange(min, max);
    setSingleStep(1);
    setPageStep(1);
    setValue(position);
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

void TComboBox::showPopup() {
    emit DropDown();
    FDropped = true;
    QComboBox::showPopup();
}

void TComboBox::hidePopup() {
    QComboBox::hidePopup();
    // Qt also calls this when the list is hidden with its window; only a real drop-down closes up.
    if (std::exchange(FDropped, false))
        emit CloseUp();
}
