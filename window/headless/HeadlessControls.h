// The headless widget set's controls: each keeps its state in plain members and runs the
// control's events as the toolkit sets do, with no window system at all. Tests play the operator
// through the operator's calls here (Click, Type, Choose, Scroll, PressKey), which run the same
// events a toolkit would, in the same order (a click takes the focus first, so the box left runs
// its leave handler), and like a toolkit hold them back while the program pauses with input
// held back.
#pragma once

#include "window/controls/Controls.h"

#include <memory>
#include <string>
#include <vector>

class HeadlessForm;
class HeadlessRadioButton;

// What every headless control shares: its place, state and the form it belongs to.
template <class Control> class HeadlessControl : public Control {
public:
    HeadlessControl(HeadlessForm* form, std::string name) : Control(std::move(name)), FForm(form) {}

    void SetBounds(const TRect& place) override { FBounds = place; }
    TRect Bounds() const override { return FBounds; }
    void SetEnabled(bool enabled) override { FEnabled = enabled; }
    bool Enabled() const override { return FEnabled; }
    void SetVisible(bool visible) override { FVisible = visible; }
    bool Visible() const override;
    void SetFocus() override;
    bool Focused() const override;
    void SetHint(const std::string& hint) override { FHint = hint; }
    std::string Hint() const override { return FHint; }

    HeadlessForm* Form() const { return FForm; }

private:
    HeadlessForm* FForm;
    TRect FBounds;
    bool FEnabled = true;
    bool FVisible = true;
    std::string FHint;
};

class HeadlessForm final : public HeadlessControl<TForm> {
public:
    explicit HeadlessForm(std::string name) : HeadlessControl(this, std::move(name)) {}

    void SetCaption(const std::string& caption) override { FCaption = caption; }
    std::string Caption() const override { return FCaption; }
    void SetClientSize(int width, int height) override { SetBounds({0, 0, width, height}); }
    void SetIcon(const std::string& iconName) override { FIcon = iconName; }
    void CentreOnScreen() override {}
    void Show() override;
    void Close() override;
    TControl* ActiveControl() const override { return FFocused; }

    bool Shown() const { return FShown; }
    // Moves the keyboard focus, with the leave and enter events of the boxes it leaves and
    // reaches; a window that takes no input moves none.
    void MoveFocus(TControl* control);

    // Everything made for the window belongs to it, and goes with it.
    template <class Made> Made* Own(std::unique_ptr<Made> made) {
        Made* raw = made.get();
        FOwned.push_back(std::shared_ptr<Made>(std::move(made)));
        return raw;
    }
    std::vector<HeadlessRadioButton*> Radios;

private:
    std::vector<std::shared_ptr<void>> FOwned;
    std::string FCaption;
    std::string FIcon;
    bool FShown = false;
    TControl* FFocused = nullptr;
};

class HeadlessPanel final : public HeadlessControl<TPanel> {
public:
    using HeadlessControl::HeadlessControl;
};

class HeadlessLabel final : public HeadlessControl<TLabel> {
public:
    using HeadlessControl::HeadlessControl;
    void SetCaption(const std::string& caption) override { FCaption = caption; }
    std::string Caption() const override { return FCaption; }

private:
    std::string FCaption;
};

class HeadlessEdit final : public HeadlessControl<TEdit> {
public:
    using HeadlessControl::HeadlessControl;
    void SetText(const std::string& text) override { FText = text; }
    std::string Text() const override { return FText; }
    void SetReadOnly(bool readOnly) override { FReadOnly = readOnly; }
    bool ReadOnly() const { return FReadOnly; }

    // The operator: the focus comes into the box, and the text replaces what it held.
    void Type(const std::string& text);
    // The operator presses a key in the box (VK_RETURN for Enter).
    void PressKey(int key);

private:
    std::string FText;
    bool FReadOnly = false;
};

class HeadlessScrollBar final : public HeadlessControl<TScrollBar> {
public:
    HeadlessScrollBar(HeadlessForm* form, std::string name, int min, int max, int position)
        : HeadlessControl(form, std::move(name)), FMin(min), FMax(max), FPosition(position) {}

