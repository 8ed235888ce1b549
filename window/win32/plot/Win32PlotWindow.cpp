// The position plot as a window of its own: the controls are the system's EDIT, BUTTON and
// STATIC; the canvas is a window of this file's class that paints the picture into a memory
// bitmap first, so a refresh every 10 ms of a step test does not flicker.
#include "window/win32/plot/Win32PlotWindow.h"

#include "varnello/system/WindowsText.h"
#include "window/controls/FileDialog.h"
#include "window/translations/Translation.h"
#include "window/win32/dialogs/Win32Dialogs.h"
#include "window/win32/dialogs/WindowFont.h"
#include "window/win32/plot/PlotPicture.h"
#include "window/win32/plot/PngEncoder.h"

#include <algorithm>
#include <commctrl.h>
#include <exception>
#include <memory>

using varnello::windows_text::Utf8FromWide;
using varnello::windows_text::WideFromUtf8;

namespace {

constexpr wchar_t kWindowClass[] = L"VarnelloPlotWindow";
constexpr wchar_t kCanvasClass[] = L"VarnelloPlotCanvas";
// The id and KeysProc together name the subclass, so it must be removed with the same pair it was
// set with.
constexpr UINT_PTR kKeysSubclass = 1;
// The other controls are made with id 0, which Command ignores.
enum ControlId { kStepId = 101, kCsvId, kPngId };

// Outer size, with frame and title bar, since it goes straight to CreateWindowExW; the client area
// is smaller.
constexpr int kWidth = 640; // as the Qt set's plot opens
constexpr int kHeight = 420;
constexpr int kMinWidth = 420;
constexpr int kMinHeight = 260;
constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr int kRowHeight = 24;
constexpr int kTargetWidth = 80;

HINSTANCE Instance() {
    return ::GetModuleHandleW(nullptr);
}

std::wstring Text(const char* context, const char* source) {
    return WideFromUtf8(Tr(context, source));
}

// The length leaves out the terminating null, so the buffer has one character more, and the count
// really copied trims it again: "12.5" asks for 5 characters, gets 4 and ends as 4. An empty box
// gives an empty string.
std::string BoxText(HWND box) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return Utf8FromWide(text);
}

// A fresh DC holds the system's default font, so the width is right only with the controls' own
// font selected; the old one goes back before the DC is released.
int TextWidth(HWND window, HFONT font, const std::wstring& text) {
    HDC dc = ::GetDC(window);
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return size.cx;
}

// An exception from a handler ends that handler, never unwinds through the system's dispatch.
template <class Handler> void Guarded(Win32PlotWindow& plot, Handler handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        plot.ShowOutcome(error.what());
    } catch (...) {
        // What is not a std::exception carries no text to show, hence a fixed clause.
        plot.ShowOutcome("an unexpected error stopped it");
    }
}

} // namespace

Win32PlotWindow::Win32PlotWindow(const PositionHistory& history, HWND owner)
    : TPlotWindow(history), FFont(Win32WindowFont()) {
    // A class name can be registered only once per process, so the static's initialiser does it
    // for the first plot and later ones reuse both classes. If it fails, creating the windows
    // fails in turn.
    static const bool registered = [] {
        WNDCLASSEXW window{};
        window.cbSize = sizeof window;
        window.lpfnWndProc = WindowProc;
        window.hInstance = Instance();
        window.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // A system colour as a class brush is given as its index plus one, so that index 0 is not
        // taken for no brush.
        window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window.lpszClassName = kWindowClass;
        WNDCLASSEXW canvas = window;
        canvas.lpfnWndProc = CanvasProc;
        canvas.hbrBackground = nullptr; // the paint covers every pixel
        canvas.lpszClassName = kCanvasClass;
        return ::RegisterClassExW(&window) != 0 && ::RegisterClassExW(&canvas) != 0;
    }();
    (void)registered;
    // An owned top-level window: above the form, minimised and destroyed with it.
    ::CreateWindowExW(0, kWindowClass, Text("PlotWindow", "位置のグラフ").c_str(),
                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, kWidth,
                      kHeight, owner, nullptr, Instance(), this);
    // CreateWindowExW's result is not needed: WindowProc has stored the handle from WM_NCCREATE by
    // now. Null means that the window could not be made.
    if (!FWindow)
        return;
    // The controls come before Layout, which measures their captions and moves them.
    MakeControls();
    Layout();
    ExportPath = [this](const std::string& filter, const std::string& extension) {
        return AskSavePath(filter, extension);
    };
}

