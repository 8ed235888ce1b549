// The Win32 widget set.
#include "window/win32/Win32WidgetSet.h"

#include "window/controls/FileDialog.h"
#include "window/dialogs/MessageDialog_u.h"
#include "window/plot/PlotWindow.h"
#include "window/win32/Win32Note.h"
#include "window/win32/dialogs/Win32Dialogs.h"
#include "window/win32/plot/Win32PlotWindow.h"

#include <utility>

namespace {

// Makes the Win32 controls, notes and boxes behind the WidgetSet interface. A control's parent is
// the form itself or a panel that knows its form; FormOf resolves either, and Make creates the
// control and hands it to that form. The raw pointers returned therefore belong to the form, not
// to the caller. Timers, menus, file dialogs, plot windows and notes go to the form as companions
// instead. Waiting and delayed calls all go to the one event loop. Parents and owners must come
// from this set: the reference casts throw std::bad_cast on others.
Win32Form& FormOf(TWinControl& parent) {
    if (auto* form = dynamic_cast<Win32Form*>(&parent))
        return *form;
    return *dynamic_cast<Win32Panel&>(parent).Form();
}

Win32Form& FormOf(TForm& form) {
    return dynamic_cast<Win32Form&>(form);
}

// For a control on a panel this is the panel's window, not the form's. The cast goes across from
// the control interface to the window base of the same object.
HWND ParentWindow(TWinControl& parent) {
    return dynamic_cast<Win32Window&>(parent).Hwnd();
}

// A control of the form `parent` belongs to, owned by that form.
template <class Made, class... More>
Made* Make(TWinControl& parent, const std::string& name, More&&... more) {
    // Form and parent window can differ: the form owns the object even when a panel's window is
    // the parent.
    Win32Form& form = FormOf(parent);
    return form.OwnControl(
        std::make_unique<Made>(&form, ParentWindow(parent), name, std::forward<More>(more)...));
}

} // namespace

Win32WidgetSet& Win32Widgets() {
    // Constructed at the first call; later calls return the same object.
    static Win32WidgetSet set;
    return set;
}

WidgetSet& Widgets() {
    return Win32Widgets();
}

HWND Handle(const TControl& control) {
    // A pointer cast, so a control that is no window of this set gives null here instead of an
    // exception.
    const auto* window = dynamic_cast<const Win32Window*>(&control);
    return window ? window->Hwnd() : nullptr;
}

std::unique_ptr<TForm> Win32WidgetSet::CreateForm(const std::string& name) {
    return std::make_unique<Win32Form>(name);
}

TPanel* Win32WidgetSet::CreatePanel(TWinControl& parent, const std::string& name,
                                    TPanel::Bevel bevel) {
    return Make<Win32Panel>(parent, name, bevel);
}

TLabel* Win32WidgetSet::CreateLabel(TWinControl& parent, const std::string& name) {
    return Make<Win32Label>(parent, name);
}

TEdit* Win32WidgetSet::CreateEdit(TWinControl& parent, const std::string& name) {
    return Make<Win32Edit>(parent, name);
}

TScrollBar* Win32WidgetSet::CreateScrollBar(TWinControl& parent, const std::string& name, int min,
                                            int max, int position) {
    return Make<Win32ScrollBar>(parent, name, min, max, position);
}

TComboBox* Win32WidgetSet::CreateComboBox(TWinControl& parent, const std::string& name) {
    return Make<Win32ComboBox>(parent, name);
}

TButton* Win32WidgetSet::CreateButton(TWinControl& parent, const std::string& name) {
    return Make<Win32Button>(parent, name);
}

TSpeedButton* Win32WidgetSet::CreateSpeedButton(TWinControl& parent, const std::string& name) {
    return Make<Win32SpeedButton>(parent, name);
}

TCheckBox* Win32WidgetSet::CreateCheckBox(TWinControl& parent, const std::string& name) {
    return Make<Win32CheckBox>(parent, name);
}