    int Position() const override { return FPosition; }
    int Min() const override { return FMin; }
    int Max() const override { return FMax; }

    // The operator: one scroll action towards `position`, which the handler may change; the bar
    // then goes where the handler left it.
    void Scroll(int code, int position);

protected:
    void PlacePosition(int position) override;

private:
    int FMin, FMax, FPosition;
};

class HeadlessComboBox final : public HeadlessControl<TComboBox> {
public:
    using HeadlessControl::HeadlessControl;
    void Clear() override;
    void AddItem(const std::string& text, const std::string& hint) override;
    int Count() const override { return static_cast<int>(FItems.size()); }
    std::string Item(int index) const override;
    int ItemIndex() const override { return FIndex; }
    void SetItemIndex(int index) override;
    void SetDropDownCount(int rows) override { FRows = rows; }

    // The operator drops the list down and chooses an entry.
    void Choose(int index);

private:
    std::vector<std::pair<std::string, std::string>> FItems;
    int FIndex = -1;
    int FRows = 8;
};

template <class Control> class HeadlessButtonControl : public HeadlessControl<Control> {
public:
    using HeadlessControl<Control>::HeadlessControl;
    void SetCaption(const std::string& caption) override { FCaption = caption; }
    std::string Caption() const override { return FCaption; }
    // The operator clicks it; a button of a window that takes no input does nothing.
    void Click();

protected:
    // What the click does once it reaches the button.
    virtual void Press();

private:
    std::string FCaption;
};

class HeadlessButton final : public HeadlessButtonControl<TButton> {
public:
    using HeadlessButtonControl::HeadlessButtonControl;
};

class HeadlessSpeedButton final : public HeadlessButtonControl<TSpeedButton> {
public:
    using HeadlessButtonControl::HeadlessButtonControl;
    void SetIcon(const std::string& iconName) override { FIcon = iconName; }
    const std::string& Icon() const { return FIcon; }

private:
    std::string FIcon;
};

template <class Control> class HeadlessCheckControl : public HeadlessButtonControl<Control> {
public:
    using HeadlessButtonControl<Control>::HeadlessButtonControl;
    bool Checked() const override { return FChecked; }

protected:
    void PlaceChecked(bool checked) override;
    bool FChecked = false;
};

class HeadlessCheckBox final : public HeadlessCheckControl<TCheckBox> {
public:
    using HeadlessCheckControl::HeadlessCheckControl;

protected:
    void Press() override; // toggles
};

class HeadlessRadioButton final : public HeadlessCheckControl<TRadioButton> {
public:
    HeadlessRadioButton(HeadlessForm* form, std::string name, TWinControl* parent)
        : HeadlessCheckControl(form, std::move(name)), FParent(parent) {}

protected:
    void Press() override; // checks
    void PlaceChecked(bool checked) override;

private:
    TWinControl* FParent; // the buttons of one parent exclude each other
};

class HeadlessTimer final : public TTimer {
public:
    // Runs on the widget set's loop while it is started.
    void SetInterval(int milliseconds) override { FInterval = milliseconds; }
    int Interval() const override { return FInterval; }
    void SetPrecise(bool) override {}
    void Start() override;
    void Stop() override;
    bool Enabled() const override { return FEnabled; }

private:
    void Schedule();

    int FInterval = 1000;
    bool FEnabled = false;
    // Each start begins a new run of ticks; a tick of an older run does nothing.
    std::shared_ptr<int> FRun = std::make_shared<int>(0);
};

class HeadlessMenuItem final : public TMenuItem {
public:
    explicit HeadlessMenuItem(std::string caption) : FCaption(std::move(caption)) {}
    std::string Caption() const override { return FCaption; }
    void Click() {
        if (OnClick)
            OnClick();
    }

private:
    std::string FCaption;
};

class HeadlessPopupMenu final : public TPopupMenu {
public:
    TMenuItem* AddItem(const std::string& name, const std::string& caption) override;
    std::vector<std::unique_ptr<HeadlessMenuItem>> Items;
};