Win32PlotWindow::~Win32PlotWindow() {
    // Null when the owner has already destroyed the window. Otherwise the pointer is cleared
    // first, so the messages sent during destruction go to DefWindowProcW and not to Message.
    if (FWindow) {
        ::SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
        ::DestroyWindow(FWindow);
    }
}

// The order of creation is the Tab order that GetNextDlgTabItem follows: box, step, CSV, PNG.
void Win32PlotWindow::MakeControls() {
    const auto make = [this](const wchar_t* windowClass, const std::wstring& text, DWORD style,
                             int id, DWORD exStyle = 0) {
        // Made with no size, as Layout places them all. The last argument is for the canvas, whose
        // CanvasProc keeps it; the system's own classes make no use of it.
        HWND control = ::CreateWindowExW(
            exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, FWindow,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), this);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
        return control;
    };
    FTargetLabel = make(L"STATIC", Text("PlotWindow", "目標"), SS_LEFT | SS_CENTERIMAGE, 0);
    FTarget = make(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, 0, WS_EX_CLIENTEDGE);
    FStepButton =
        make(L"BUTTON", Text("PlotWindow", "ステップ"), WS_TABSTOP | BS_PUSHBUTTON, kStepId);
    FCsvButton =
        make(L"BUTTON", Text("PlotWindow", "CSV保存..."), WS_TABSTOP | BS_PUSHBUTTON, kCsvId);
    FPngButton =
        make(L"BUTTON", Text("PlotWindow", "PNG保存..."), WS_TABSTOP | BS_PUSHBUTTON, kPngId);
    FCanvas = make(kCanvasClass, L"", 0, 0);
    FOutcomeLine = make(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS, 0);
    // Just the controls with WS_TABSTOP: the ones that take the keyboard focus.
    for (HWND control : {FTarget, FStepButton, FCsvButton, FPngButton})
        ::SetWindowSubclass(control, KeysProc, kKeysSubclass, reinterpret_cast<DWORD_PTR>(this));
}

// The box and its step button run from the left edge, the export buttons from the right, and the
// canvas gets the height left between the top row and the outcome line.
void Win32PlotWindow::Layout() {
    RECT client{};
    ::GetClientRect(FWindow, &client);
    // In a small client area the differences below can turn negative; such a control gets size 0.
    const auto place = [](HWND control, int x, int y, int width, int height) {
        ::MoveWindow(control, x, y, std::max(width, 0), std::max(height, 0), TRUE);
    };
    // Measured from the button's present caption, so a translation of another length still fits; 2
    // * 8 + 8 leaves 24 pixels around the text.
    const auto buttonWidth = [this](HWND button) {
        return TextWidth(button, FFont, WideFromUtf8(BoxText(button))) + 2 * kMargin + 8;
    };
    int x = kMargin;
    const int labelWidth = TextWidth(FTargetLabel, FFont, Text("PlotWindow", "目標"));
    place(FTargetLabel, x, kMargin, labelWidth, kRowHeight);
    x += labelWidth + kGap;
    place(FTarget, x, kMargin, kTargetWidth, kRowHeight);
    x += kTargetWidth + kGap;
    place(FStepButton, x, kMargin, buttonWidth(FStepButton), kRowHeight);
    // `right` is the left edge of the button placed last. With a client width of 624 and buttons
    // of 100 and 90: 616 - 100 puts PNG at 516, and 516 - 6 - 90 puts CSV at 420.
    int right = client.right - kMargin;
    right -= buttonWidth(FPngButton);
    place(FPngButton, right, kMargin, buttonWidth(FPngButton), kRowHeight);
    right -= kGap + buttonWidth(FCsvButton);
    place(FCsvButton, right, kMargin, buttonWidth(FCsvButton), kRowHeight);
    // With a client height of 380 the canvas starts at 8 + 24 + 6 = 38, the outcome line at 380 -
    // 8 - 24 = 348, and the canvas is 348 - 6 - 38 = 304 high.
    const int canvasTop = kMargin + kRowHeight + kGap;
    const int outcomeTop = client.bottom - kMargin - kRowHeight;
    place(FCanvas, kMargin, canvasTop, client.right - 2 * kMargin, outcomeTop - kGap - canvasTop);
    place(FOutcomeLine, kMargin, outcomeTop, client.right - 2 * kMargin, kRowHeight);
}

