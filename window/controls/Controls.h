// The window's control classes, free of any toolkit: what the handlers read and set (texts,
// positions, ranges, items, the enabled and checked states) and the events they are written
// against. A widget set (WidgetSet.h) makes each control; its own class derives from the control
// class and puts the toolkit's widget behind the members marked "the widget set's". Texts are
// UTF-8, places in pixels of the parent's client area.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TRect&) const = default;
};

// The modifier keys held with a key.
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

// The key codes the handlers know. Windows' own header defines the same code as a macro; a file
// that includes it first gets that one.
#ifndef VK_RETURN
constexpr int VK_RETURN = 13;
#endif

class TWinControl;

class TControl {
public:
    virtual ~TControl() = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    // The name the handlers know the control by; the widget set gives it to its widget too.
    const std::string& Name() const { return FName; }

    // The widget set's.
    virtual void SetBounds(const TRect& place) = 0;
    virtual TRect Bounds() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
    // The keyboard focus moves here, as code moves it (the leave event of the box it comes from
    // runs first).
    virtual void SetFocus() = 0;
    virtual bool Focused() const = 0;
    // The tooltip; empty for none.
    virtual void SetHint(const std::string& hint) = 0;
    virtual std::string Hint() const = 0;

protected:
    explicit TControl(std::string name) : FName(std::move(name)) {}

private:
    std::string FName;
};

// A control that holds others.
class TWinControl : public TControl {
protected:
    using TControl::TControl;
};

class TPopupMenu;

// A raised panel, or a borderless one that only groups (each pair of radio buttons has one).
class TPanel : public TWinControl {
public:
    enum class Bevel { Raised, None };
    // Shown at the mouse on a right click, where set.
    TPopupMenu* PopupMenu = nullptr;

protected:
    using TWinControl::TWinControl;
};

// The main window: a fixed-size window whose caption is the status line.
class TForm : public TWinControl {
public:
    // The widget set's.
    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::string Caption() const = 0;
    // The client area's fixed size; the window cannot be resized.
    virtual void SetClientSize(int width, int height) = 0;
    virtual void SetIcon(const std::string& iconName) = 0;
    // Centres the window on the screen it is on.
    virtual void CentreOnScreen() = 0;
    virtual void Show() = 0;
    // Runs OnClose, then hides the window; closing is never refused.
    virtual void Close() = 0;
    // The control that has the keyboard focus in this window, or none.
    virtual TControl* ActiveControl() const = 0;

    // Every way of closing the window runs it once.
    std::function<void()> OnClose;
    // When the window is shown by the program (not when the window system shows it again).
    std::function<void()> OnShow;

protected:
    using TWinControl::TWinControl;
};

class TLabel : public TControl {
public:
    // The widget set's. A label takes the size of its text.
    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::string Caption() const = 0;

protected:
    using TControl::TControl;
};

class TScrollBar;

class TEdit : public TControl {
public:
    // The widget set's.
    virtual void SetText(const std::string& text) = 0;
    virtual std::string Text() const = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
    void Clear() { SetText({}); }

    // The general-purpose integer that travels with the control (the offset value of OFFSET_E).
    int Tag = 0;
    // The scroll bar that holds this box's value, where the box has one.
    TScrollBar* Link = nullptr;

    // Before the box acts on the key; Enter arrives as VK_RETURN, whichever Enter key it was.
    std::function<void(int key, TShiftState shift)> OnKeyDown;
    // A key that types a character, Enter included, after OnKeyDown and before the box takes it.
    std::function<void(int key)> OnKeyPress;
    // The focus comes into the box; it leaves the box (also when code moves it elsewhere). They
    // come in pairs; a pop-up menu, a window switch or a window that shuts out input while it
    // works takes the focus only for a moment and makes neither.
    std::function<void()> OnEnter;
    std::function<void()> OnExit;

protected:
    using TControl::TControl;
};

class TScrollBar : public TControl {
public:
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

    // The widget set's. Every bar is horizontal and steps by one, by arrow and by page.
    virtual int Position() const = 0;
    virtual int Min() const = 0;
    virtual int Max() const = 0;

