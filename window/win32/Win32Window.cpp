// The set's windows and their objects: one window class for the set's own windows, a subclass
// for the system's controls, both ending in Win32Window::Message.
#include "window/win32/Win32Window.h"

#include "varnello/system/WindowsText.h"
#include "window/controls/ErrorReport.h"
#include "window/win32/dialogs/WindowFont.h"

#include <commctrl.h>

namespace {

// Ties window handles to their C++ objects and brings messages to them. Windows of the set's own
// class enter through ClassProc, which finds the object in a window property; system controls
// enter through SubclassProc, which gets it as reference data. Both call the virtual Message,
// which falls back on Default. At WM_NCDESTROY both drop the object property and the name and
// clear FHwnd, so an object can outlive its window. The free functions convert texts, run handlers
// and keep the name and form marks.
constexpr wchar_t kObjectProperty[] = L"Varnello.Window";
constexpr wchar_t kFormProperty[] = L"Varnello.Form";
constexpr wchar_t kNameProperty[] = L"Varnello.Name";
constexpr wchar_t kOwnClass[] = L"VarnelloWindow";

void ForgetName(HWND window) {
    // The property is the only record of the atom, so the atom is released before the property
    // goes. Global atoms are counted: each one added needs its own delete.
    if (const auto atom =
            static_cast<ATOM>(reinterpret_cast<UINT_PTR>(::GetPropW(window, kNameProperty))))
        ::GlobalDeleteAtom(atom);
    ::RemovePropW(window, kNameProperty);
}

} // namespace

Win32Window* Win32Window::Of(HWND window) {
    // Null also for a window that carries no object, so callers can pass handles they did not
    // make.
    return window ? static_cast<Win32Window*>(::GetPropW(window, kObjectProperty)) : nullptr;
}

void Win32Window::Make(DWORD exStyle, const wchar_t* windowClass, DWORD style, HWND parent) {
    // Compares pointers, not text: callers must pass what Win32OwnClass() returned, since an equal
    // string elsewhere would count as a system class.
    const bool own = windowClass == Win32OwnClass();
    // An own window gets `this` along, and its messages reach the object while this call still
    // runs.
    HWND window = ::CreateWindowExW(exStyle, windowClass, L"", style, 0, 0, 0, 0, parent, nullptr,
                                    ::GetModuleHandleW(nullptr), own ? this : nullptr);
    // A system control is tied on only after it was created, so Message does not see its creation
    // messages.
    if (!own && window) {
        FHwnd = window;
        ::SetPropW(window, kObjectProperty, this);
        FSubclassed = ::SetWindowSubclass(window, &SubclassProc, 1,
                                          reinterpret_cast<DWORD_PTR>(this)) != FALSE;
    }
    if (window)
        ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(Win32Font()), FALSE);
}

LRESULT Win32Window::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    // DefSubclassProc leads on to the control's original procedure; DefWindowProc would skip it,
    // and an edit would no longer take typing.
    return FSubclassed ? ::DefSubclassProc(FHwnd, message, wParam, lParam)
                       : ::DefWindowProcW(FHwnd, message, wParam, lParam);
}

LRESULT Win32Window::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    // A system control tells its parent: the control's object handles it.
    if ((message == WM_COMMAND || message == WM_HSCROLL) && lParam != 0) {
        // A non-zero lParam is the control's handle; menu commands and a window's own scroll bar
        // send zero. A control that leaves `handled` false gets the default handling.
        if (Win32Window* child = Of(reinterpret_cast<HWND>(lParam))) {
            bool handled = false;
            const LRESULT result = child->Notified(message, wParam, handled);
            if (handled)
                return result;
        }
    }
    return Default(message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->FHwnd = window;
        ::SetPropW(window, kObjectProperty, self);
    }
    Win32Window* self = Of(window);
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no object is tied
    // on yet.
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::RemovePropW(window, kObjectProperty);
        ::RemovePropW(window, kFormProperty);
        ForgetName(window);
        self->FHwnd = nullptr;
        // Takes `window`, because Default would use FHwnd, which is null by now. Message is not
        // told of WM_NCDESTROY.
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Message(message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR /*id*/, DWORD_PTR data) {
    auto* self = reinterpret_cast<Win32Window*>(data);
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(window, &SubclassProc, 1);
        ::RemovePropW(window, kObjectProperty);
        ForgetName(window);
        self->FSubclassed = false;
        self->FHwnd = nullptr;
        // The control's own procedure still has to see this message to free its data, even with
        // the subclass removed.
        return ::DefSubclassProc(window, message, wParam, lParam);
    }
    return self->Message(message, wParam, lParam);
}

const wchar_t* Win32OwnClass() {
    // The class is registered once, at the first call; later calls return the same pointer, which
    // Make relies on.
    static const wchar_t* name = [] {
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.style = CS_DBLCLKS;
        type.lpfnWndProc = &Win32Window::ClassProc;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // The system wants a colour index plus one here, so that index 0 is not taken for no
        // brush.
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        type.lpszClassName = kOwnClass;
        ::RegisterClassExW(&type);
        return kOwnClass;
    }();
    return name;
}

std::wstring Wide(const std::string& text) {
    return varnello::windows_text::WideFromUtf8(text);
}

std::string Utf8(const std::wstring& text) {
    return varnello::windows_text::Utf8FromWide(text);
}

std::string WindowText(HWND window) {
    // One more for the closing NUL. The reported length may be too large, so the text is then cut
    // to the count really copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
}

HFONT Win32Font() {
    return Win32WindowFont();
}

void FireEvent(const std::function<void()>& handler) {
    if (!handler)
        return;
    // Has to stand before the handler runs, and lasts until the function returns.
    HandlerErrorBoundary boundary;
    RunHandler(handler);
}

void NameWindow(HWND window, const std::string& name) {
    // Renaming first releases the old atom. An empty name, or an atom that cannot be made, leaves
    // the window without a name.
    ForgetName(window);
    if (const ATOM atom = name.empty() ? 0 : ::GlobalAddAtomW(Wide(name).c_str()))
        ::SetPropW(window, kNameProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
}

std::string WindowName(HWND window) {
    const auto atom =
        static_cast<ATOM>(reinterpret_cast<UINT_PTR>(::GetPropW(window, kNameProperty)));
    // A string atom holds at most 255 characters, so 256 leaves room for the NUL.
    wchar_t name[256] = {};
    return atom && ::GlobalGetAtomNameW(atom, name, 256) ? Utf8(name) : std::string();
}

bool IsFormWindow(HWND window) {
    return ::GetPropW(window, kFormProperty) != nullptr;
}

// The value is only a mark: IsFormWindow asks whether the property is there.
void MarkFormWindow(HWND window) {
    ::SetPropW(window, kFormProperty, reinterpret_cast<HANDLE>(1));
}
