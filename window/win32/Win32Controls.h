// The Win32 widget set's controls: each is a native window (the system's EDIT, SCROLLBAR,
// COMBOBOX, BUTTON and STATIC, or the set's own window for the form, panels and flat buttons) and
// the control class the form knows, and turns the window's messages into the control's events.
// What every control shares (place, enabled, focus, tooltip) is Win32Control's.
#pragma once

#include "varnello/serial/EventHost.h"
#include "window/controls/Controls.h"
#include "window/win32/Win32Window.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Win32Form;
class Win32RadioButton;

// Places and sizes of a child in its parent's client area.
TRect ChildBounds(HWND window);

template <class Control> class Win32Control : public Control, public Win32Window {
public:
    Win32Control(Win32Form* form, std::string name) : Control(std::move(name)), FForm(form) {}

    void SetBounds(const TRect& place) override {
        FPlaced = place;
        ::MoveWindow(FHwnd, place.left, place.top, place.width, place.height, TRUE);
    }
    // The place the form last gave the control (a label's size is its text's).
    const TRect& Placed() const { return FPlaced; }
    TRect Bounds() const override { return ChildBounds(FHwnd); }
    void SetEnabled(bool enabled) override { ::EnableWindow(FHwnd, enabled ? TRUE : FALSE); }
    bool Enabled() const override { return ::IsWindowEnabled(FHwnd) != FALSE; }
    void SetVisible(bool visible) override { ::ShowWindow(FHwnd, visible ? SW_SHOWNA : SW_HIDE); }
    bool Visible() const override { return ::IsWindowVisible(FHwnd) != FALSE; }
    void SetFocus() override { ::SetFocus(FHwnd); }
    bool Focused() const override { return ::GetFocus() == FHwnd; }
    void SetHint(const std::string& hint) override;
    std::string Hint() const override { return FHint; }

    Win32Form* Form() const { return FForm; }

protected:
    // Makes the control's window, named as the control.
    void MakeControl(DWORD exStyle, const wchar_t* windowClass, DWORD style, HWND parent) {
        Make(exStyle, windowClass, style, parent);
        NameWindow(FHwnd, this->Name());
    }
    // Whether the control's events may run: not while its form is being taken down.
    bool Live() const;

    Win32Form* FForm;
    std::string FHint;
    TRect FPlaced;
};

class Win32Form final : public Win32Control<TForm> {
public:
    explicit Win32Form(const std::string& name);
    ~Win32Form() override;

    void SetBounds(const TRect& place) override; // the client area, in screen co-ordinates
    TRect Bounds() const override;
    void SetCaption(const std::string& caption) override;
    std::string Caption() const override { return WindowText(FHwnd); }
    void SetClientSize(int width, int height) override;
    void SetIcon(const std::string& iconName) override;
    void CentreOnScreen() override;
    void Show() override;
    void Close() override;
    TControl* ActiveControl() const override;

    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Everything made for the window belongs to it. Controls go with their windows, after the
    // window; the rest (timers, menus, dialogs, the plot) before it.
    template <class Made> Made* OwnControl(std::unique_ptr<Made> made) {
        Made* raw = made.get();
        FControls.push_back(std::shared_ptr<Made>(std::move(made)));
        Children.push_back(raw);
        return raw;
    }
    // Every control of the window, in the order they were made.
    std::vector<TControl*> Children;
    template <class Made> Made* OwnCompanion(std::unique_ptr<Made> made) {
        Made* raw = made.get();
        FCompanions.push_back(std::shared_ptr<Made>(std::move(made)));
        return raw;
    }

    bool Destroying() const { return FDestroying; }
    // The tooltip of a control of this window; empty takes it away.
    void SetToolHint(HWND control, const std::string& hint);
    std::vector<Win32RadioButton*> Radios;
    // The note under the window, once it has had one.
    class Win32Note* Note = nullptr;
    // Runs when the window has moved or changed its size or visibility (the note follows it).
    std::function<void()> OnPlaced;

private:
    std::vector<std::shared_ptr<void>> FControls;
    std::vector<std::shared_ptr<void>> FCompanions;
    HWND FTooltip = nullptr;
    HWND FLastFocus = nullptr; // given back when the window is active again
    HICON FIcons[2] = {};
    bool FDestroying = false;
    bool FClosing = false;
};

