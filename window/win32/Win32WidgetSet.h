// The Win32 widget set: the window Windows users have, on the system's own controls. Its controls
// are native windows (Win32Controls.h); it waits in its own message pump (Win32EventHost) and
// shows the system's boxes and common dialogs. A program that links it gets it from Widgets().
// Tests reach the window behind a control through Handle().
#pragma once

#include "window/controls/WidgetSet.h"
#include "window/win32/Win32Controls.h"
#include "window/win32/Win32EventHost.h"

class Win32WidgetSet final : public WidgetSet {
public:
    std::unique_ptr<TForm> CreateForm(const std::string& name) override;
    TPanel* CreatePanel(TWinControl& parent, const std::string& name, TPanel::Bevel bevel) override;
    TLabel* CreateLabel(TWinControl& parent, const std::string& name) override;
    TEdit* CreateEdit(TWinControl& parent, const std::string& name) override;
    TScrollBar* CreateScrollBar(TWinControl& parent, const std::string& name, int min, int max,
                                int position) override;
    TComboBox* CreateComboBox(TWinControl& parent, const std::string& name) override;
    TButton* CreateButton(TWinControl& parent, const std::string& name) override;
    TSpeedButton* CreateSpeedButton(TWinControl& parent, const std::string& name) override;
    TCheckBox* CreateCheckBox(TWinControl& parent, const std::string& name) override;
    TRadioButton* CreateRadioButton(TWinControl& parent, const std::string& name) override;
    TTimer* CreateTimer(TForm& owner, const std::string& name) override;
    TPopupMenu* CreatePopupMenu(TForm& owner, const std::string& name) override;
    TFileDialog* CreateFileDialog(TForm& owner, const std::string& name, bool save) override;
    TPlotWindow* CreatePlotWindow(TForm& owner, const PositionHistory& history) override;

    varnello::EventHost& Host() override { return Loop(); }
    void ProcessMessages() override;
    void Pause(int milliseconds) override;
    void CallLater(int milliseconds, std::weak_ptr<void> alive,
                   std::function<void()> call) override;

    void ShowNote(TForm& form, const std::string& text) override;

    int ShowMessageBox(const MessageBoxDescription& box) override;
    void ShowPlainMessage(const std::string& caption, const std::string& text) override;
    int ShowWriteRefusal() override;
    void ShowErrorReport(const std::string& caption, const std::string& text) override;

    // The loop this set runs on.
    Win32EventHost& Loop() { return Win32Host(); }
    // The note a form shows now, empty when none.
    std::string Note(TForm& form) const;
    // The window of the note, null before the form has had one.
    HWND NoteWindow(TForm& form) const;

private:
    // The window the modal boxes belong to: the active form of this set, if any.
    HWND BoxOwner() const;
};

Win32WidgetSet& Win32Widgets();

// The window behind a control of this set (the form's own window for the form).
HWND Handle(const TControl& control);
