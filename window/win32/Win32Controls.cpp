// The Win32 widget set's controls.
#include "window/win32/Win32Controls.h"

#include "window/win32/Win32EventHost.h"

#include <algorithm>
#include <commctrl.h>
#include <utility>
#include <windowsx.h>

#ifndef CREATE_WAITABLE_TIMER_MANUAL_RESET
// Defined here for SDK headers that lack the two flags; Win32Timer::Start passes them to
// CreateWaitableTimerExW.
#define CREATE_WAITABLE_TIMER_MANUAL_RESET 0x00000001
#endif
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// WS_CLIPSIBLINGS keeps a control from painting over a sibling that overlaps it.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
// The drop-down list's close-up, reported once the list has chosen (see Win32ComboBox).
constexpr UINT kCloseUp = WM_APP + 10;
// Win32SpeedButton loads its icon at this size and draws and centres it by the same number, so the
// icon is not scaled.
constexpr int kIconSize = 24;

// GetKeyState returns a negative value while the key is down. It gives the state as of the last
// message taken from the queue, so it fits the key message being handled even if the key has been
// released since.
TShiftState ShiftState() {
    TShiftState shift = 0;
    if (::GetKeyState(VK_SHIFT) < 0)
        shift |= ssShift;
    if (::GetKeyState(VK_MENU) < 0)
        shift |= ssAlt;
    if (::GetKeyState(VK_CONTROL) < 0)
        shift |= ssCtrl;
    return shift;
}

// The size a text takes in the window font.
SIZE TextSize(HWND window, const std::wstring& text) {
    // A fresh device context has the system's font selected, so the window font goes in before
    // measuring, and the old one goes back before the release.
    HDC dc = ::GetDC(window);
    HGDIOBJ old = ::SelectObject(dc, Win32Font());
    RECT box{0, 0, 0, 0};
    // An empty text is measured as a space, so that it still has the height of a line; the width
    // returned for it is 0.
    const std::wstring shown = text.empty() ? L" " : text;
    ::DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &box,
                DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return {text.empty() ? 0 : box.right - box.left, box.bottom - box.top};
}

// The icon is loaded without LR_SHARED, so the caller owns it and must call DestroyIcon. The
// result is null when the program has no such icon resource.
HICON LoadProjectIcon(const std::string& name, int size) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), Wide(name).c_str(),
                                           IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

} // namespace

// The window's screen rectangle is moved into the client coordinates of its parent, the ones child
// windows are placed in. The count of 2 maps both corners in one call.
TRect ChildBounds(HWND window) {
    RECT place{};
    ::GetWindowRect(window, &place);
    ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return {place.left, place.top, place.right - place.left, place.bottom - place.top};
}

// The form keeps one tooltip window for its controls, so the hint is registered there under this
// control's handle.
template <class Control> void Win32Control<Control>::SetHint(const std::string& hint) {
    FHint = hint;
    FForm->SetToolHint(FHwnd, hint);
}

// Handlers ask this before they fire an event, and again after one when more work follows, because
// an event's handler may have started to take the form down. ~Win32Form sets its flag before it
// destroys a window.
template <class Control> bool Win32Control<Control>::Live() const {
    return FHwnd && !FForm->Destroying();
}

// ---- The form

Win32Form::Win32Form(const std::string& name) : Win32Control(this, name) {
    // A fixed-size window: a caption with the system menu and the close box, no sizing border,
    // no minimise or maximise box.
    MakeControl(WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT, Win32OwnClass(),
                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, nullptr);
    MarkFormWindow(FHwnd);
}

Win32Form::~Win32Form() {
    // Set first: destroying the windows below sends them messages, and with this flag Live() is
    // false, so no event reaches a handler during the teardown.
    FDestroying = true;
    FCompanions.clear(); // the plot and the dialogs are owned windows: they go first
    if (FTooltip)
        ::DestroyWindow(FTooltip);
    // Destroying the form's window takes its child windows with it. FControls is cleared only
    // afterwards, so its entries are still there while the children get their last messages.
    if (FHwnd)
        ::DestroyWindow(FHwnd);
    FControls.clear();
    // The icons go last, since the window uses them as long as it exists. An entry is null when no
    // icon was set or loaded.
    for (HICON icon : FIcons)
        if (icon)
            ::DestroyIcon(icon);
}

// `place` is the client area in screen coordinates; the frame is added around it for the window's
// current styles. With a frame of 3 pixels at the sides and below and 26 above, a client area of
// 400 x 300 at (100, 100) gives a window of 406 x 329 at (97, 74).
void Win32Form::SetBounds(const TRect& place) {
    RECT frame{place.left, place.top, place.left + place.width, place.top + place.height};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(FHwnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(FHwnd, GWL_EXSTYLE)));
    ::SetWindowPos(FHwnd, nullptr, frame.left, frame.top, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The counterpart of SetBounds: the client area in screen coordinates, without the frame. A client
// rectangle starts at (0, 0), so its right and bottom are the width and the height.
TRect Win32Form::Bounds() const {
    RECT client{};
    ::GetClientRect(FHwnd, &client);
    POINT origin{0, 0};
    ::ClientToScreen(FHwnd, &origin);
    return {origin.x, origin.y, client.right, client.bottom};
}

void Win32Form::SetCaption(const std::string& caption) {
    ::SetWindowTextW(FHwnd, Wide(caption).c_str());
}

void Win32Form::SetClientSize(int width, int height) {
    // The client area's top left corner stays where it is, and SetBounds adds the frame to the new
    // size.
    const TRect now = Bounds();
    SetBounds({now.left, now.top, width, height});
}

void Win32Form::SetIcon(const std::string& iconName) {
    // The small icon is for the caption, the big one for the task switcher; each is loaded at the
    // system's own size, so that neither is scaled.
    const int sizes[2] = {::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CXICON)};
    for (int i = 0; i < 2; ++i) {
        HICON icon = LoadProjectIcon(iconName, sizes[i]);
        ::SendMessageW(FHwnd, WM_SETICON, i == 0 ? ICON_SMALL : ICON_BIG,
                       reinterpret_cast<LPARAM>(icon));
        // The window already has the new icon here, so it never holds the handle of a destroyed
        // one.
        if (FIcons[i])
            ::DestroyIcon(FIcons[i]);
        FIcons[i] = icon;
    }
}