LRESULT CALLBACK Win32PlotWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    // The first message that carries the constructor's `this`. One that comes earlier, such as
    // WM_GETMINMAXINFO, finds no pointer and gets the default handling.
    if (message == WM_NCCREATE) {
        auto* plot =
            static_cast<Win32PlotWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set here because messages reach Message, which uses FWindow, before CreateWindowExW
        // returns.
        plot->FWindow = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(plot));
    }
    auto* plot = reinterpret_cast<Win32PlotWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    return plot ? plot->Message(message, wParam, lParam)
                : ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32PlotWindow::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    // A copy, as WM_NCDESTROY clears FWindow while the handle is still needed after it.
    const HWND window = FWindow;
    switch (message) {
    case WM_SIZE:
        // The first WM_SIZE comes during creation, before there are controls to place.
        if (FCanvas)
            Layout();
        return 0;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {kMinWidth, kMinHeight};
        return 0;
    case WM_COMMAND:
        // The high word is the notification code, the low word the control's id; the box's own
        // notifications, such as EN_CHANGE, go on to the default.
        if (HIWORD(wParam) == BN_CLICKED) {
            Command(LOWORD(wParam));
            return 0;
        }
        break;
    // The default would destroy the window; hiding keeps its controls and what was typed.
    case WM_CLOSE:
        Close();
        return 0;
    case WM_SETFOCUS:
        // Back to the control that had it when the window was left, at first the target box.
        if (HWND to = FLastFocus ? FLastFocus : FTarget)
            ::SetFocus(to);
        return 0;
    // The window's last message, its children being gone already. Null handles turn later calls of
    // Show, Close and Refresh into no-ops.
    case WM_NCDESTROY:
        // The owner went first and took this window with it.
        FWindow = FCanvas = FTarget = FStepButton = FCsvButton = FPngButton = FOutcomeLine =
            FTargetLabel = FLastFocus = nullptr;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Both a click, through WM_COMMAND, and Enter, through KeysProc, end here, so both get the same
// guard against exceptions.
void Win32PlotWindow::Command(int id) {
    Guarded(*this, [&] {
        if (id == kStepId)
            Step(BoxText(FTarget));
        else if (id == kCsvId)
            ExportCsvAsked();
        else if (id == kPngId)
            ExportPngAsked();
    });
}

// The form's loop runs dialog navigation for the form alone, so the plot moves the focus itself:
// Tab and Shift+Tab go round its controls; Enter in the box starts the test as the button does,
// and on a button presses it.
LRESULT CALLBACK Win32PlotWindow::KeysProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR, DWORD_PTR data) {
    auto* plot = reinterpret_cast<Win32PlotWindow*>(data);
    // Only noted: the message still goes on to the control, which needs it to show its caret or
    // focus mark.
    if (message == WM_SETFOCUS)
        plot->FLastFocus = control;
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        // A negative state means that the key is down.
        const bool back = ::GetKeyState(VK_SHIFT) < 0;
        ::SetFocus(::GetNextDlgTabItem(plot->FWindow, control, back));
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        plot->Command(control == plot->FTarget ? kStepId
                                               : static_cast<int>(::GetDlgCtrlID(control)));
        return 0;
    }
    // Their characters would only beep.
    if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\t'))
        return 0;
    // A subclass has to be taken off before its window is gone; the message still passes on below.
    if (message == WM_NCDESTROY)
        ::RemoveWindowSubclass(control, KeysProc, kKeysSubclass);
    return ::DefSubclassProc(control, message, wParam, lParam);
}