class Win32PopupMenu;

class Win32Panel final : public Win32Control<TPanel> {
public:
    Win32Panel(Win32Form* form, HWND parent, const std::string& name, Bevel bevel);
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    Bevel FBevel;
};

class Win32Label final : public Win32Control<TLabel> {
public:
    Win32Label(Win32Form* form, HWND parent, const std::string& name);
    void SetCaption(const std::string& caption) override;
    std::string Caption() const override { return WindowText(FHwnd); }
    void SetBounds(const TRect& place) override;

private:
    void FitText();
};

class Win32Edit final : public Win32Control<TEdit> {
public:
    Win32Edit(Win32Form* form, HWND parent, const std::string& name);
    void SetText(const std::string& text) override;
    std::string Text() const override { return WindowText(FHwnd); }
    void SetReadOnly(bool readOnly) override;
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void KeyDown(WPARAM key, LPARAM lParam);
    bool FInside = false; // Enter and Exit always come in pairs
};

class Win32ScrollBar final : public Win32Control<TScrollBar> {
public:
    Win32ScrollBar(Win32Form* form, HWND parent, const std::string& name, int min, int max,
                   int position);
    int Position() const override;
    int Min() const override { return FMin; }
    int Max() const override { return FMax; }
    LRESULT Notified(UINT message, WPARAM wParam, bool& handled) override;
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

    // One scroll action as the operator makes it: the code and where the bar would go.
    void Scroll(int code, int proposed);

protected:
    void PlacePosition(int position) override;

private:
    // Where the thumb's drag goes for a thumb code; nothing when the event is no drag at all.
    std::optional<int> ThumbTrackPosition(int code);

    int FMin, FMax;
    int FWheel = 0; // the part of a wheel notch not yet turned into a step
    // The left button held down on the bar: the position and the pointer's x at the press, and
    // whether the pointer has left that x since.
    struct ThumbPress {
        int position;
        int x;
        bool moved;
    };
    std::optional<ThumbPress> FPress;
};

class Win32ComboBox final : public Win32Control<TComboBox> {
public:
    Win32ComboBox(Win32Form* form, HWND parent, const std::string& name);
    void SetBounds(const TRect& place) override;
    void Clear() override;
    void AddItem(const std::string& text, const std::string& hint) override;
    int Count() const override;
    std::string Item(int index) const override;
    int ItemIndex() const override;
    void SetItemIndex(int index) override;
    void SetDropDownCount(int rows) override;
    LRESULT Notified(UINT message, WPARAM wParam, bool& handled) override;
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool Dropped() const { return FDropped; }
    const std::vector<std::string>& Hints() const { return FHints; }
    // The tooltip that shows an entry's hint in the open list, once the list has had one.
    HWND ListTooltip() const { return FListTip; }
    // The mouse moved to `at` (client co-ordinates) in the open list.
    void ListMouseMoved(HWND list, POINT at);

private:
    void Place();
    void WatchList();

    int FRows = 8;
    bool FDropped = false;
    std::vector<std::string> FHints;
    HWND FListTip = nullptr;
    int FHintItem = -1;
};

template <class Control> class Win32ButtonControl : public Win32Control<Control> {
public:
    using Win32Control<Control>::Win32Control;
    void SetCaption(const std::string& caption) override {
        ::SetWindowTextW(this->FHwnd, Wide(caption).c_str());
        ::InvalidateRect(this->FHwnd, nullptr, TRUE);
    }
    std::string Caption() const override { return WindowText(this->FHwnd); }
    LRESULT Notified(UINT message, WPARAM wParam, bool& handled) override;

protected:
    // What a click by the operator does once it reaches the button.
    virtual void Clicked();
};

