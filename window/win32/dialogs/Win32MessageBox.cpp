// The Win32 widget set's message boxes: the program's box, the plain message box and the general
// error report, each the system's MessageBoxW over every window of the thread.
#include "varnello/system/WindowsText.h"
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

// Wine sizes a message box to its text and buttons alone, so a longer caption is cut off, where
// Windows widens the box for it. So the box is widened here before it first shows, its contents
// moved to the middle; a box wide enough is left alone.
void FitCaption(HWND box) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return;
    wchar_t caption[512] = {};
    const int length = ::GetWindowTextW(box, caption, static_cast<int>(std::size(caption)));
    SIZE text{};
    if (HDC dc = ::GetDC(box)) {
        const HFONT font = ::CreateFontIndirectW(&metrics.lfCaptionFont);
        const HGDIOBJ old = ::SelectObject(dc, font);
        ::GetTextExtentPoint32W(dc, caption, length, &text);
        ::SelectObject(dc, old);
        ::DeleteObject(font);
        ::ReleaseDC(box, dc);
    }
    // The caption's text, its close button, the frame and a margin on each side.
    const int needed = text.cx + metrics.iCaptionWidth + 2 * ::GetSystemMetrics(SM_CXFIXEDFRAME) +
                       2 * metrics.iCaptionHeight;
    RECT frame{};
    ::GetWindowRect(box, &frame);
    const int width = frame.right - frame.left;
    const int widened = std::min(needed, ::GetSystemMetrics(SM_CXSCREEN));
    if (widened <= width)
        return;
    const int shift = (widened - width) / 2;
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        ::GetWindowRect(child, &place);
        ::MapWindowPoints(HWND_DESKTOP, box, reinterpret_cast<POINT*>(&place), 2);
        ::SetWindowPos(child, nullptr, place.left + shift, place.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::SetWindowPos(box, nullptr, frame.left - shift, frame.top, widened, frame.bottom - frame.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// Widens the calling thread's next box for its caption once the system has laid the box out
// (WM_INITDIALOG), while it lives: the box's window procedure is wrapped from its creation on.
class CaptionFitting {
public:
    CaptionFitting() {
        tCurrent = this;
        FHook = ::SetWindowsHookExW(WH_CBT, OnEvent, nullptr, ::GetCurrentThreadId());
    }
    ~CaptionFitting() {
        if (FHook != nullptr)
            ::UnhookWindowsHookEx(FHook);
        tCurrent = nullptr;
    }
    CaptionFitting(const CaptionFitting&) = delete;
    CaptionFitting& operator=(const CaptionFitting&) = delete;

private:
    static LRESULT CALLBACK OnEvent(int code, WPARAM wParam, LPARAM lParam) {
        const HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t windowClass[16] = {};
        if (code == HCBT_CREATEWND && tCurrent != nullptr && tCurrent->FBox == nullptr &&
            ::GetClassNameW(window, windowClass, 16) > 0 &&
            std::wstring_view(windowClass) == L"#32770") {
            tCurrent->FBox = window;
            tCurrent->FBoxProc = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BoxProc)));
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
        const WNDPROC original = tCurrent->FBoxProc;
        const LRESULT result = ::CallWindowProcW(original, box, message, wParam, lParam);
        if (message == WM_INITDIALOG) {
            FitCaption(box);
            // Done: the box goes on with its own procedure alone.
            ::SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        }
        return result;
    }

    static thread_local CaptionFitting* tCurrent;
    HHOOK FHook = nullptr;
    HWND FBox = nullptr;
    WNDPROC FBoxProc = nullptr;
};

thread_local CaptionFitting* CaptionFitting::tCurrent = nullptr;

int ShowOnce(HWND owner, const std::wstring& caption, const std::wstring& text, UINT flags) {
    const CaptionFitting fitting;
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
