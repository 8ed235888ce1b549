// The window's control kinds, as thin Qt widgets that add the events the handlers are written
// against: an edit box with key-down, enter and leave events and a per-control integer, a scroll
// bar with a link to the edit box that shows it, and a drop-down list that reports its opening
// and closing.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>

class TScrollBar;

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    // The general-purpose integer that travels with the control (the offset value of OFFSET_E).
    int Tag = 0;
    // The scroll bar that holds this box's value, where the box has one.
    QPointer<TScrollBar> Link;

signals:
    // Before the box acts on the key; Enter arrives as 13 (Qt's Return and Enter keys alike).
    void KeyDown(int key, Qt::KeyboardModifiers shift);
    // A key that types a character, Enter (13) included, after KeyDown and before the box takes
    // the character.
    void KeyPress(int key);
    void Enter();
    // When the keyboard focus leaves the box, also when code moves it elsewhere.
    void Exit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool FInside = false; // Enter and Exit always come in pairs
};

class TScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // Horizontal, with arrow and page steps of 1, as every bar of the window has.
    TScrollBar(int min, int max, int position, QWidget* parent = nullptr);

    // The edit box that shows this bar's position, where the bar has one.
    QPointer<TEdit> Link;

    // Sets the position as code does: clamped to the range; the change handler runs at once when
    // the position changes, and an error it raises continues in the caller.
    void SetPosition(int position);

    // Scroll codes, as the scroll handlers know them.
    enum ScrollCode : int {
        LineDown = 0,      // arrow or key towards Min
        LineUp = 1,        // arrow or key towards Max
        PageDown = 2,      // click in the track towards Min
        PageUp = 3,        // click in the track towards Max
        ThumbPosition = 4, // thumb released
        ThumbTrack = 5,    // thumb being dragged
        Top = 6,           // Home: Min
        Bottom = 7,        // End: Max
        EndScroll = 8,     // end of the scroll action
    };

signals:
    // A scroll action by the operator, before the bar moves: `position` is where the bar is about
    // to go (clamped to the range). The handler may change it; the bar then goes where it says,
    // and holds still when it is given the current position.
    void Scroll(int code, int& position);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ActionTriggered(int action);
    void ThumbMoved(int position);
    void ThumbReleased();
    int EmitScroll(int code, int proposed);
    // Moves the thumb to where a handler put it, without reporting that as another scroll.
    void PlaceThumb(int position);

    bool FPlacing = false; // the bar itself is moving the thumb
};

// Checks or unchecks a box or radio button as code does: its handler, if the state changes, runs
// at once, and an error it raises continues in the caller.
void SetChecked(QAbstractButton* button, bool checked);

class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);

signals:
    void DropDown();
    // After the drop-down has closed and its choice, if any, is selected; whether or not the
    // entry changed. A keyboard change while the list is closed does not emit it.
    void CloseUp();

public:
    void showPopup() override;
    void hidePopup() override;

private:
    void QueueCloseUp();

    bool FDropped = false;
};