void Win32Form::CentreOnScreen() {
    // The work area is the primary screen without the task bar. A window 400 high in a work area
    // from 0 to 1040 gets its top at 320.
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{};
    ::GetWindowRect(FHwnd, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(FHwnd, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::Show() {
    // Read before ShowWindow: OnShow runs only when a hidden form appears, while showing a visible
    // one again just brings it to the front.
    const bool wasVisible = Visible();
    ::ShowWindow(FHwnd, SW_SHOW);
    ::SetForegroundWindow(FHwnd);
    ::UpdateWindow(FHwnd);
    if (!wasVisible && OnShow)
        OnShow();
}

void Win32Form::Close() {
    if (FClosing)
        return;
    // A Close() called from within OnClose returns at once instead of running the handler again.
    // The window is hidden, not destroyed, so the form can be shown again.
    FClosing = true;
    if (OnClose)
        OnClose();
    FClosing = false;
    ::ShowWindow(FHwnd, SW_HIDE);
}

TControl* Win32Form::ActiveControl() const {
    // The focus may be in an inner window that is no control of this set, so the search climbs
    // through the parents until one is. It ends with null when it reaches the form or runs out of
    // parents.
    for (HWND window = ::GetFocus(); window && window != FHwnd; window = ::GetParent(window))
        if (auto* control = dynamic_cast<TControl*>(Win32Window::Of(window)))
            return control;
    return nullptr;
}

void Win32Form::SetToolHint(HWND control, const std::string& hint) {
    // The tooltip is made at the first hint and then shared by the controls, each being one tool
    // in it.
    if (!FTooltip) {
        FTooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                     WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FHwnd, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(FTooltip, TTM_SETMAXTIPWIDTH, 0, 480); // long hints break into lines
        // The system's tip font may have no Japanese (Wine's Tahoma).
        ::SendMessageW(FTooltip, WM_SETFONT, reinterpret_cast<WPARAM>(Win32Font()), FALSE);
    }
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND says that uId is a window handle, and TTF_SUBCLASS lets the tooltip watch that
    // window's mouse messages itself, so no code here has to relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = FHwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    ::SendMessageW(FTooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The control's old entry has just been removed, which does nothing if there was none. So an
    // empty hint leaves the control without a tip, and a new one is never registered twice.
    if (hint.empty())
        return;
    // lpszText is a pointer to writable text, hence a named string and data() instead of c_str().
    std::wstring text = Wide(hint);
    tool.lpszText = text.data();
    ::SendMessageW(FTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT Win32Form::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE: // the close box, Alt+F4, the system menu: all close the same way
        Close();
        // The message stops here, because the system's default for WM_CLOSE is to destroy the
        // window, and Close() only hides it.
        return 0;
    case WM_ACTIVATE:
        // The focus goes back to the control that had it when the window was left.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = ::GetFocus();
            // Only a window inside the form is remembered. It may be gone by the time the form is
            // active again, so the branch below checks the handle before it uses it.
            if (focus && ::IsChild(FHwnd, focus))
                FLastFocus = focus;
        } else if (FLastFocus && ::IsWindow(FLastFocus) && ::IsChild(FHwnd, FLastFocus)) {
            ::SetFocus(FLastFocus);
            // The system's default for WM_ACTIVATE puts the focus on the form itself, which would
            // take it away from the control again.
            return 0;
        } else if (HWND first = ::GetNextDlgTabItem(FHwnd, nullptr, FALSE)) {
            ::SetFocus(first); // the first time, the first control takes it, as in a dialog
            return 0;
        }
        break;
    case WM_MOVE:
    case WM_SIZE:
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGED: {
        // The default handling comes first, so OnPlaced finds the new place. For
        // WM_WINDOWPOSCHANGED it sends WM_MOVE and WM_SIZE in turn, so one move can call OnPlaced
        // more than once.
        const LRESULT result = Default(message, wParam, lParam);
        if (OnPlaced && !FDestroying)
            OnPlaced();
        return result;
    }
    default:
        break;
    }
    return Win32Window::Message(message, wParam, lParam);
}

// ---- Panels and labels

Win32Panel::Win32Panel(Win32Form* form, HWND parent, const std::string& name, Bevel bevel)
    : Win32Control(form, name), FBevel(bevel) {
    // WS_EX_CONTROLPARENT lets the Tab key's search go into the panel and find the controls on it.
    MakeControl(WS_EX_CONTROLPARENT, Win32OwnClass(), kChild | WS_CLIPCHILDREN, parent);
}

LRESULT Win32Panel::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint are needed even when no bevel is drawn: they mark the area as
        // painted, and without them the system would keep sending WM_PAINT.
        HDC dc = ::BeginPaint(FHwnd, &paint);
        if (FBevel == Bevel::Raised) {
            RECT edge{};
            ::GetClientRect(FHwnd, &edge);
            ::DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
        }
        ::EndPaint(FHwnd, &paint);
        return 0;
    }
    // The system sends the measuring and drawing of an owner-drawn menu to the window the menu was
    // opened for, here the panel (see Popup below). Items of other kinds are refused by Measure
    // and Draw and go on to the base class.
    case WM_MEASUREITEM:
        if (Win32PopupMenu::Measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_DRAWITEM:
        if (Win32PopupMenu::Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_CONTEXTMENU: {
        auto* menu = dynamic_cast<Win32PopupMenu*>(PopupMenu);
        if (!menu || !Live())
            break;
        // These are screen coordinates and can be negative on a monitor left of or above the main
        // one, so they are read as signed numbers.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (lParam == -1) { // from the keyboard: at the panel's corner
            at = {0, 0};
            ::ClientToScreen(FHwnd, &at);
        }
        menu->Popup(FHwnd, at);
        return 0;
    }
    default:
        break;
    }
    return Win32Window::Message(message, wParam, lParam);
}

