// The Qt widget set's controls.
#include "window/qt/QtControls.h"

#include "window/controls/ErrorReport.h"
#include "window/qt/Icons.h"
#include "window/qt/WindowFont.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <utility>

QWidget* WidgetOf(TControl& control) {
    return dynamic_cast<QWidget*>(&control);
}

// ---- The form

QtForm::QtForm(const std::string& name) : QtControl(nullptr, name) {
    // A fixed-size dialog-style window: no resizing, no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(WindowFont());
}

void QtForm::SetIcon(const std::string& iconName) {
    setWindowIcon(ProjectIcon(ToQt(iconName)));
}

void QtForm::CentreOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TControl* QtForm::ActiveControl() const {
    QWidget* focused = QApplication::focusWidget();
    return focused && isAncestorOf(focused) ? dynamic_cast<TControl*>(focused) : nullptr;
}

void QtForm::closeEvent(QCloseEvent* event) {
    if (OnClose)
        OnClose();
    event->accept(); // closing is never refused
}

void QtForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && OnShow)
        OnShow();
}

// ---- Panels and labels

QtPanel::QtPanel(QWidget* parent, const std::string& name, Bevel bevel) : QtControl(parent, name) {
    if (bevel == Bevel::Raised) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

void QtPanel::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = dynamic_cast<QMenu*>(PopupMenu);
    if (!menu)
        return QFrame::contextMenuEvent(event);
    menu->popup(event->globalPos());
    event->accept();
}

void QtLabel::SetCaption(const std::string& caption) {
    setText(ToQt(caption));
    adjustSize();
}

void QtLabel::SetBounds(const TRect& place) {
    if (place.width > 0 && place.height > 0)
        return QtControl::SetBounds(place);
    move(place.left, place.top); // the size of its text
    adjustSize();
}

// ---- Edit boxes

void QtEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    TShiftState shift = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        shift |= ssShift;
    if (event->modifiers() & Qt::AltModifier)
        shift |= ssAlt;
    if (event->modifiers() & Qt::ControlModifier)
        shift |= ssCtrl;
    if (OnKeyDown)
        OnKeyDown(enter ? VK_RETURN : event->key(), shift);
    if (OnKeyPress) {
        if (enter)
            OnKeyPress(VK_RETURN);
        else if (!event->text().isEmpty())
            OnKeyPress(event->text().at(0).unicode());
    }
    QLineEdit::keyPressEvent(event);
}

void QtEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Coming back from a message box or another window is not entering the box again.
    if (!std::exchange(FInside, true) && OnEnter)
        OnEnter();
}

void QtEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A pop-up menu or a window switch takes the focus only for a moment, and so does a window
    // that shuts out input while it works: the box is not left.
    const bool away = event->reason() == Qt::PopupFocusReason ||
                      event->reason() == Qt::ActiveWindowFocusReason || !window()->isEnabled();
    if (!away && std::exchange(FInside, false) && OnExit)
        OnExit();
}

// ---- Scroll bars

QtScrollBar::QtScrollBar(QWidget* parent, const std::string& name, int min, int max, int position)
    : QtControl(parent, name) {
    setOrientation(Qt::Horizontal);
    setRange(min, max);
    setSingleStep(1);
    setPageStep(1);
    setValue(position);
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
    // Qt reports arrows, track clicks, Home/End and the wheel as actions before the bar moves,
    // a drag as thumb moves while the slider is down, and the release of the thumb.
    connect(this, &QAbstractSlider::actionTriggered, this, &QtScrollBar::ActionTriggered);
    connect(this, &QAbstractSlider::sliderMoved, this, &QtScrollBar::ThumbMoved);
    connect(this, &QAbstractSlider::sliderReleased, this, &QtScrollBar::ThumbReleased);
}

void QtScrollBar::PlacePosition(int position) {
    // A position set by code is not a drag, even while the operator holds the thumb.
    const QScopedValueRollback placing(FPlacing, true);
    setValue(position);
}

