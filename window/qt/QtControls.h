// The Qt widget set's controls: each is a Qt widget and the control class the form knows, and
// turns the widget's events into the control's. What is the same for every control (place,
// enabled, focus, tooltip) is QtControl's.
#pragma once

#include "window/controls/Controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

// Joins Qt widgets to the form's control interfaces by multiple inheritance, so one object is both
// the widget Qt drives and the control the form holds. Calls from the form come in through the
// overrides and end in Qt setters. Operator actions travel the other way: a Qt signal or an
// overridden event handler runs the matching On... callback if one is set. Edit boxes, scroll bars
// and combo boxes also keep a flag between events, to tell real operator actions from side effects
// of focus, placement or hiding. Text crosses the border as UTF-8 std::string.
inline QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

// Both bases are template parameters, so inherited Qt members need `this->`; without it the
// compiler would not look them up in the dependent base.
template <class Control, class Widget> class QtControl : public Widget, public Control {
public:
    QtControl(QWidget* parent, const std::string& name) : Widget(parent), Control(name) {
        this->setObjectName(ToQt(name));
    }

    void SetBounds(const TRect& place) override {
        this->setGeometry(place.left, place.top, place.width, place.height);
    }
    // Relative to the parent widget; for a top-level window the frame is left out.
    TRect Bounds() const override {
        const QRect place = this->geometry();
        return {place.x(), place.y(), place.width(), place.height()};
    }
    void SetEnabled(bool enabled) override { this->setEnabled(enabled); }
    bool Enabled() const override { return this->isEnabled(); }
    void SetVisible(bool visible) override { this->setVisible(visible); }
    // False while a parent is hidden, even after SetVisible(true), because Qt reports what is
    // actually shown. Enabled() follows the parents likewise.
    bool Visible() const override { return this->isVisible(); }
    void SetFocus() override { this->setFocus(Qt::OtherFocusReason); }
    bool Focused() const override { return this->hasFocus(); }
    void SetHint(const std::string& hint) override { this->setToolTip(ToQt(hint)); }
    std::string Hint() const override { return this->toolTip().toStdString(); }
};

// The widget a control of this set is, for the set's own code and for tests.
QWidget* WidgetOf(TControl& control);

class QtForm final : public QtControl<TForm, QWidget> {
public:
    explicit QtForm(const std::string& name);

    void SetCaption(const std::string& caption) override { setWindowTitle(ToQt(caption)); }
    std::string Caption() const override { return windowTitle().toStdString(); }
    void SetClientSize(int width, int height) override { setFixedSize(width, height); }
    void SetIcon(const std::string& iconName) override;
    void CentreOnScreen() override;
    void Show() override { show(); }
    void Close() override { close(); }
    // Null when the focus is outside this form, or on a widget that is not one of these controls.
    TControl* ActiveControl() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

class QtPanel final : public QtControl<TPanel, QFrame> {
public:
    QtPanel(QWidget* parent, const std::string& name, Bevel bevel);

protected:
    // Casts PopupMenu across to QMenu, which works because QtPopupMenu is both; with no menu set,
    // Qt's default handling runs.
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class QtLabel final : public QtControl<TLabel, QLabel> {
public:
    using QtControl::QtControl;
    void SetCaption(const std::string& caption) override;
    std::string Caption() const override { return text().toStdString(); }
    // A width or height of zero means "as large as the text": {10, 20, 0, 0} moves the label to
    // 10, 20 and fits it. SetCaption refits too, so a fixed size lasts only until the next
    // caption.
    void SetBounds(const TRect& place) override;
};

class QtEdit final : public QtControl<TEdit, QLineEdit> {
public:
    using QtControl::QtControl;
    void SetText(const std::string& text) override { setText(ToQt(text)); }
    std::string Text() const override { return text().toStdString(); }
    void SetReadOnly(bool readOnly) override { setReadOnly(readOnly); }

protected:
    // The callbacks run before QLineEdit handles the key, so a handler still sees the text without
    // the new character. Both Enter keys arrive as VK_RETURN.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Tabbing in sets it and runs OnEnter; a message box leaves it set, so coming back runs
    // nothing; tabbing out clears it and runs OnExit.
    bool FInside = false; // Enter and Exit always come in pairs
};

class QtScrollBar final : public QtControl<TScrollBar, QScrollBar> {
public:
    QtScrollBar(QWidget* parent, const std::string& name, int min, int max, int position);