Win32Label::Win32Label(Win32Form* form, HWND parent, const std::string& name)
    : Win32Control(form, name) {
    // SS_NOPREFIX shows an "&" as it is; otherwise it would vanish and underline the next letter.
    // TextSize measures with DT_NOPREFIX to match.
    MakeControl(0, L"STATIC", kChild | SS_LEFT | SS_NOPREFIX, parent);
}

void Win32Label::SetCaption(const std::string& caption) {
    ::SetWindowTextW(FHwnd, Wide(caption).c_str());
    // After the text is set, because FitText measures what it reads back from the window.
    FitText();
}

void Win32Label::SetBounds(const TRect& place) {
    // A width or height of zero or less asks for the size of the text: only the position is taken
    // from `place`, and FitText sets the rest.
    if (place.width > 0 && place.height > 0)
        return Win32Control::SetBounds(place);
    FPlaced = place;
    ::SetWindowPos(FHwnd, nullptr, place.left, place.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FitText(); // the size of its text
}

// The position stays as it is. An empty caption gives a label of width 0 that is still one line
// high.
void Win32Label::FitText() {
    const std::string text = WindowText(FHwnd);
    const SIZE size = TextSize(FHwnd, Wide(text));
    ::SetWindowPos(FHwnd, nullptr, 0, 0, size.cx, size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Edit boxes

Win32Edit::Win32Edit(Win32Form* form, HWND parent, const std::string& name)
    : Win32Control(form, name) {
    // ES_AUTOHSCROLL lets a text longer than the box scroll; without it, typing would stop at the
    // right edge.
    MakeControl(WS_EX_CLIENTEDGE, L"EDIT", kChild | WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, parent);
}

void Win32Edit::SetText(const std::string& text) {
    ::SetWindowTextW(FHwnd, Wide(text).c_str());
}

void Win32Edit::SetReadOnly(bool readOnly) {
    ::SendMessageW(FHwnd, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

// One key runs in a fixed order: OnKeyDown, OnKeyPress, then the box's own WM_KEYDOWN and WM_CHAR.
// For the letter "a" both handlers still see the text without it. An arrow key has no character in
// the queue, so OnKeyPress and WM_CHAR drop out.
void Win32Edit::KeyDown(WPARAM key, LPARAM lParam) {
    // The character this key types is in the queue already (TranslateMessage put it there). It
    // is taken now, so that the key press comes straight after the key down, before the box
    // acts, and never inside a wait the key-down handler makes.
    MSG typed{};
    const bool hasCharacter =
        ::PeekMessageW(&typed, FHwnd, WM_CHAR, WM_CHAR, PM_REMOVE | PM_NOYIELD) != FALSE;
    const int code = static_cast<int>(key); // the system's VK_RETURN is the handlers' one
    // Taken before the handlers run, since they may process further messages, and the modifier
    // keys may have changed by then.
    const TShiftState shift = ShiftState();
    FireEvent([&] {
        if (OnKeyDown)
            OnKeyDown(code, shift);
    });
    if (hasCharacter && Live())
        FireEvent([&] {
            if (OnKeyPress)
                OnKeyPress(static_cast<int>(typed.wParam));
        });
    // The handlers may have started to take the form down; the box then does nothing more with the
    // key.
    if (!Live())
        return;
    Default(WM_KEYDOWN, key, lParam);
    // A single-line box only beeps at Enter.
    if (hasCharacter && typed.wParam != L'\r' && Live())
        Default(WM_CHAR, typed.wParam, typed.lParam);
}

LRESULT Win32Edit::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    // While the form is being destroyed, the box gets its messages without events and without the
    // focus bookkeeping below.
    if (!Live())
        return Default(message, wParam, lParam);
    switch (message) {
    case WM_KEYDOWN:
        KeyDown(wParam, lParam);
        return 0;
    case WM_CHAR: // a character without its key (typed through an input method, or sent)
        FireEvent([&] {
            if (OnKeyPress)
                OnKeyPress(static_cast<int>(wParam));
        });
        // Enter ends here after its event, as in KeyDown. Other characters go on to the box, which
        // inserts them.
        if (wParam == L'\r' || !Live())
            return 0;
        break;
    case WM_GETDLGCODE: {
        // Enter belongs to the box, not to the dialog navigation.
        LRESULT code = Default(message, wParam, lParam);
        // lParam points to the message being examined, or is null when the dialog code asks in
        // general; hence the test before it is read.
        const auto* pending = reinterpret_cast<const MSG*>(lParam);
        if (pending && pending->wParam == VK_RETURN)
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    // FInside links this case with WM_KILLFOCUS: set at the first entry, cleared when the focus
    // goes to another control of the same form. Tab from one box to the next fires OnExit and then
    // OnEnter, while a switch to another program and back fires neither.
    case WM_SETFOCUS: {
        const LRESULT result = Default(message, wParam, lParam);
        // Coming back from a message box or another window is not entering the box again.
        if (!std::exchange(FInside, true))
            FireEvent(OnEnter);
        return result;
    }
    case WM_KILLFOCUS: {
        const LRESULT result = Default(message, wParam, lParam);
        // Another window, a box that shuts this one out, or no window at all takes the focus
        // only for a while: the box is not left.
        HWND next = reinterpret_cast<HWND>(wParam);
        // The two top-level windows are compared, so any control of the same form counts as
        // leaving the box. A modal box disables its owner, which is why a disabled form counts as
        // away too.
        HWND root = ::GetAncestor(FHwnd, GA_ROOT);
        const bool away = !next || ::GetAncestor(next, GA_ROOT) != root || !::IsWindowEnabled(root);
        if (!away && std::exchange(FInside, false))
            FireEvent(OnExit);
        return result;
    }
    default:
        break;
    }
    return Win32Window::Message(message, wParam, lParam);
}

// ---- Scroll bars

Win32ScrollBar::Win32ScrollBar(Win32Form* form, HWND parent, const std::string& name, int min,
                               int max, int position)
    : Win32Control(form, name), FMin(min), FMax(std::max(min, max)) {
    MakeControl(0, L"SCROLLBAR", kChild | WS_TABSTOP | SBS_HORZ, parent);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    info.nMin = FMin;
    info.nMax = FMax;
    // The page size shortens the way of the thumb: with a page of 10 and a maximum of 100 the user
    // could reach only 91. With 0 the thumb gets as far as FMax.
    info.nPage = 0;
    // The constructor raises FMax to at least FMin, because std::clamp is undefined for reversed
    // bounds.
    info.nPos = std::clamp(position, FMin, FMax);
    ::SetScrollInfo(FHwnd, SB_CTL, &info, TRUE);
}

// The position is kept nowhere else; the system's bar holds the one value.
int Win32ScrollBar::Position() const {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    ::GetScrollInfo(FHwnd, SB_CTL, &info);
    return info.nPos;
}

void Win32ScrollBar::PlacePosition(int position) {
    // Clamped before the comparison: 120 asked of a bar from 0 to 100 that stands at 100 is no
    // change, and OnChange stays silent.
    position = std::clamp(position, FMin, FMax);
    if (position == Position())
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = position;
    ::SetScrollInfo(FHwnd, SB_CTL, &info, TRUE);
    // The bar has moved by now, so a handler that calls Position() gets the new value.
    if (OnChange)
        OnChange();
}

void Win32ScrollBar::Scroll(int code, int proposed) {
    int position = std::clamp(proposed, FMin, FMax);
    if (OnScroll)
        OnScroll(code, position);
    // OnScroll may have changed the position, so the range is applied again.
    position = std::clamp(position, FMin, FMax);
    // The end of an action moves nothing; the others go where the handler left them.
    if (code != EndScroll && Live())
        PlacePosition(position);
}

LRESULT Win32ScrollBar::Notified(UINT message, WPARAM wParam, bool& handled) {
    // Tells the caller whether the message was one for a scroll bar, even when nothing is done
    // with it.
    handled = message == WM_HSCROLL;
    if (!handled || !Live())
        return 0;
    // The system's codes are the scroll codes, one for one.
    const int code = LOWORD(wParam);
    // A scroll bar control does not move by itself. The system only reports what the user did, so
    // the new position is worked out from the present one.
    const int now = Position();
    int proposed = now;
    switch (code) {
    // Down means towards FMin here, and up towards FMax.
    case LineDown:
    case PageDown:
        proposed = now - 1; // every bar steps by one, by arrow and by page
        break;
    case LineUp:
    case PageUp:
        proposed = now + 1;
        break;
    case ThumbPosition:
    case ThumbTrack: {
        const std::optional<int> track = ThumbTrackPosition(code);
        // No value means that the thumb has not been dragged yet; no event is fired for it.
        if (!track)
            return 0;
        proposed = *track;
        break;
    }
    case Top:
        proposed = FMin;
        break;
    case Bottom:
        proposed = FMax;
        break;
    // The end of an action proposes the present position: OnScroll hears of it, and Scroll moves
    // nothing.
    case EndScroll:
        break;
    default:
        return 0;
    }
    FireEvent([&] { Scroll(code, proposed); });
    return 0;
}

std::optional<int> Win32ScrollBar::ThumbTrackPosition(int code) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // The message itself carries just 16 bits of the thumb's position; SIF_TRACKPOS gives all 32,
    // so long ranges work.
    info.fMask = SIF_TRACKPOS;
    ::GetScrollInfo(FHwnd, SB_CTL, &info);
    // Without a press noted by Message(), there is nothing to compare the pointer with, and the
    // system's position is taken.
    if (!FPress)
        return info.nTrackPos;
    // Wine reports a track position at the press already, computed back from the thumb's pixel
    // (a pixel spans many units), so a thumb that has not moved would move the bar. While the
    // pointer is where it was pressed, the thumb is where it was: no drag yet, and a release
    // there gives back the position of the press, as Qt's slider does.
    const DWORD at = ::GetMessagePos();
    POINT pointer{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    ::ScreenToClient(FHwnd, &pointer);
    // Only x counts, as the bar is horizontal. Pressed at x = 50 with position 40, a drag to x =
    // 60 gives the system's position, and back at x = 50 the result is exactly 40 again.
    if (pointer.x != FPress->x) {
        FPress->moved = true;
        return info.nTrackPos;
    }
    // A thumb that never moved gives no track event. Once moved, coming back to the starting point
    // is a real movement and must be reported.
    if (code == ThumbTrack && !FPress->moved)
        return std::nullopt;
    return FPress->position;
}

LRESULT Win32ScrollBar::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN && Live()) {
        // The system's tracking loop runs inside this message until the button is released.
        FPress = ThumbPress{Position(), GET_X_LPARAM(lParam), false};
        const LRESULT result = Win32Window::Message(message, wParam, lParam);
        // The press is over when the tracking loop returns; a position left here would distort the
        // next drag.
        FPress.reset();
        return result;
    }
    if (message == WM_MOUSEWHEEL && Live()) {
        // A notch up steps towards Min, as the bar's left arrow does.
        FWheel += GET_WHEEL_DELTA_WPARAM(wParam);
        // Fine wheels send parts of a notch (WHEEL_DELTA, 120), which add up here: three messages
        // of 40 make one step. A single 300 makes two steps and leaves 60 for the next message.
        while (FWheel >= WHEEL_DELTA || FWheel <= -WHEEL_DELTA) {
            const bool down = FWheel > 0;
            // Taken off before the event, so that a wheel message arriving while the handler runs
            // does not count this notch twice. Position() is read anew for each step, as a handler
            // may have moved the bar.
            FWheel += down ? -WHEEL_DELTA : WHEEL_DELTA;
            FireEvent([&] { Scroll(down ? LineDown : LineUp, Position() + (down ? -1 : 1)); });
        }
        return 0;
    }
    return Win32Window::Message(message, wParam, lParam);
}

// ---- Drop-down lists

Win32ComboBox::Win32ComboBox(Win32Form* form, HWND parent, const std::string& name)
    : Win32Control(form, name) {
    // CBS_DROPDOWNLIST allows no typing. CBS_SORT is left out on purpose of the hints: entries
    // stay in the order they were added, as FHints needs.
    MakeControl(0, L"COMBOBOX", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, parent);
}

void Win32ComboBox::SetBounds(const TRect& place) {
    // The wanted place of the closed box is kept, because the window itself is taller, and
    // SetDropDownCount has to lay it out again.
    FPlaced = place;
    Place();
}

void Win32ComboBox::Place() {
    // The window's height is the closed box's and the open list's together; the closed box
    // keeps the height of its place, by the height of its selection field.
    const int itemHeight = static_cast<int>(::SendMessageW(FHwnd, CB_GETITEMHEIGHT, 0, 0));
    ::MoveWindow(FHwnd, FPlaced.left, FPlaced.top, FPlaced.width,
                 FPlaced.height + FRows * std::max(itemHeight, 1) + 2, TRUE);
    // Each pass measures the closed box and corrects its field by the difference: shown 24, wanted
    // 21 and a field of 18 give 15. The limit of three ends the loop if the system never reaches
    // the exact height.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int shown = ChildBounds(FHwnd).height;
        if (shown == FPlaced.height || FPlaced.height <= 0)
            break;
        // Index -1 means the selection field; index 0, used above, means the rows of the list.
        const int field = static_cast<int>(::SendMessageW(FHwnd, CB_GETITEMHEIGHT, -1, 0));
        ::SendMessageW(FHwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                       std::max(1, field + FPlaced.height - shown));
    }
}

void Win32ComboBox::Clear() {
    ::SendMessageW(FHwnd, CB_RESETCONTENT, 0, 0);
    // The hints are matched to the entries by index, so both lists are emptied together.
    FHints.clear();
    FHintItem = -1;
}

void Win32ComboBox::AddItem(const std::string& text, const std::string& hint) {
    ::SendMessageW(FHwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
    // CB_ADDSTRING appends to an unsorted list, so the hint gets the same index as its entry.
    FHints.push_back(hint);
}

int Win32ComboBox::Count() const {
    return static_cast<int>(::SendMessageW(FHwnd, CB_GETCOUNT, 0, 0));
}

std::string Win32ComboBox::Item(int index) const {
    const LRESULT length = ::SendMessageW(FHwnd, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR)
        return {};
    // The length leaves out the closing null that CB_GETLBTEXT also writes; one character more is
    // reserved for it and cut off afterwards. For "COM3" that is 5, then 4.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(FHwnd, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return Utf8(text);
}

int Win32ComboBox::ItemIndex() const {
    const LRESULT index = ::SendMessageW(FHwnd, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

// An index outside the list becomes -1, which clears the selection. The system sends no
// notification for a selection set this way.
void Win32ComboBox::SetItemIndex(int index) {
    ::SendMessageW(FHwnd, CB_SETCURSEL, index >= 0 && index < Count() ? index : -1, 0);
}

void Win32ComboBox::SetDropDownCount(int rows) {
    FRows = std::max(1, rows);
    ::SendMessageW(FHwnd, CB_SETMINVISIBLE, FRows, 0);
    // Before the first SetBounds there is no place to lay out; Place() then uses FRows when it
    // comes.
    if (FPlaced.width > 0)
        Place();
}

namespace {
// Stands in front of the open list's own window procedure: mouse moves are shown to the combo box,
// whose address comes in `data`, and the messages then go on unchanged.
LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                          DWORD_PTR data) {
    if (message == WM_MOUSEMOVE)
        reinterpret_cast<Win32ComboBox*>(data)->ListMouseMoved(
            list, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    // A subclass has to be taken off before its window is gone, and WM_NCDESTROY is the last
    // message a window gets.
    if (message == WM_NCDESTROY)
        ::RemoveWindowSubclass(list, &ListProc, id);
    return ::DefSubclassProc(list, message, wParam, lParam);
}
} // namespace

void Win32ComboBox::WatchList() {
    // The entries' hints show as the tooltip of the open list, for the entry under the mouse.
    if (FListTip || std::all_of(FHints.begin(), FHints.end(),
                                [](const std::string& hint) { return hint.empty(); }))
        return;
    // The open list is a window of its own, not a child the box could be asked for by an
    // identifier; GetComboBoxInfo gives its handle.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!::GetComboBoxInfo(FHwnd, &info) || !info.hwndList)
        return;
    FListTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, info.hwndList,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(FListTip, TTM_SETMAXTIPWIDTH, 0, 480);
    ::SendMessageW(FListTip, WM_SETFONT, reinterpret_cast<WPARAM>(Win32Font()), FALSE);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = info.hwndList;
    // The whole list is a single tool. ListMouseMoved swaps its text as the mouse goes from row to
    // row.
    tool.uId = reinterpret_cast<UINT_PTR>(info.hwndList);
    tool.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(FListTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SetWindowSubclass(info.hwndList, &ListProc, 2, reinterpret_cast<DWORD_PTR>(this));
}

void Win32ComboBox::ListMouseMoved(HWND list, POINT at) {
    const LRESULT found = ::SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
    // The high word is set when the point lies outside the list; the low word then names the
    // nearest row, which must not show its hint.
    const int item = HIWORD(found) ? -1 : static_cast<int>(LOWORD(found));
    // Moves within one row end here; otherwise each of them would hide the tip and start its delay
    // again.
    if (item == FHintItem || !FListTip)
        return;
    FHintItem = item;
    // A row without a hint gives an empty text, and the tip is then switched off below until a row
    // with a hint comes.
    const std::wstring text =
        item >= 0 && item < static_cast<int>(FHints.size()) ? Wide(FHints[item]) : L"";
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = list;
    // hwnd and uId must be the ones WatchList registered, since the tooltip finds its tool by
    // them.
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(FListTip, TTM_POP, 0, 0); // the next entry's hint after the usual delay
    ::SendMessageW(FListTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(FListTip, TTM_ACTIVATE, text.empty() ? FALSE : TRUE, 0);
}

LRESULT Win32ComboBox::Notified(UINT message, WPARAM wParam, bool& handled) {
    handled = message == WM_COMMAND;
    if (!handled || !Live())
        return 0;
    switch (HIWORD(wParam)) {
    case CBN_DROPDOWN: // before the list shows: the handler may fill it afresh
        // Pairs the close-up with its drop-down: CBN_CLOSEUP clears the flag, so one opening posts
        // at most one kCloseUp.
        FDropped = true;
        FHintItem = -1;
        FireEvent(OnDropDown);
        // After the handler, so that WatchList judges the hints of a freshly filled list.
        if (Live())
            WatchList();
        break;
    case CBN_CLOSEUP:
        // The list tells its close-up and its choice in no fixed order: report the close-up
        // once both have come.
        if (std::exchange(FDropped, false))
            ::PostMessageW(FHwnd, kCloseUp, 0, 0);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT Win32ComboBox::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    // Posted by CBN_CLOSEUP and handled only after the list's own notifications are through, so
    // ItemIndex() gives the final choice.
    if (message == kCloseUp) {
        // A list whose window has closed meanwhile applies nothing any more.
        if (Live() && ::IsWindowVisible(FHwnd))
            FireEvent(OnCloseUp);
        return 0;
    }
    return Win32Window::Message(message, wParam, lParam);
}

// ---- Buttons

template <class Control>
LRESULT Win32ButtonControl<Control>::Notified(UINT message, WPARAM wParam, bool& handled) {
    // Every WM_COMMAND counts as handled, but only a click does something.
    handled = message == WM_COMMAND;
    if (handled && HIWORD(wParam) == BN_CLICKED && this->Live())
        FireEvent([this] { Clicked(); });
    return 0;
}

// Buttons pass the click straight on. The check box and the radio button have their own Clicked(),
// which changes the mark, and their OnClick fires in PlaceChecked.
template <class Control> void Win32ButtonControl<Control>::Clicked() {
    if (this->OnClick)
        this->OnClick();
}

Win32Button::Win32Button(Win32Form* form, HWND parent, const std::string& name)
    : Win32ButtonControl(form, name) {
    MakeControl(0, L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, parent);
}

template <class Control> void Win32CheckControl<Control>::PlaceChecked(bool checked) {
    // OnClick stands for a change of the mark: setting the state it already has fires nothing.
    // BM_SETCHECK sends no click notification of its own, so the event is fired here.
    if (checked == Checked())
        return;
    ::SendMessageW(this->FHwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (this->OnClick)
        this->OnClick();
}

Win32CheckBox::Win32CheckBox(Win32Form* form, HWND parent, const std::string& name)
    : Win32CheckControl(form, name) {
    // BS_CHECKBOX, not the automatic style: the system only reports the click and Clicked() turns
    // the mark, so it is not turned twice.
    MakeControl(0, L"BUTTON", kChild | WS_TABSTOP | BS_CHECKBOX, parent);
}

void Win32CheckBox::Clicked() {
    SetChecked(!Checked());
}

Win32RadioButton::Win32RadioButton(Win32Form* form, HWND parent, const std::string& name)
    : Win32CheckControl(form, name) {
    // Also not automatic: the system would otherwise clear the other buttons by itself, and their
    // OnClick would not fire. PlaceChecked does the clearing.
    MakeControl(0, L"BUTTON", kChild | WS_TABSTOP | BS_RADIOBUTTON, parent);
}

void Win32RadioButton::Clicked() {
    SetChecked(true);
}

void Win32RadioButton::PlaceChecked(bool checked) {
    // The buttons of one parent exclude each other; the one unchecked reports first.
    if (checked && !Checked())
        for (Win32RadioButton* other : FForm->Radios)
            if (other != this && ::GetParent(other->FHwnd) == ::GetParent(FHwnd))
                other->Win32CheckControl::PlaceChecked(false);
    // The base's version sets one mark and fires its OnClick. When B is chosen while A is checked,
    // the order is A off, A's OnClick, B on, B's OnClick; during A's handler neither is checked.
    Win32CheckControl::PlaceChecked(checked);
}

// ---- The flat button

Win32SpeedButton::Win32SpeedButton(Win32Form* form, HWND parent, const std::string& name)
    : Win32ButtonControl(form, name) {
    // No WS_TABSTOP: the Tab key passes this button by, in keeping with its presses, which leave
    // the focus alone.
    MakeControl(0, Win32OwnClass(), kChild, parent);
}

Win32SpeedButton::~Win32SpeedButton() {
    if (FIcon)
        ::DestroyIcon(FIcon);
}

void Win32SpeedButton::SetIcon(const std::string& iconName) {
    if (FIcon)
        ::DestroyIcon(FIcon);
    // If the icon cannot be loaded, FIcon is null and Paint() shows the caption instead.
    FIcon = LoadProjectIcon(iconName, kIconSize);
    ::InvalidateRect(FHwnd, nullptr, TRUE);
}

void Win32SpeedButton::Paint() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(FHwnd, &paint);
    RECT box{};
    ::GetClientRect(FHwnd, &box);
    ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_BTNFACE));
    const bool enabled = ::IsWindowEnabled(FHwnd) != FALSE;
    // Sunk only while the pointer is on the pressed button. Dragged off with the mouse button
    // held, it shows raised again, and letting go there is no click.
    const bool sunk = FPressed && FHot;
    if (enabled && (FHot || FPressed))
        ::DrawEdge(dc, &box, sunk ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    const int shift = sunk ? 1 : 0;
    if (FIcon) {
        // Centred, and one pixel further right and down while sunk: in a box 30 wide, x is 3, or 4
        // when sunk.
        const int x = (box.right - kIconSize) / 2 + shift;
        const int y = (box.bottom - kIconSize) / 2 + shift;
        if (enabled)
            ::DrawIconEx(dc, x, y, FIcon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
        else
            ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(FIcon), 0, x, y, kIconSize,
                         kIconSize, DST_ICON | DSS_DISABLED);
    } else {
        const std::wstring text = Wide(Caption());
        HGDIOBJ old = ::SelectObject(dc, Win32Font());
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        ::OffsetRect(&box, shift, shift);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(dc, old);
    }
    ::EndPaint(FHwnd, &paint);
}

LRESULT Win32SpeedButton::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills it
    case WM_MOUSEMOVE: {
        RECT box{};
        ::GetClientRect(FHwnd, &box);
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // While the mouse is captured, moves outside the button arrive here too, so the position
        // has to be tested.
        const bool hot = ::PtInRect(&box, at) != FALSE;
        if (hot != FHot) {
            FHot = hot;
            ::InvalidateRect(FHwnd, nullptr, FALSE);
        }
        // A request for WM_MOUSELEAVE holds for one leaving only, so it is renewed with the moves
        // over the button; without it the raised edge would stay after the pointer has gone.
        if (hot) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, FHwnd, 0};
            ::TrackMouseEvent(&track);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        FHot = false;
        ::InvalidateRect(FHwnd, nullptr, FALSE);
        return 0;
    // The second press of a quick pair can come as a double click. Treated as a plain press, it
    // makes a click of its own. The capture brings the release here even from outside the button.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Pressed without taking the focus: a typed value stays in its box.
        FPressed = true;
        FHot = true;
        ::SetCapture(FHwnd);
        ::InvalidateRect(FHwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP: {
        const bool click = FPressed && FHot;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; the click has been
        // worked out above and is not lost.
        FPressed = false;
        if (::GetCapture() == FHwnd)
            ::ReleaseCapture();
        ::InvalidateRect(FHwnd, nullptr, FALSE);
        if (click && Live())
            FireEvent([this] { Clicked(); });
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window has taken the mouse during a press: the press is dropped, and the release
        // will not count as a click.
        if (FPressed) {
            FPressed = false;
            ::InvalidateRect(FHwnd, nullptr, FALSE);
        }
        return 0;
    case WM_ENABLE:
    case WM_SETTEXT: {
        // The default handling stores the new text first. The button draws itself, so it must ask
        // for the repaint.
        const LRESULT result = Default(message, wParam, lParam);
        ::InvalidateRect(FHwnd, nullptr, FALSE);
        return result;
    }
    default:
        break;
    }
    return Win32Window::Message(message, wParam, lParam);
}

// The template members are defined in this source file, so other files can link only to the
// versions made here. A new control type needs its own line.
template class Win32Control<TForm>;
template class Win32Control<TPanel>;
template class Win32Control<TLabel>;
template class Win32Control<TEdit>;
template class Win32Control<TScrollBar>;
template class Win32Control<TComboBox>;
template class Win32Control<TButton>;
template class Win32Control<TSpeedButton>;
template class Win32Control<TCheckBox>;
template class Win32Control<TRadioButton>;
template class Win32ButtonControl<TButton>;
template class Win32ButtonControl<TSpeedButton>;
template class Win32ButtonControl<TCheckBox>;
template class Win32ButtonControl<TRadioButton>;
template class Win32CheckControl<TCheckBox>;
template class Win32CheckControl<TRadioButton>;

// ---- Timers and menus

Win32Timer::Win32Timer(Win32EventHost& host) : FHost(host) {}

Win32Timer::~Win32Timer() {
    // Stop() gives up the watch on the handle before it is closed, so the event loop does not wait
    // on a closed one.
    Stop();
    if (FWaitable)
        ::CloseHandle(FWaitable);
}

void Win32Timer::SetInterval(int milliseconds) {
    FInterval = std::max(0, milliseconds);
    if (FEnabled)
        Start(); // a new interval begins at once
}

void Win32Timer::SetPrecise(bool precise) {
    FPrecise = precise;
    // Started anew, since the two kinds of timer run by different means.
    if (FEnabled)
        Start();
}

void Win32Timer::Start() {
    // A running timer is ended first, so that there are never two at once. Stop() clears FEnabled,
    // which is why it is set afterwards.
    Stop();
    FEnabled = true;
    if (FPrecise && !FWaitable) {
        // Manual reset: the timer stays signalled until it is armed again, so the loop's wait
        // on it resets nothing by itself.
        FWaitable = ::CreateWaitableTimerExW(nullptr, nullptr,
                                             CREATE_WAITABLE_TIMER_MANUAL_RESET |
                                                 CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                             TIMER_ALL_ACCESS);
        // A system that does not know the high-resolution flag refuses the call, and a plain
        // waitable timer is tried. If that fails too, the host's timer below does the work.
        FHighResolution = FWaitable != nullptr;
        if (!FWaitable)
            FWaitable = ::CreateWaitableTimerExW(
                nullptr, nullptr, CREATE_WAITABLE_TIMER_MANUAL_RESET, TIMER_ALL_ACCESS);
    }
    if (FPrecise && FWaitable) {
        // The due time must stand before Arm(), which works out the wait from it.
        FDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(FInterval);
        Arm();
        FWatch = FHost.WatchReadable(FWaitable, [this] { Tick(); });
        return;
    }
    FSystemTimer = FHost.StartTimer(std::chrono::milliseconds(FInterval), [this] {
        if (OnTimer)
            OnTimer();
    });
}

void Win32Timer::Stop() {
    FEnabled = false;
    // Both kinds are ended, whichever was running. The waitable timer's handle is kept for the
    // next Start().
    FWatch.reset();
    if (FWaitable)
        ::CancelWaitableTimer(FWaitable);
    // The number is set to 0, meaning none, before the host is called, so a second Stop() does not
    // stop the same timer again.
    if (FSystemTimer)
        FHost.StopTimer(std::exchange(FSystemTimer, 0u));
}

void Win32Timer::Arm() {
    // Relative due times in 100 ns units, negative; each measured from the planned tick, so the
    // ticks do not drift by the time their handlers take.
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        FDue - std::chrono::steady_clock::now());
    LARGE_INTEGER due;
    // With 5 ms left, 5,000,000 ns make -50,000. Zero or a positive number would be read as a
    // point in absolute time, so a tick already due becomes -1 and comes practically at once.
    due.QuadPart = -std::max<long long>(1, left.count() / 100);
    ::SetWaitableTimer(FWaitable, &due, 0, nullptr, nullptr, FALSE);
}

void Win32Timer::Tick() {
    const auto now = std::chrono::steady_clock::now();
    // With an interval of 10 ms and a tick planned for 100, a call at 103 plans 110, not 113. A
    // call at 125 finds 110 already past and plans 135.
    FDue += std::chrono::milliseconds(FInterval);
    if (FDue <= now) // ticks missed while the loop was busy are not made up
        FDue = now + std::chrono::milliseconds(FInterval);
    // Armed before the handler runs: this clears the signalled state, so the same tick is not
    // reported twice. A handler that stops the timer or changes its interval has the last word.
    Arm();
    if (OnTimer)
        OnTimer();
}

Win32PopupMenu::Win32PopupMenu() : FMenu(::CreatePopupMenu()) {}

Win32PopupMenu::~Win32PopupMenu() {
    ::DestroyMenu(FMenu);
}

TMenuItem* Win32PopupMenu::AddItem(const std::string& name, const std::string& caption) {
    // The items are held by pointer, so the address given to the caller and to the menu stays
    // valid when the vector grows.
    FItems.push_back(std::make_unique<Win32MenuItem>(name, caption));
    // Drawn by the set, in the window font: the system draws menus in its own menu font, which
    // under Wine has no Japanese. The text stays the item's, for whoever reads the menu.
    std::wstring text = Wide(caption);
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_DATA;
    item.fType = MFT_OWNERDRAW;
    // The numbers start at 1, because TrackPopupMenuEx returns 0 when nothing is chosen. The first
    // item has number 1 and position 0.
    item.wID = static_cast<UINT>(FItems.size());
    // Comes back as itemData in Measure and Draw, which read the caption from the item.
    item.dwItemData = reinterpret_cast<ULONG_PTR>(FItems.back().get());
    item.dwTypeData = text.data();
    ::InsertMenuItemW(FMenu, static_cast<UINT>(FItems.size() - 1), TRUE, &item);
    return FItems.back().get();
}

namespace {
constexpr int kMenuTextLeft = 20; // the room the system's menus keep for a check mark
constexpr int kMenuTextRight = 16;
constexpr int kMenuTextPadding = 3; // above and below the text
} // namespace

bool Win32PopupMenu::Measure(MEASUREITEMSTRUCT& item) {
    const auto* entry = reinterpret_cast<const Win32MenuItem*>(item.itemData);
    if (item.CtlType != ODT_MENU || !entry)
        return false;
    // The message brings no device context, so the screen's is borrowed for measuring.
    HDC dc = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, Font());
    const std::wstring text = Wide(entry->Caption());
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    // A text of 60 x 14 pixels makes an item 96 wide (20 + 60 + 16) and 20 high (14 + 2 * 3).
    item.itemWidth = static_cast<UINT>(kMenuTextLeft + size.cx + kMenuTextRight);
    item.itemHeight = static_cast<UINT>(size.cy + 2 * kMenuTextPadding);
    return true;
}

bool Win32PopupMenu::Draw(const DRAWITEMSTRUCT& item) {
    const auto* entry = reinterpret_cast<const Win32MenuItem*>(item.itemData);
    if (item.CtlType != ODT_MENU || !entry)
        return false;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    // A grayed item keeps the gray text even when selected; only its background then takes the
    // highlight.
    const bool grayed = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    // The device context belongs to the system, so its own font is put back at the end.
    const HGDIOBJ old = ::SelectObject(item.hDC, Font());
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(grayed     ? COLOR_GRAYTEXT
                                           : selected ? COLOR_HIGHLIGHTTEXT
                                                      : COLOR_MENUTEXT));
    // A copy is moved to the right for the text; the background has been filled over the item's
    // full width.
    RECT place = item.rcItem;
    place.left += kMenuTextLeft;
    const std::wstring text = Wide(entry->Caption());
    ::DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &place,
                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    ::SelectObject(item.hDC, old);
    return true;
}

// Measure and Draw both take the font from here, so that the room measured fits the text drawn.
HFONT Win32PopupMenu::Font() {
    return Win32Font();
}

// `owner` receives the menu's WM_MEASUREITEM and WM_DRAWITEM and has to pass them to Measure and
// Draw, as Win32Panel does. With TPM_RETURNCMD the call waits until the menu closes and returns
// the item's number instead of sending a WM_COMMAND.
void Win32PopupMenu::Popup(HWND owner, POINT at) {
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenuEx(FMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                           at.x, at.y, owner, nullptr));
    // 0 means that the menu was left without a choice. Number n belongs to FItems[n - 1], as
    // numbered in AddItem.
    if (chosen >= 1 && chosen <= FItems.size())
        FireEvent(FItems[chosen - 1]->OnClick);
}
