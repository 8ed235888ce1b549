// The Win32 widget set's write-refusal warning: a dialog of the system's dialog manager (which
// gives it Enter, Escape, the close box and the modal loop), its controls placed in pixels from
// the description rather than in dialog units, so it measures the same on every display.
// The control classes come before windows.h (through WindowsText.h): their VK_RETURN constant
// would otherwise meet the system's macro of the same name.
// clang-format off
#include "window/dialogs/keikoku_u.h"
// clang-format on

#include "varnello/system/WindowsText.h"
#include "window/win32/dialogs/TaskModal.h"
#include "window/win32/dialogs/Win32Dialogs.h"
#include "window/win32/dialogs/WindowFont.h"

#include <cstring>

using varnello::windows_text::WideFromUtf8;

namespace {

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
constexpr int kFirstLineId = 1000;

// A dialog template without controls, menu, class or title: everything else is made in
// WM_INITDIALOG. The template is a run of WORDs on a DWORD boundary.
struct alignas(DWORD) EmptyDialogTemplate {
    WORD words[12] = {};
    EmptyDialogTemplate() {
        const DWORD style = kStyle, exStyle = kExStyle;
        std::memcpy(&words[0], &style, sizeof style);
        std::memcpy(&words[2], &exStyle, sizeof exStyle);
        // cdit, x, y, cx, cy, then menu, class and title: all zero
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words); }
};

SIZE TextSize(HWND control, const std::wstring& text) {
    SIZE size{};
    if (HDC dc = ::GetDC(control)) {
        const HGDIOBJ old = ::SelectObject(dc, Win32WindowFont());
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        ::SelectObject(dc, old);
        ::ReleaseDC(control, dc);
    }
    return size;
}

HWND MakeChild(HWND dialog, const wchar_t* windowClass, const std::string& text, DWORD style,
               int id, const TRect& place) {
    const std::wstring wide = WideFromUtf8(text);
    HWND child = ::CreateWindowExW(0, windowClass, wide.c_str(), WS_CHILD | WS_VISIBLE | style,
                                   place.left, place.top, place.width, place.height, dialog,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
    if (child != nullptr)
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(Win32WindowFont()), FALSE);
    return child;
}

void AddControls(HWND dialog, const WriteRefusalDialog& description) {
    for (std::size_t i = 0; i < description.lines.size(); ++i) {
        const WriteRefusalDialog::Line& line = description.lines[i];
        // Sized to its text, as the form's labels size themselves; no word wrap and no "&".
        HWND label = MakeChild(dialog, L"STATIC", line.text, SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                               kFirstLineId + static_cast<int>(i), {line.x, line.y, 1, 1});
        const SIZE size = TextSize(label, WideFromUtf8(line.text));
        ::SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    }
    HWND button = MakeChild(dialog, L"BUTTON", description.buttonCaption,
                            BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, description.button);
    ::SetFocus(button);
}

// The client area the description gives, centred on the work area of the dialog's monitor.
void PlaceDialog(HWND dialog, const WriteRefusalDialog& description) {
    RECT frame{0, 0, description.width, description.height};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    ::SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    // The system's frame may differ from what AdjustWindowRectEx says (themes, Wine): measure.
    RECT client{};
    ::GetClientRect(dialog, &client);
    width += description.width - client.right;
    height += description.height - client.bottom;

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    ::SetWindowPos(dialog, nullptr, (area.left + area.right - width) / 2,
                   (area.top + area.bottom - height) / 2, width, height, SWP_NOZORDER);
}

bool IsBlackLine(HWND dialog, HWND control) {
    const auto* description =
        reinterpret_cast<const WriteRefusalDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    const int index = ::GetDlgCtrlID(control) - kFirstLineId;
    return description != nullptr && index >= 0 &&
           index < static_cast<int>(description->lines.size()) && description->lines[index].black;
}

INT_PTR CALLBACK WriteRefusalProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto& description = *reinterpret_cast<const WriteRefusalDialog*>(lParam);
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ::SetWindowTextW(dialog, WideFromUtf8(description.caption).c_str());
        AddControls(dialog, description);
        PlaceDialog(dialog, description);
        return FALSE; // the focus is on the OK button already
    }
    case WM_CTLCOLORSTATIC:
        if (IsBlackLine(dialog, reinterpret_cast<HWND>(lParam))) {
            // The headline stays black whatever the desktop's text colour is.
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, RGB(0, 0, 0));
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        return FALSE;
    case WM_COMMAND:
        // OK and Enter come as IDOK, Escape as IDCANCEL.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

int Win32ShowWriteRefusal(HWND owner) {
    const WriteRefusalDialog description = DescribeWriteRefusal();
    const EmptyDialogTemplate dialogTemplate;
    const TaskModalScope modal(owner);
    const INT_PTR result =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialogTemplate.Get(), owner,
                                  WriteRefusalProc, reinterpret_cast<LPARAM>(&description));
    return result == -1 ? 0 : static_cast<int>(result);
}
