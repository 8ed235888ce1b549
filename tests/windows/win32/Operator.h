// The operator at the Win32 window, for tests: clicks, keys and list choices delivered to the
// controls' windows as the system delivers them (mouse and key messages posted to the window,
// the drop-down list opened and closed through its own messages), and the loop run until what
// they cause has happened.
#pragma once

#include "window/win32/Win32WidgetSet.h"

#include <chrono>
#include <functional>
#include <string>

namespace win32_operator {

// Runs the set's loop until `condition` holds or `limit` has passed; whether it held.
inline bool RunUntil(const std::function<bool()>& condition,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return Win32Widgets().Loop().RunUntil(condition, varnello::EventHost::Clock::now() + limit);
}

inline void RunFor(std::chrono::milliseconds time) {
    Win32Widgets().Loop().RunUntil([] { return false; }, varnello::EventHost::Clock::now() + time);
}

// A left click in the middle of the window: button down and up, as the mouse sends them.
inline void PostClick(HWND window) {
    RECT box{};
    ::GetClientRect(window, &box);
    const LPARAM at = MAKELPARAM(box.right / 2, box.bottom / 2);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(window, WM_LBUTTONUP, 0, at);
}

inline void Click(const TControl& control) {
    PostClick(Handle(control));
}

// A left click in the middle of the window through the system's input queue, as the mouse
// makes it (the window must be the one under that point).
inline void InputClick(HWND window) {
    RECT box{};
    ::GetWindowRect(window, &box);
    ::SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, clicks, sizeof(INPUT));
}

// A key pressed and released in the focused window, as the keyboard sends it; the loop's
// TranslateMessage makes the character of a character key.
inline void PostKey(HWND window, UINT key) {
    const UINT scan = ::MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    ::PostMessageW(window, WM_KEYDOWN, key, 1 | (scan << 16));
    ::PostMessageW(window, WM_KEYUP, key, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

// The operator types `text` (ASCII digits and letters) into a box, replacing what it held.
inline void Type(TEdit& edit, const std::string& text) {
    edit.SetFocus();
    ::SendMessageW(Handle(edit), EM_SETSEL, 0, -1);
    for (char c : text)
        PostKey(Handle(edit), static_cast<UINT>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
}

// The operator drops the list down, picks entry `index` and lets the list close.
inline void Choose(TComboBox& list, int index) {
    HWND window = Handle(list);
    ::SendMessageW(window, CB_SHOWDROPDOWN, TRUE, 0);
    ::SendMessageW(window, CB_SETCURSEL, index, 0);
    ::SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
}

} // namespace win32_operator
