// The widget set: what a toolkit gives the form. It makes the controls, runs the window's event
// loop while an exchange waits, and shows the program's modal boxes. The form is written once
// against it; each program links one set (window/qt on Linux, window/win32 on Windows,
// window/headless for tests), chosen at build time: the control library declares `Widgets()`,
// and the set the program links defines it.
#pragma once

#include "window/controls/Controls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnello {
class EventHost;
}
class PositionHistory;
class TFileDialog;
class TPlotWindow;
struct MessageBoxDescription;

class WidgetSet {
public:
    virtual ~WidgetSet() = default;

    // ---- Controls. Each belongs to its parent (the form to its creator) and lives as long.
    virtual std::unique_ptr<TForm> CreateForm(const std::string& name) = 0;
    virtual TPanel* CreatePanel(TWinControl& parent, const std::string& name,
                                TPanel::Bevel bevel) = 0;
    virtual TLabel* CreateLabel(TWinControl& parent, const std::string& name) = 0;
    virtual TEdit* CreateEdit(TWinControl& parent, const std::string& name) = 0;
    virtual TScrollBar* CreateScrollBar(TWinControl& parent, const std::string& name, int min,
                                        int max, int position) = 0;
    virtual TComboBox* CreateComboBox(TWinControl& parent, const std::string& name) = 0;
    virtual TButton* CreateButton(TWinControl& parent, const std::string& name) = 0;
    virtual TSpeedButton* CreateSpeedButton(TWinControl& parent, const std::string& name) = 0;
    virtual TCheckBox* CreateCheckBox(TWinControl& parent, const std::string& name) = 0;
    virtual TRadioButton* CreateRadioButton(TWinControl& parent, const std::string& name) = 0;
    virtual TTimer* CreateTimer(TForm& owner, const std::string& name) = 0;
    virtual TPopupMenu* CreatePopupMenu(TForm& owner, const std::string& name) = 0;
    // The open or save dialog, modal over `owner`.
    virtual TFileDialog* CreateFileDialog(TForm& owner, const std::string& name, bool save) = 0;
    // The position plot: a window of its own beside `owner`, drawing `history`.
    virtual TPlotWindow* CreatePlotWindow(TForm& owner, const PositionHistory& history) = 0;

    // ---- The event loop of the window's thread.
    // Where the serial component waits: clicks, timers and repaints go on meanwhile.
    virtual varnello::EventHost& Host() = 0;
    // Handles the events that are waiting, then returns.
    virtual void ProcessMessages() = 0;
    // Waits `milliseconds` while timers run and repaints happen, holding user input back until
    // it ends.
    virtual void Pause(int milliseconds) = 0;
    // Runs `call` once from the event loop after `milliseconds`, unless `alive` has expired by
    // then (its owner is gone).
    virtual void CallLater(int milliseconds, std::weak_ptr<void> alive,
                           std::function<void()> call) = 0;

    // ---- A note for the form: one line just below the form's bottom edge, outside the window
    // (above its top when the screen has no room below), so that it covers none of its controls.
    // It stays, moving with the window, until it is replaced, or taken down by an empty text;
    // while the form is hidden the note is too, and it comes back when the form shows. It takes
    // no focus and no input.
    virtual void ShowNote(TForm& form, const std::string& text) = 0;

    // ---- Modal boxes over every window of the program.
    // Returns the MsgResult code of the button pressed (0 if none).
    virtual int ShowMessageBox(const MessageBoxDescription& box) = 0;
    // The toolkit's plain message box: the text, one OK button, `caption` as caption.
    virtual void ShowPlainMessage(const std::string& caption, const std::string& text) = 0;
    // The write-refusal warning; returns how it was closed, which callers do not look at.
    virtual int ShowWriteRefusal() = 0;
    // The general error report: error icon, one OK button.
    virtual void ShowErrorReport(const std::string& caption, const std::string& text) = 0;
};

// The widget set this program is built with.
WidgetSet& Widgets();
