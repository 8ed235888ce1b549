// The Win32 widget set's message boxes: the program's box, the plain message box and the general
// error report, each the system's MessageBoxW over every window of the thread.
#include "varnello/ini/WindowsText.h"
#include "window/dialogs/MessageDialog_u.h"
#include "window/win32/dialogs/TaskModal.h"
#include "window/win32/dialogs/Win32Dialogs.h"

#include <algorithm>
#include <vector>

using varnello::windows_text::WideFromUtf8;

// The box's answers are the system's button codes under their own names.
static_assert(MsgResult::Ok == IDOK && MsgResult::Cancel == IDCANCEL &&
              MsgResult::Abort == IDABORT && MsgResult::Retry == IDRETRY &&
              MsgResult::Ignore == IDIGNORE && MsgResult::Yes == IDYES && MsgResult::No == IDNO);
static_assert(MsgResult::HelpMarker == IDHELP);

namespace {

int ShowOnce(HWND owner, const std::wstring& caption, const std::wstring& text, UINT flags) {
    // Without an owner the system makes the box task-modal itself; with one it disables only the
    // owner, and the caller's scope takes care of the rest.
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(),
                         owner == nullptr ? flags | MB_TASKMODAL : flags);
}

bool Shows(const std::vector<int>& buttons, int code) {
    return std::find(buttons.begin(), buttons.end(), code) != buttons.end();
}

// Runs the box until one of its own buttons ends it. Escape and the close box answer Cancel
// where there is Cancel and OK on a lone OK; elsewhere they must do nothing, but some systems
// (Wine) end any box with Cancel then, and the box comes back. Help sends WM_HELP to the owner
// and never ends it.
int ShowBox(HWND owner, const std::string& caption, const std::string& text, UINT flags,
            const std::vector<int>& buttons) {
    const TaskModalScope modal(owner);
    const std::wstring wideText = WideFromUtf8(text);
    const std::wstring wideCaption = WideFromUtf8(caption);
    for (;;) {
        const int result = ShowOnce(owner, wideCaption, wideText, flags);
        if (result == 0 || (result != IDHELP && Shows(buttons, result)))
            return result;
        if (result == IDCANCEL && Shows(buttons, IDOK))
            return IDOK;
    }
}

} // namespace

int Win32ShowMessageBox(HWND owner, const MessageBoxDescription& box) {
    return ShowBox(owner, box.caption, box.message, static_cast<UINT>(box.flags), box.buttons);
}

void Win32ShowPlainMessage(HWND owner, const std::string& caption, const std::string& text) {
    ShowBox(owner, caption, text, MB_OK, {IDOK});
}

void Win32ShowErrorReport(HWND owner, const std::string& caption, const std::string& text) {
    ShowBox(owner, caption, text, MB_OK | MB_ICONERROR, {IDOK});
}
