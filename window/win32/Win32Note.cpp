// The note under a form.
#include "window/win32/Win32Note.h"

#include <algorithm>

namespace {
// Keeps a one-line pop-up placed against a form and paints its text in tooltip colours. SetNote
// stores the text and ends in Follow, which measures it, picks a place and shows or hides the
// window. Painting reads the stored text, not the window's caption. The margin counts in both the
// measuring and the painting, so the two have to stay in step.
constexpr int kMargin = 3;
} // namespace

Win32Note::Win32Note(HWND form) : FForm(form) {
    // Owned by the form (above it, never above other programs), no taskbar button, never active.
    Make(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, Win32OwnClass(), WS_POPUP | WS_BORDER, form);
}

Win32Note::~Win32Note() {
    // The system destroys an owned pop-up with its owner; WM_NCDESTROY has then cleared FHwnd
    // already.
    if (FHwnd)
        ::DestroyWindow(FHwnd);
}

void Win32Note::SetNote(const std::string& text) {
    FText = text;
    ::SetWindowTextW(FHwnd, Wide(text).c_str());
    ::InvalidateRect(FHwnd, nullptr, TRUE);
    Follow();
}

void Win32Note::Follow() {
    if (!FHwnd)
        return;
    // FText is kept while the form is hidden, so the next Follow after it shows brings the note
    // back.
    if (FText.empty() || !::IsWindowVisible(FForm)) {
        ::ShowWindow(FHwnd, SW_HIDE);
        return;
    }
    RECT frame{};
    ::GetWindowRect(FForm, &frame);
    const std::wstring text = Wide(FText);
    HDC dc = ::GetDC(FHwnd);
    // Measured in the font WM_PAINT draws with, or the width would not fit the text.
    HGDIOBJ old = ::SelectObject(dc, Win32Font());
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(FHwnd, dc);
    // At least the form's width. The last 2 is the border's pixel on either side: text 200 wide
    // needs 200 + 6 + 2 = 208.
    const int width = std::max<int>(extent.cx + 2 * kMargin + 2, frame.right - frame.left);
    const int height = extent.cy + 2 * kMargin + 2;
    POINT at{frame.left, frame.bottom};
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (::GetMonitorInfoW(::MonitorFromWindow(FForm, MONITOR_DEFAULTTONEAREST), &screen)) {
        const RECT room = screen.rcWork;
        if (at.y + height > room.bottom)
            at.y = frame.top - height;
        // The inner max keeps the bounds in order for a note wider than the work area: 2000 in 0
        // to 1920 would give an upper bound of -80, so 0 is used.
        at.x = std::clamp<LONG>(at.x, room.left, std::max<LONG>(room.left, room.right - width));
    }
    ::SetWindowPos(FHwnd, nullptr, at.x, at.y, width, height,
                   SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

LRESULT Win32Note::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        // The colours of a tooltip: it reads as a remark about the window, not part of it.
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(FHwnd, &paint);
        RECT box{};
        ::GetClientRect(FHwnd, &box);
        ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_INFOBK));
        HGDIOBJ old = ::SelectObject(dc, Win32Font());
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
        ::InflateRect(&box, -kMargin, -kMargin);
        const std::wstring text = Wide(FText);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                    DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
        ::SelectObject(dc, old);
        ::EndPaint(FHwnd, &paint);
        return 0;
    }
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        return HTTRANSPARENT; // clicks go through to what lies below
    default:
        break;
    }
    return Win32Window::Message(message, wParam, lParam);
}