    // Sets the position as code does: clamped to the range; OnChange runs at once when the
    // position changes, and an error it raises continues in the caller.
    void SetPosition(int position);

    // The edit box that shows this bar's position, where the bar has one.
    TEdit* Link = nullptr;

    // The position changed, by the operator or by code.
    std::function<void()> OnChange;
    // A scroll action by the operator, before the bar moves: `position` is where the bar is about
    // to go (clamped to the range). The handler may change it; the bar then goes where it says,
    // and holds still when it is given the current position.
    std::function<void(int code, int& position)> OnScroll;

protected:
    using TControl::TControl;
    // The widget set's: moves the bar as code does, which reports the change but no scroll.
    virtual void PlacePosition(int position) = 0;
};

// A drop-down list of fixed entries.
class TComboBox : public TControl {
public:
    // The widget set's.
    virtual void Clear() = 0;
    // An entry, with the tooltip it shows in the open list (none when empty).
    virtual void AddItem(const std::string& text, const std::string& hint = {}) = 0;
    virtual int Count() const = 0;
    virtual std::string Item(int index) const = 0;
    // -1: nothing chosen. Choosing by code runs no handler.
    virtual int ItemIndex() const = 0;
    virtual void SetItemIndex(int index) = 0;
    // How many rows the open list shows.
    virtual void SetDropDownCount(int rows) = 0;

    // The chosen entry's text, empty when none is chosen.
    std::string Text() const;
    // The first entry whose text equals `text` ignoring ASCII case, or -1.
    int IndexOf(const std::string& text) const;

    std::function<void()> OnDropDown;
    // After the list has closed and its choice, if any, is chosen; whether or not the entry
    // changed. A keyboard change while the list is closed does not run it.
    std::function<void()> OnCloseUp;

protected:
    using TControl::TControl;
};

// What the buttons share.
class TButtonControl : public TControl {
public:
    // The widget set's.
    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::string Caption() const = 0;

    std::function<void()> OnClick;

protected:
    using TControl::TControl;
};

class TButton : public TButtonControl {
protected:
    using TButtonControl::TButtonControl;
};

// A flat button with a picture or a short text. It never takes the keyboard focus, so a typed
// value stays in its box until the handler commits it.
class TSpeedButton : public TButtonControl {
public:
    // The widget set's: one of the project's icons (window/resources/icons/<name>.svg), shown
    // at 24 pixels.
    virtual void SetIcon(const std::string& iconName) = 0;

protected:
    using TButtonControl::TButtonControl;
};

// A check box or a radio button. Radio buttons on the same panel exclude each other.
class TCheckControl : public TButtonControl {
public:
    // The widget set's. Checking by code runs OnClick at once when the state changes.
    virtual bool Checked() const = 0;

    // Checks or unchecks as code does: OnClick, if the state changes, runs at once, and an error
    // it raises continues in the caller.
    void SetChecked(bool checked);

protected:
    using TButtonControl::TButtonControl;
    virtual void PlaceChecked(bool checked) = 0;
};

class TCheckBox : public TCheckControl {
protected:
    using TCheckControl::TCheckControl;
};

class TRadioButton : public TCheckControl {
protected:
    using TCheckControl::TCheckControl;
};

inline void SetChecked(TCheckControl* button, bool checked) {
    button->SetChecked(checked);
}

// A timer on the window's thread.
class TTimer {
public:
    virtual ~TTimer() = default;
    // The widget set's. A precise timer keeps its interval to the millisecond where the system
    // can; a coarse one may round it.
    virtual void SetInterval(int milliseconds) = 0;
    virtual int Interval() const = 0;
    virtual void SetPrecise(bool precise) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Enabled() const = 0;

    std::function<void()> OnTimer;
};

class TMenuItem {
public:
    virtual ~TMenuItem() = default;
    virtual std::string Caption() const = 0;
    std::function<void()> OnClick;
};

class TPopupMenu {
public:
    virtual ~TPopupMenu() = default;
    // The widget set's.
    virtual TMenuItem* AddItem(const std::string& name, const std::string& caption) = 0;
};