    int Position() const override { return value(); }
    int Min() const override { return minimum(); }
    int Max() const override { return maximum(); }

protected:
    void PlacePosition(int position) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Runs before Qt commits the new value, so moving the thumb here changes where the bar ends
    // up.
    void ActionTriggered(int action);
    void ThumbMoved(int position);
    // Reports ThumbPosition, commits the handler's answer, then reports EndScroll with the
    // committed value; the order matters to a handler that acts on the end.
    void ThumbReleased();
    // Lets OnScroll alter the position and returns the result, clamped before and after: with a
    // range of 0 to 10, a handler answering 15 yields 10.
    int EmitScroll(int code, int proposed);
    // Moves the thumb to where a handler put it, without reporting that as another scroll.
    void PlaceThumb(int position);

    bool FPlacing = false; // the bar itself is moving the thumb
};

class QtComboBox final : public QtControl<TComboBox, QComboBox> {
public:
    QtComboBox(QWidget* parent, const std::string& name);

    void Clear() override { clear(); }
    void AddItem(const std::string& text, const std::string& hint) override;
    int Count() const override { return count(); }
    std::string Item(int index) const override { return itemText(index).toStdString(); }
    int ItemIndex() const override { return currentIndex(); }
    void SetItemIndex(int index) override { setCurrentIndex(index); }
    void SetDropDownCount(int rows) override { setMaxVisibleItems(rows); }

    void showPopup() override;
    void hidePopup() override;

private:
    // Posts OnCloseUp to the event loop, so ItemIndex() already gives the chosen row when it runs.
    void QueueCloseUp();

    // Set while a list is really open and cleared by the first hidePopup, so repeated hides report
    // one close.
    bool FDropped = false;
};

// Buttons report a click by the operator, and (check boxes and radio buttons) every change of
// their state, also by code.
template <class Control, class Widget> class QtButtonControl : public QtControl<Control, Widget> {
public:
    QtButtonControl(QWidget* parent, const std::string& name)
        : QtControl<Control, Widget>(parent, name) {}
    void SetCaption(const std::string& caption) override { this->setText(ToQt(caption)); }
    std::string Caption() const override { return this->text().toStdString(); }
};

class QtButton final : public QtButtonControl<TButton, QPushButton> {
public:
    QtButton(QWidget* parent, const std::string& name);
};

class QtSpeedButton final : public QtButtonControl<TSpeedButton, QToolButton> {
public:
    QtSpeedButton(QWidget* parent, const std::string& name);
    void SetIcon(const std::string& iconName) override;
};

template <class Control, class Widget>
class QtCheckControl : public QtButtonControl<Control, Widget> {
public:
    QtCheckControl(QWidget* parent, const std::string& name)
        : QtButtonControl<Control, Widget>(parent, name) {
        // `toggled` fires only on a change, so setting the same state again is silent. Choosing
        // another radio button in a group runs OnClick on the one switched off as well; handlers
        // should look at Checked().
        QObject::connect(this, &QAbstractButton::toggled, this, [this] {
            if (this->OnClick)
                this->OnClick();
        });
    }
    bool Checked() const override { return this->isChecked(); }

protected:
    void PlaceChecked(bool checked) override { this->setChecked(checked); }
};

class QtCheckBox final : public QtCheckControl<TCheckBox, QCheckBox> {
public:
    using QtCheckControl::QtCheckControl;
};

class QtRadioButton final : public QtCheckControl<TRadioButton, QRadioButton> {
public:
    using QtCheckControl::QtCheckControl;
};

class QtTimer final : public QTimer, public TTimer {
public:
    QtTimer(QObject* owner, const std::string& name);
    // On a running timer this restarts the countdown with the new interval.
    void SetInterval(int milliseconds) override { setInterval(milliseconds); }
    int Interval() const override { return interval(); }
    void SetPrecise(bool precise) override {
        setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer);
    }
    void Start() override { start(); }
    void Stop() override { stop(); }
    bool Enabled() const override { return isActive(); }
};

class QtMenuItem final : public QAction, public TMenuItem {
public:
    QtMenuItem(QObject* owner, const std::string& name, const std::string& caption);
    std::string Caption() const override { return text().toStdString(); }
};

class QtPopupMenu final : public QMenu, public TPopupMenu {
public:
    QtPopupMenu(QWidget* owner, const std::string& name);
    // The menu is the item's QObject parent and deletes it; callers must not.
    TMenuItem* AddItem(const std::string& name, const std::string& caption) override;
};
