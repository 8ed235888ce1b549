// The headless controls: the events each runs, in the order a toolkit runs them.
#include "window/headless/HeadlessControls.h"

#include "window/headless/HeadlessWidgetSet.h"

#include <algorithm>
#include <chrono>
#include <type_traits>

template <class Control> bool HeadlessControl<Control>::Visible() const {
    return FVisible && FForm->Shown(); // the form's own too: shown until closed
}

template <class Control> void HeadlessControl<Control>::SetFocus() {
    FForm->MoveFocus(this);
}

template <class Control> bool HeadlessControl<Control>::Focused() const {
    return FForm->ActiveControl() == this;
}

// ---- The form

void HeadlessForm::Show() {
    const bool first = !FShown;
    FShown = true;
    if (first && OnShow)
        OnShow();
}

void HeadlessForm::Close() {
    // Also a window never shown, or closed already, runs its close sequence, as a toolkit's does.
    if (OnClose)
        OnClose();
    FShown = false;
}

void HeadlessForm::MoveFocus(TControl* control) {
    if (!Enabled() || control == FFocused)
        return;
    TControl* left = FFocused;
    FFocused = control;
    if (auto* edit = dynamic_cast<TEdit*>(left); edit && edit->OnExit)
        edit->OnExit();
    if (auto* edit = dynamic_cast<TEdit*>(control); edit && edit->OnEnter && FFocused == control)
        edit->OnEnter();
}

// ---- Edit boxes

void HeadlessEdit::Type(const std::string& text) {
    HeadlessWidgets().Input([this, text] {
        if (!Form()->Enabled())
            return;
        SetFocus();
        if (!FReadOnly)
            SetText(text);
    });
}

void HeadlessEdit::PressKey(int key) {
    HeadlessWidgets().Input([this, key] {
        if (!Form()->Enabled())
            return;
        SetFocus();
        if (OnKeyDown)
            OnKeyDown(key, 0);
        // Only Enter and the keys that type a character are key presses; a character goes into
        // the box after its handler.
        const bool types = key >= 32 && key < 127;
        if (key != VK_RETURN && !types)
            return;
        if (OnKeyPress)
            OnKeyPress(key);
        if (types && !FReadOnly)
            FText += static_cast<char>(key);
    });
}

// ---- Scroll bars

void HeadlessScrollBar::PlacePosition(int position) {
    // TScrollBar::SetPosition and Scroll clamp it.
    if (position == FPosition)
        return;
    FPosition = position;
    if (OnChange)
        OnChange();
}

void HeadlessScrollBar::Scroll(int code, int position) {
    HeadlessWidgets().Input([this, code, position]() mutable {
        if (!Form()->Enabled() || !Enabled())
            return;
        position = std::clamp(position, FMin, FMax);
        if (OnScroll)
            OnScroll(code, position);
        if (code != EndScroll)
            PlacePosition(std::clamp(position, FMin, FMax)); // where the handler left it
    });
}

// ---- Drop-down lists

void HeadlessComboBox::Clear() {
    FItems.clear();
    FIndex = -1;
}

void HeadlessComboBox::AddItem(const std::string& text, const std::string& hint) {
    FItems.emplace_back(text, hint);
    if (FItems.size() == 1 && FIndex < 0)
        FIndex = 0; // the first entry of an empty list is chosen, as the toolkits' lists do
}

std::string HeadlessComboBox::Item(int index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].first
                                         : std::string();
}

void HeadlessComboBox::SetItemIndex(int index) {
    FIndex = index >= -1 && index < Count() ? index : -1;
}

void HeadlessComboBox::Choose(int index) {
    HeadlessWidgets().Input([this, index] {
        if (!Form()->Enabled() || !Enabled())
            return;
        SetFocus(); // a click on the list takes the focus
        if (OnDropDown)
            OnDropDown(); // it may fill the list afresh
        if (index >= 0 && index < Count())
            FIndex = index;
        if (OnCloseUp)
            OnCloseUp();
    });
}

// ---- Buttons

template <class Control> void HeadlessButtonControl<Control>::Click() {
    HeadlessWidgets().Input([this] {
        if (!this->Form()->Enabled() || !this->Enabled())
            return;
        Press();
    });
}

template <class Control> void HeadlessButtonControl<Control>::Press() {
    // A click takes the focus, so the box left runs its leave handler first; a flat button
    // takes none.
    if constexpr (!std::is_base_of_v<TSpeedButton, Control>)
        this->SetFocus();
    if (this->OnClick)
        this->OnClick();
}

template <class Control> void HeadlessCheckControl<Control>::PlaceChecked(bool checked) {
    if (checked == FChecked)
        return;
    FChecked = checked;
    if (this->OnClick)
        this->OnClick();
}

void HeadlessCheckBox::Press() {
    SetFocus();
    SetChecked(!Checked());
}

void HeadlessRadioButton::PlaceChecked(bool checked) {
    if (checked)
        for (HeadlessRadioButton* other : Form()->Radios)
            if (other != this && other->FParent == FParent)
                other->HeadlessCheckControl::PlaceChecked(false);
    HeadlessCheckControl::PlaceChecked(checked);
}

void HeadlessRadioButton::Press() {
    SetFocus();
    SetChecked(true);
}

template class HeadlessControl<TForm>;
template class HeadlessControl<TPanel>;
template class HeadlessControl<TLabel>;
template class HeadlessControl<TEdit>;
template class HeadlessControl<TScrollBar>;
template class HeadlessControl<TComboBox>;
template class HeadlessButtonControl<TButton>;
template class HeadlessButtonControl<TSpeedButton>;
template class HeadlessButtonControl<TCheckBox>;
template class HeadlessButtonControl<TRadioButton>;
template class HeadlessCheckControl<TCheckBox>;
template class HeadlessCheckControl<TRadioButton>;

// ---- Timers and menus

void HeadlessTimer::Start() {
    FEnabled = true;
    FRun = std::make_shared<int>(0); // a restart begins the interval again
    Schedule();
}

void HeadlessTimer::Stop() {
    FEnabled = false;
    FRun = std::make_shared<int>(0);
}

void HeadlessTimer::Schedule() {
    HeadlessWidgets().Loop().After(std::chrono::milliseconds(FInterval),
                                   [this, run = std::weak_ptr<int>(FRun)] {
                                       if (run.expired())
                                           return;
                                       Schedule();
                                       if (OnTimer)
                                           OnTimer();
                                   });
}

TMenuItem* HeadlessPopupMenu::AddItem(const std::string& /*name*/, const std::string& caption) {
    Items.push_back(std::make_unique<HeadlessMenuItem>(caption));
    return Items.back().get();
}