class Win32Button final : public Win32ButtonControl<TButton> {
public:
    Win32Button(Win32Form* form, HWND parent, const std::string& name);
};

// A flat button of the set's own: drawn flat, raised under the mouse, sunk while pressed; it
// never takes the keyboard focus.
class Win32SpeedButton final : public Win32ButtonControl<TSpeedButton> {
public:
    Win32SpeedButton(Win32Form* form, HWND parent, const std::string& name);
    ~Win32SpeedButton() override;
    void SetIcon(const std::string& iconName) override;
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool HasIcon() const { return FIcon != nullptr; }

private:
    void Paint();
    HICON FIcon = nullptr;
    bool FHot = false;
    bool FPressed = false;
};

template <class Control> class Win32CheckControl : public Win32ButtonControl<Control> {
public:
    using Win32ButtonControl<Control>::Win32ButtonControl;
    bool Checked() const override {
        return ::SendMessageW(this->FHwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }

protected:
    void PlaceChecked(bool checked) override;
};

class Win32CheckBox final : public Win32CheckControl<TCheckBox> {
public:
    Win32CheckBox(Win32Form* form, HWND parent, const std::string& name);

protected:
    void Clicked() override; // toggles
};

class Win32RadioButton final : public Win32CheckControl<TRadioButton> {
public:
    Win32RadioButton(Win32Form* form, HWND parent, const std::string& name);

protected:
    void Clicked() override; // checks
    void PlaceChecked(bool checked) override;
};

class Win32EventHost;

// A timer on the window's thread: the system's timer (rounded to its tick), or, precise, a
// high-resolution waitable timer watched by the loop, armed afresh at each tick for the next
// one, so that the ticks keep their interval on average.
class Win32Timer final : public TTimer {
public:
    explicit Win32Timer(Win32EventHost& host);
    ~Win32Timer() override;
    void SetInterval(int milliseconds) override;
    int Interval() const override { return FInterval; }
    void SetPrecise(bool precise) override;
    void Start() override;
    void Stop() override;
    bool Enabled() const override { return FEnabled; }

    // Whether the running timer has a waitable timer of high resolution behind it.
    bool HighResolution() const { return FHighResolution; }

private:
    void Tick();
    void Arm();

    Win32EventHost& FHost;
    int FInterval = 1000;
    bool FPrecise = false;
    bool FEnabled = false;
    bool FHighResolution = false;
    unsigned FSystemTimer = 0;
    HANDLE FWaitable = nullptr;
    std::unique_ptr<varnello::EventHost::Watch> FWatch;
    std::chrono::steady_clock::time_point FDue;
};

class Win32MenuItem final : public TMenuItem {
public:
    Win32MenuItem(std::string name, std::string caption)
        : FName(std::move(name)), FCaption(std::move(caption)) {}
    std::string Caption() const override { return FCaption; }
    const std::string& Name() const { return FName; }

private:
    std::string FName;
    std::string FCaption;
};

class Win32PopupMenu final : public TPopupMenu {
public:
    Win32PopupMenu();
    ~Win32PopupMenu() override;
    TMenuItem* AddItem(const std::string& name, const std::string& caption) override;
    // Shows the menu at a point of the screen; the chosen item's OnClick runs.
    void Popup(HWND owner, POINT at);

    HMENU Menu() const { return FMenu; }
    const std::vector<std::unique_ptr<Win32MenuItem>>& Items() const { return FItems; }

    // The owner's WM_MEASUREITEM and WM_DRAWITEM for an item of a menu of this class: the items
    // are drawn in Font(). False for anything else, which the owner handles as before.
    static bool Measure(MEASUREITEMSTRUCT& item);
    static bool Draw(const DRAWITEMSTRUCT& item);
    // The font the items are measured and drawn in: the window font.
    static HFONT Font();

private:
    HMENU FMenu;
    std::vector<std::unique_ptr<Win32MenuItem>> FItems;
};
