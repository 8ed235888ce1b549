// The Win32 widget set's modal boxes and file dialogs: the program's message box, the plain
// message box, the general error report, the write-refusal warning and the open and save dialogs.
// Each is modal over every window of the calling thread, `owner` (may be null) above them.
#pragma once

#include <memory>
#include <string>
#include <windows.h>

class TFileDialog;
struct MessageBoxDescription;

// The system's message box as described; returns the MsgResult code of the button pressed, 0 if
// the box could not be shown. Help asks the owner for help (WM_HELP) and leaves the box up.
int Win32ShowMessageBox(HWND owner, const MessageBoxDescription& box);

// The text, one OK button, `caption` as caption, no icon.
void Win32ShowPlainMessage(HWND owner, const std::string& caption, const std::string& text);

// The general error report: error icon, one OK button.
void Win32ShowErrorReport(HWND owner, const std::string& caption, const std::string& text);

// The write-refusal warning in the window font, until OK, Enter, Escape or the close box ends it.
// Returns IDOK for OK and Enter, IDCANCEL for Escape and the close box, 0 if it could not be
// shown.
int Win32ShowWriteRefusal(HWND owner);

// The open (`save` false) or save dialog of the system's common dialogs, modal over `owner`.
std::unique_ptr<TFileDialog> NewWin32FileDialog(HWND owner, const std::string& name, bool save);