LRESULT CALLBACK Win32PlotWindow::CanvasProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        ::SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* plot = reinterpret_cast<Win32PlotWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the paint covers every pixel
    case WM_PAINT:
        // FCanvas is not yet set while the canvas is being created, and null once the plot window
        // is gone; the default then validates the area.
        if (plot && plot->FCanvas == window) {
            plot->PaintCanvas();
            return 0;
        }
        break;
    // The margins and scales depend on the size, so a resize repaints the whole canvas, not just
    // the strip uncovered.
    case WM_SIZE:
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A client rectangle starts at (0, 0), so its right and bottom are the width and height. FCanvas
// must exist.
SIZE Win32PlotWindow::CanvasSize() const {
    RECT client{};
    ::GetClientRect(FCanvas, &client);
    return {client.right, client.bottom};
}

void Win32PlotWindow::PaintCanvas() {
    PAINTSTRUCT paint;
    // Called even for an empty canvas: BeginPaint validates the area, and without it WM_PAINT
    // would keep coming.
    HDC screen = ::BeginPaint(FCanvas, &paint);
    const SIZE size = CanvasSize();
    if (size.cx > 0 && size.cy > 0) {
        HDC memory = ::CreateCompatibleDC(screen);
        // Compatible with the screen, not with `memory`: a new memory DC holds a monochrome
        // bitmap, and one made to match it would lose the colours.
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size.cx, size.cy);
        const HGDIOBJ old = ::SelectObject(memory, bitmap);
        DrawPlot(memory, size, FFont, FHistory);
        ::BitBlt(screen, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
    }
    ::EndPaint(FCanvas, &paint);
}

void Win32PlotWindow::Show() {
    if (!FWindow)
        return;
    ::ShowWindow(FWindow, ::IsIconic(FWindow) ? SW_RESTORE : SW_SHOW);
    ::SetWindowPos(FWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(FWindow);
    // After ShowWindow, since Refresh does nothing while the window is hidden.
    Refresh();
}

void Win32PlotWindow::Close() {
    if (FWindow)
        ::ShowWindow(FWindow, SW_HIDE);
}

// A minimised window still counts as visible.
bool Win32PlotWindow::Visible() const {
    return FWindow && ::IsWindowVisible(FWindow);
}

void Win32PlotWindow::Refresh() {
    // Hidden, nothing is drawn: the next paint draws the history as it is then.
    if (Visible())
        ::InvalidateRect(FCanvas, nullptr, FALSE);
}

void Win32PlotWindow::ShowOutcome(const std::string& text) {
    // Kept apart from the control, so Outcome answers even with no window.
    FOutcome = text;
    if (FOutcomeLine)
        ::SetWindowTextW(FOutcomeLine, WideFromUtf8(text).c_str());
}

std::string Win32PlotWindow::Outcome() const {
    return FOutcome;
}

bool Win32PlotWindow::ExportPng(const std::string& path) {
    // The picture is drawn anew, not copied from the screen, so a hidden or covered window exports
    // as well.
    const SIZE size = FCanvas ? CanvasSize() : SIZE{0, 0};
    if (size.cx <= 0 || size.cy <= 0)
        return ExportFailed(path, "the plot has no picture to save");
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size.cx, size.cy);
    ::ReleaseDC(nullptr, screen);
    // The bitmap must be out of the DC again before EncodePng gets it.
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    DrawPlot(memory, size, FFont, FHistory);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    std::string reason;
    const std::optional<std::string> png = EncodePng(bitmap, reason);
    ::DeleteObject(bitmap);
    // WriteExport is reached only with the complete PNG in memory; a failed encoding takes its
    // reason to ExportFailed.
    return png ? WriteExport(path, *png) : ExportFailed(path, reason);
}

std::string Win32PlotWindow::AskSavePath(const std::string& filter, const std::string& extension) {
    const std::unique_ptr<TFileDialog> dialog = NewWin32FileDialog(FWindow, "PlotExport", true);
    // A filter "X" with the extension ".y" becomes "X|*.y": the description, then the pattern.
    dialog->Filter = filter + "|*" + extension;
    dialog->Options = ofOverwritePrompt | ofPathMustExist | ofHideReadOnly | ofNoChangeDir;
    // The filter's default extension gives a bare name the export's already; this keeps the
    // rule the same as the Qt set's whatever the filter says.
    dialog->NameToWrite = [extension](const std::string& typed, int) {
        return ExportFileName(typed, extension);
    };
    // A cancelled dialog gives an empty path.
    return dialog->Execute() ? dialog->FileName : std::string();
}