void QtScrollBar::ActionTriggered(int action) {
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

void QtScrollBar::ThumbMoved(int position) {
    if (FPlacing)
        return;
    const int placed = EmitScroll(ThumbTrack, position);
    if (placed != sliderPosition())
        PlaceThumb(placed);
}

void QtScrollBar::ThumbReleased() {
    const int placed = EmitScroll(ThumbPosition, sliderPosition());
    {
        const QScopedValueRollback placing(FPlacing, true);
        setValue(placed);
    }
    EmitScroll(EndScroll, value());
}

void QtScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    // The thumb's release ends its own scroll; an arrow or track click ends here.
    const bool thumb = isSliderDown();
    QScrollBar::mouseReleaseEvent(event);
    if (!thumb && event->button() == Qt::LeftButton)
        EmitScroll(EndScroll, value());
}

int QtScrollBar::EmitScroll(int code, int proposed) {
    int position = std::clamp(proposed, minimum(), maximum());
    if (OnScroll)
        OnScroll(code, position);
    return std::clamp(position, minimum(), maximum());
}

void QtScrollBar::PlaceThumb(int position) {
    const QScopedValueRollback placing(FPlacing, true);
    setSliderPosition(position);
}

// ---- Drop-down lists

QtComboBox::QtComboBox(QWidget* parent, const std::string& name) : QtControl(parent, name) {
    setEditable(false);
    // A list below the box, so that the number of visible rows is honoured; some styles
    // otherwise open a menu as tall as the whole list.
    setStyleSheet(QStringLiteral("combobox-popup: 0;"));
}

void QtComboBox::AddItem(const std::string& text, const std::string& hint) {
    addItem(ToQt(text));
    if (!hint.empty())
        setItemData(count() - 1, ToQt(hint), Qt::ToolTipRole);
}

void QtComboBox::showPopup() {
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
    if (view()->isVisible())
        FDropped = true;
    else
        QueueCloseUp(); // nothing to show: the list opens and closes at once
}

void QtComboBox::hidePopup() {
    // Qt also calls this when the list is hidden with its window; only a real drop-down closes up.
    const bool dropped = std::exchange(FDropped, false);
    QComboBox::hidePopup();
    if (dropped)
        QueueCloseUp();
}

void QtComboBox::QueueCloseUp() {
    // Qt closes the drop-down before it selects the chosen row: report the close once the
    // selection has been made. A list whose window is closing applies nothing any more.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible() && OnCloseUp)
                OnCloseUp();
        },
        Qt::QueuedConnection);
}

// ---- Buttons

QtButton::QtButton(QWidget* parent, const std::string& name) : QtButtonControl(parent, name) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OnClick)
            OnClick();
    });
}

// Flat buttons never take the keyboard focus, so a typed value stays in its box until the
// handler commits it.
QtSpeedButton::QtSpeedButton(QWidget* parent, const std::string& name)
    : QtButtonControl(parent, name) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OnClick)
            OnClick();
    });
}

void QtSpeedButton::SetIcon(const std::string& iconName) {
    setIcon(ProjectIcon(ToQt(iconName)));
    setIconSize(QSize(24, 24));
    setAccessibleName(objectName());
}

// ---- Timers and menus

QtTimer::QtTimer(QObject* owner, const std::string& name) : QTimer(owner) {
    setObjectName(ToQt(name));
    connect(this, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
}

QtMenuItem::QtMenuItem(QObject* owner, const std::string& name, const std::string& caption)
    : QAction(ToQt(caption), owner) {
    setObjectName(ToQt(name));
    connect(this, &QAction::triggered, this, [this] {
        if (OnClick)
            OnClick();
    });
}

QtPopupMenu::QtPopupMenu(QWidget* owner, const std::string& name) : QMenu(owner) {
    setObjectName(ToQt(name));
}

TMenuItem* QtPopupMenu::AddItem(const std::string& name, const std::string& caption) {
    auto* item = new QtMenuItem(this, name, caption);
    addAction(item);
    return item;
}
