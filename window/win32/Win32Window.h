// What every window of the Win32 widget set shares: the object behind a window handle, the
// window classes of the set's own windows (the form, panels, the flat button, the note), texts
// between UTF-8 and the system's UTF-16, the window font, and how an event reaches a handler.
#pragma once

// The control classes come before windows.h: their VK_RETURN constant would otherwise meet the
// system's macro of the same name.
#include "window/controls/Controls.h"

#include <functional>
#include <string>
#include <windows.h>

// The object behind one of the set's windows, found from its handle.
class Win32Window {
public:
    virtual ~Win32Window() = default;
    HWND Hwnd() const { return FHwnd; }
    static Win32Window* Of(HWND window);

    // A notification of the system's control this object is, sent to its parent (WM_COMMAND,
    // WM_HSCROLL); handled: true when it took it.
    virtual LRESULT Notified(UINT /*message*/, WPARAM /*wParam*/, bool& handled) {
        handled = false;
        return 0;
    }
    // A message to the window itself, where the set subclassed or made it.
    virtual LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Makes the window and ties it to this object.
    void Make(DWORD exStyle, const wchar_t* windowClass, DWORD style, HWND parent);
    // The system's own handling of a message (DefWindowProc, or the subclassed control's).
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

    HWND FHwnd = nullptr;

private:
    friend const wchar_t* Win32OwnClass();
    static LRESULT CALLBACK ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR data);
    bool FSubclassed = false;
};

// The window class of the set's own windows (form, panels, flat buttons, the note).
const wchar_t* Win32OwnClass();

std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);
// A window's text, in UTF-8.
std::string WindowText(HWND window);

// The window font every control and the form get.
HFONT Win32Font();

// Runs a control's event from the system's message dispatch: a fresh chain of handlers, whose
// error is reported here and never unwinds through the system's frames.
void FireEvent(const std::function<void()>& handler);

// The name the form knows a control by, on its window as the property "Varnello.Name" (a global
// atom, so that a tool outside the program can read it too); empty when the window has none.
void NameWindow(HWND window, const std::string& name);
std::string WindowName(HWND window);

// Whether `window` is a form of this set (its keyboard goes through dialog navigation).
bool IsFormWindow(HWND window);
void MarkFormWindow(HWND window);