TRadioButton* Win32WidgetSet::CreateRadioButton(TWinControl& parent, const std::string& name) {
    Win32RadioButton* button = Make<Win32RadioButton>(parent, name);
    // Besides owning the button, the form lists its radio buttons in the order they were made.
    FormOf(parent).Radios.push_back(button);
    return button;
}

TTimer* Win32WidgetSet::CreateTimer(TForm& owner, const std::string& /*name*/) {
    // The timer is given the shared loop to run on; the name is not used.
    return FormOf(owner).OwnCompanion(std::make_unique<Win32Timer>(Loop()));
}

TPopupMenu* Win32WidgetSet::CreatePopupMenu(TForm& owner, const std::string& /*name*/) {
    return FormOf(owner).OwnCompanion(std::make_unique<Win32PopupMenu>());
}

TFileDialog* Win32WidgetSet::CreateFileDialog(TForm& owner, const std::string& name, bool save) {
    Win32Form& form = FormOf(owner);
    // The handle is read here, once, so the form's window has to exist before its dialog is made.
    return form.OwnCompanion(NewWin32FileDialog(form.Hwnd(), name, save));
}

TPlotWindow* Win32WidgetSet::CreatePlotWindow(TForm& owner, const PositionHistory& history) {
    Win32Form& form = FormOf(owner);
    return form.OwnCompanion(std::make_unique<Win32PlotWindow>(history, form.Hwnd()));
}

void Win32WidgetSet::ProcessMessages() {
    // Event handlers run inside this call, so the caller's state may have changed when it returns.
    Loop().ProcessPending();
}

void Win32WidgetSet::Pause(int milliseconds) {
    Loop().Pause(std::chrono::milliseconds(milliseconds));
}

void Win32WidgetSet::CallLater(int milliseconds, std::weak_ptr<void> alive,
                               std::function<void()> call) {
    Loop().After(std::chrono::milliseconds(milliseconds),
                 [alive = std::move(alive), call = std::move(call)] {
                     // Asked when the delay ends, not when the call is scheduled: if the owner
                     // goes after 200 ms of a 500 ms delay, the timer still fires but does
                     // nothing. The weak pointer does not keep the owner alive meanwhile.
                     if (!alive.expired())
                         call();
                 });
}

void Win32WidgetSet::ShowNote(TForm& owner, const std::string& text) {
    Win32Form& form = FormOf(owner);
    // The note is made at the first non-empty text. From then on the form keeps it, and an empty
    // text only hides it.
    if (!form.Note) {
        if (text.empty())
            return;
        form.Note = form.OwnCompanion(std::make_unique<Win32Note>(form.Hwnd()));
        // The hook holds a plain pointer, which is good for as long as the form keeps the note.
        // Assigning it replaces a hook set earlier.
        form.OnPlaced = [note = form.Note] { note->Follow(); };
    }
    form.Note->SetNote(text);
}

std::string Win32WidgetSet::Note(TForm& owner) const {
    const Win32Form& form = FormOf(owner);
    // The text last set, also while the note is hidden along with its form.
    return form.Note ? form.Note->Text() : std::string();
}

HWND Win32WidgetSet::NoteWindow(TForm& owner) const {
    const Win32Form& form = FormOf(owner);
    return form.Note ? form.Note->Hwnd() : nullptr;
}

HWND Win32WidgetSet::BoxOwner() const {
    // GetActiveWindow knows only the calling thread's windows, so it gives null while another
    // program is in front. An active window without the form mark is passed over too, and the box
    // then has no owner.
    HWND active = ::GetActiveWindow();
    return active && IsFormWindow(active) ? active : nullptr;
}

int Win32WidgetSet::ShowMessageBox(const MessageBoxDescription& box) {
    return Win32ShowMessageBox(BoxOwner(), box);
}

void Win32WidgetSet::ShowPlainMessage(const std::string& caption, const std::string& text) {
    Win32ShowPlainMessage(BoxOwner(), caption, text);
}

int Win32WidgetSet::ShowWriteRefusal() {
    return Win32ShowWriteRefusal(BoxOwner());
}

void Win32WidgetSet::ShowErrorReport(const std::string& caption, const std::string& text) {
    Win32ShowErrorReport(BoxOwner(), caption, text);
}
