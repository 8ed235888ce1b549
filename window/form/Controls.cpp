// The window's control kinds.
#include "window/form/Controls.h"

#include "window/form/ErrorReport.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <algorithm>
#include <utility>

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    emit KeyDown(enter ? 13 : event->key(), event->modifiers());
    if (enter)
        emit KeyPress(13);
    else if (!event->text().isEmpty())
        emit KeyPress(event->text().at(0).unicode());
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
    // A pop-up menu or a window switch takes the focus only for a moment, and so does a window
    // that shuts out input while it works: the box is not left.
    const bool away = event->reason() == Qt::PopupFocusReason ||
                      event->reason() == Qt::ActiveWindowFocusReason || !window()->isEnabled();
    if (!away && std::exchange(FInside, false))
        emit Exit();
}

TScrollBar::TScrollBar(int min, int max, int position, QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent) {
    setRange(min, max);
    setSingleStep(1);
    setPageStep(1);
    setValue(position);
    // Qt reports arrows, track clicks, Home/End and the wheel as actions before the bar moves,
    // a drag as thumb moves while the slider is down, and the release of the thumb.
    connect(this, &QAbstractSlider::actionTriggered, this, &TScrollBar::ActionTriggered);
    connect(this, &QAbstractSlider::sliderMoved, this, &TScrollBar::ThumbMoved);
    connect(this, &QAbstractSlider::sliderReleased, this, &TScrollBar::ThumbReleased);
}

void TScrollBar::SetPosition(int position) {
    {
        // A position set by code is not a drag, even while the operator holds the thumb.
        const QScopedValueRollback placing(FPlacing, true);
        setValue(position);
    }
    RethrowPendingHandlerError();
}

void TScrollBar::ActionTriggered(int action) {
    int code = EndScroll;
    switch (action) {
    case SliderSingleStepSub:
        code = LineDown;
        break;
    case SliderSingleStepAdd:
        code = LineUp;
        break;
    case SliderPageStepSub:
        code = PageDown;
        break;
    case SliderPageStepAdd:
        code = PageUp;
        break;
    case SliderToMinimum:
        code = Top;
        break;
    case SliderToMaximum:
        code = Bottom;
        break;
    case SliderMove:
        // A drag is reported by ThumbMoved; what is left is a wheel turn, a step at a time.
        if (isSliderDown() || FPlacing)
            return;
        code = sliderPosition() < value() ? LineDown : LineUp;
        break;
    default:
        return;
    }
    const int position = EmitScroll(code, sliderPosition());
    // Qt moves the bar to the slider position once this returns.
    if (position != sliderPosition())
        PlaceThumb(position);
}

void TScrollBar::ThumbMoved(int position) {
    if (FPlacing)
        return;
    const int placed = EmitScroll(ThumbTrack, position);
    if (placed != sliderPosition())
        PlaceThumb(placed);
}

void TScrollBar::ThumbReleased() {
    const int placed = EmitScroll(ThumbPosition, sliderPosition());
    {
        const QScopedValueRollback placing(FPlacing, true);
        setValue(placed);
    }
    EmitScroll(EndScroll, value());
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    // The thumb's release ends its own scroll; an arrow or track click ends here.
    const bool thumb = isSliderDown();
    QScrollBar::mouseReleaseEvent(event);
    if (!thumb && event->button() == Qt::LeftButton)
        EmitScroll(EndScroll, value());
}

int TScrollBar::EmitScroll(int code, int proposed) {
    int position = std::clamp(proposed, minimum(), maximum());
    emit Scroll(code, position);
    return std::clamp(position, minimum(), maximum());
}

void TScrollBar::PlaceThumb(int position) {
    const QScopedValueRollback placing(FPlacing, true);
    setSliderPosition(position);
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
