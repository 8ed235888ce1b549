// The Win32 message boxes shown for real and answered from a second thread: the button pressed is
// the code returned, Help leaves the box up, the box holds every window of the thread, and the
// plain message and the error report show their text with one OK button.
#include "tests/windows/win32/dialogs/WindowDriver.h"
#include "varnello/system/WindowsText.h"
#include "window/dialogs/MessageDialog_u.h"
#include "window/win32/dialogs/Win32Dialogs.h"

#include <gtest/gtest.h>

using namespace window_driver;

using varnello::windows_text::WideFromUtf8;

namespace {

// Waits for a dialog with this exact caption, since the class #32770 is shared by other dialogs.
// The tests call it again to show that a box is still up.
HWND WaitForBox(DWORD thread, const std::string& caption) {
    const std::wstring wanted = WideFromUtf8(caption);
    return WaitFor(
        [&] {
            HWND box = FindShown(thread, L"#32770");
            return box != nullptr && TextOf(box) == wanted ? box : nullptr;
        },
        "the box " + caption);
}

// The click is posted, so the driver's thread goes on without waiting for the box to handle it. A
// missing button is reported as StepFailed instead of leaving a click that goes nowhere.
void Press(HWND box, int id) {
    HWND button = ::GetDlgItem(box, id);
    if (button == nullptr)
        throw StepFailed("the box has no button " + std::to_string(id));
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

// Filled by ContentOf from the visible children: buttons by control ID, icons by count, and the
// remaining controls by their text.
struct BoxContent {
    std::vector<std::wstring> texts;
    std::vector<int> buttons;
    int icons = 0;
    bool captionFits = false;
};

// Whether the caption's text fits beside the close button in the box's width.
bool CaptionFits(HWND box) {
    // The caption is measured in the system's caption font, not in the font of the box, because
    // that is what the title bar is drawn with.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const std::wstring caption = TextOf(box);
    HDC dc = ::GetDC(box);
    const HFONT font = ::CreateFontIndirectW(&metrics.lfCaptionFont);
    // The old font is put back before the new one is deleted, as a font still selected into a
    // device context must not be deleted.
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE text{};
    ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::ReleaseDC(box, dc);
    RECT frame{};
    ::GetWindowRect(box, &frame);
    // With a text 150 wide and a caption button 18 wide, the box must be at least 169 wide, since
    // 168 would leave no room to spare.
    return text.cx + metrics.iCaptionWidth < frame.right - frame.left;
}

BoxContent ContentOf(HWND box) {
    BoxContent content;
    content.captionFits = CaptionFits(box);
    for (HWND child : Children(box)) {
        // A hidden control is not part of what the user sees, so it must not count as a button or
        // a text.
        if (!::IsWindowVisible(child))
            continue;
        const std::wstring kind = ClassOf(child);
        // Window class names do not depend on case, so the comparison ignores it.
        if (_wcsicmp(kind.c_str(), L"Button") == 0)
            content.buttons.push_back(::GetDlgCtrlID(child));
        else if (_wcsicmp(kind.c_str(), L"Static") == 0 &&
                 (::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            // An icon control without an image is not counted, and it does not go among the texts
            // either.
            if (::SendMessageW(child, STM_GETICON, 0, 0) != 0)
                ++content.icons;
        } else
            content.texts.push_back(TextOf(child));
    }
    return content;
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Returns a visible window that the caller has to destroy. It is shown without being activated.
HWND MakeTopLevelWindow(const wchar_t* title) {
    // The static local registers the class on the first call alone; registering the same name
    // again would fail.
    static const ATOM registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = OwnerProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"MessageBoxTestOwner";
        return ::RegisterClassW(&windowClass);
    }();
    (void)registered;
    HWND window =
        ::CreateWindowExW(0, L"MessageBoxTestOwner", title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                          nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

// One set of buttons and the one to press in it.
struct Press_ {
    std::uint8_t buttons;
    int pressed; // MsgResult code, also the button's control ID
};

class PressedButton : public ::testing::TestWithParam<Press_> {};

} // namespace

TEST_P(PressedButton, IsTheCodeReturned) {
    // The description gives both the box shown and what the driver expects of it: the caption to
    // wait for and the number of buttons.
    const Press_ press = GetParam();
    const MessageBoxDescription box =
        DescribeMessageBox(MsgKind::Question, press.buttons, 0, 1, "Which one?");
    ModalDriver driver([&](DWORD thread) {
        HWND shown = WaitForBox(thread, box.caption);
        const BoxContent content = ContentOf(shown);
        // Checked before the press, while the box is still up to be counted.
        if (content.buttons.size() != box.buttons.size())
            throw StepFailed("the box shows " + std::to_string(content.buttons.size()) +
                             " buttons");
        Press(shown, press.pressed);
    });
    // Blocks until the driver's press ends the box, so the driver has to be started first.
    const int result = Win32ShowMessageBox(nullptr, box);
    EXPECT_EQ(driver.Finished(), "");
    EXPECT_EQ(result, press.pressed);
}

// OkHelp appears with OK alone because Help does not end the box, so there is no code to compare;
// the next test covers it.
INSTANTIATE_TEST_SUITE_P(EveryButtonOfEverySet, PressedButton,
                         ::testing::Values(Press_{MsgButtons::AbortRetryIgnore, MsgResult::Abort},
                                           Press_{MsgButtons::AbortRetryIgnore, MsgResult::Retry},
                                           Press_{MsgButtons::AbortRetryIgnore, MsgResult::Ignore},
                                           Press_{MsgButtons::OkHelp, MsgResult::Ok},
                                           Press_{MsgButtons::Ok, MsgResult::Ok},
                                           Press_{MsgButtons::OkCancel, MsgResult::Ok},
                                           Press_{MsgButtons::OkCancel, MsgResult::Cancel},
                                           Press_{MsgButtons::RetryCancel, MsgResult::Retry},
                                           Press_{MsgButtons::RetryCancel, MsgResult::Cancel},
                                           Press_{MsgButtons::YesNo, MsgResult::Yes},
                                           Press_{MsgButtons::YesNo, MsgResult::No},
                                           Press_{MsgButtons::YesNoCancel, MsgResult::Yes},
                                           Press_{MsgButtons::YesNoCancel, MsgResult::No},
                                           Press_{MsgButtons::YesNoCancel, MsgResult::Cancel}));

TEST(Win32MessageBox, HelpLeavesTheBoxUp) {
    const MessageBoxDescription box =
        DescribeMessageBox(MsgKind::Information, MsgButtons::OkHelp, 0, 1, "Help me");
    HWND owner = MakeTopLevelWindow(L"owner");
    // Shared by the two threads, hence atomic: the driver sets the first, the test's thread sets
    // the second once the call is back.
    std::atomic<bool> okPressed{false}, returned{false};
    ModalDriver driver([&](DWORD thread) {
        HWND shown = WaitForBox(thread, box.caption);
        // Posted in order: the box handles Help before OK.
        ::PostMessageW(shown, WM_COMMAND, IDHELP, 0);
        // OK goes to this very box: had Help ended it, the press would be lost and the call
        // would not return.
        okPressed = true;
        Press(shown, IDOK);
        // Keeps the driver waiting until the call has returned, so an OK that did not end the box
        // shows up as a failed step.
        WaitUntil([&] { return returned.load(); }, "the box to end on OK");
    });
    const int result = Win32ShowMessageBox(owner, box);
    // Must come before Finished, as the driver is still waiting for this flag.
    returned = true;
    EXPECT_TRUE(okPressed) << "the box ended before OK was pressed";
    EXPECT_EQ(driver.Finished(), "");
    EXPECT_EQ(result, MsgResult::Ok);
    ::DestroyWindow(owner);
}

TEST(Win32MessageBox, HoldsEveryWindowOfTheThreadUntilItEnds) {
    HWND owner = MakeTopLevelWindow(L"owner");
    // Not the owner of the box: disabling the owner alone would leave this window usable.
    HWND other = MakeTopLevelWindow(L"plot");
    const MessageBoxDescription box =
        DescribeMessageBox(MsgKind::Warning, MsgButtons::Ok, 0, 0, "Wait");
    // Both start as true, so the checks below fail if the driver did not get as far as reading
    // them.
    std::atomic<bool> otherEnabled{true}, ownerEnabled{true};
    ModalDriver driver([&](DWORD thread) {
        HWND shown = WaitForBox(thread, box.caption);
        // Read while the box is up and before OK is pressed, because the windows are enabled again
        // when it ends.
        ownerEnabled = ::IsWindowEnabled(owner) != FALSE;
        otherEnabled = ::IsWindowEnabled(other) != FALSE;
        Press(shown, IDOK);
    });
    Win32ShowMessageBox(owner, box);
    EXPECT_EQ(driver.Finished(), "");
    EXPECT_FALSE(ownerEnabled);
    EXPECT_FALSE(otherEnabled);
    // The box must undo what it did, for the owner and for the other window alike.
    EXPECT_TRUE(::IsWindowEnabled(owner));
    EXPECT_TRUE(::IsWindowEnabled(other));
    ::DestroyWindow(other);
    ::DestroyWindow(owner);
}

TEST(Win32MessageBox, WithoutCancelOrOkTheCloseBoxAndEscapeDoNothing) {
    const MessageBoxDescription box =
        DescribeMessageBox(MsgKind::Question, MsgButtons::YesNo, 0, 1, "Yes or no?");
    // Close and cancel are sent, not posted, so each has been handled before the next search for
    // the box. Finding it again shows that it survived, and No is left as the one answer that ends
    // it.
    ModalDriver driver([&](DWORD thread) {
        HWND shown = WaitForBox(thread, box.caption);
        ::SendMessageW(shown, WM_CLOSE, 0, 0);
        ::SendMessageW(WaitForBox(thread, box.caption), WM_COMMAND, IDCANCEL, 0);
        Press(WaitForBox(thread, box.caption), IDNO);
    });
    EXPECT_EQ(Win32ShowMessageBox(nullptr, box), MsgResult::No);
    EXPECT_EQ(driver.Finished(), "");
}

TEST(Win32MessageBox, TheCloseBoxAnswersCancelOrTheLoneOk) {
    // The close box gives Cancel where the set has it, and OK where that is the single button.
    for (const auto& [buttons, expected] : {std::pair{MsgButtons::OkCancel, MsgResult::Cancel},
                                            std::pair{MsgButtons::Ok, MsgResult::Ok}}) {
        const MessageBoxDescription box =
            DescribeMessageBox(MsgKind::Error, buttons, 0, 1, "Close me");
        ModalDriver driver(
            [&](DWORD thread) { ::PostMessageW(WaitForBox(thread, box.caption), WM_CLOSE, 0, 0); });
        EXPECT_EQ(Win32ShowMessageBox(nullptr, box), expected) << int{buttons};
        EXPECT_EQ(driver.Finished(), "");
    }
}

TEST(Win32MessageBox, PlainMessageAndErrorReportShowTheirTextWithOneOk) {
    struct Case {
        // The plain message and the error report take the same arguments, so one loop can show
        // both.
        void (*show)(HWND, const std::string&, const std::string&);
        int icons;
    };
    // The icon is what sets them apart here: none on the plain message, one on the error report.
    for (const Case& box : {Case{Win32ShowPlainMessage, 0}, Case{Win32ShowErrorReport, 1}}) {
        const std::string caption = "Varnello for QLX3.0 V1.5";
        // Shorter than the caption: the box must still show the caption whole.
        const std::string text = "ＩＤ.";
        // Filled on the driver's thread and compared after Finished, so it is declared outside the
        // lambda.
        BoxContent content;
        ModalDriver driver([&](DWORD thread) {
            HWND shown = WaitForBox(thread, caption);
            // Read before the press, since the controls are gone once the box has ended.
            content = ContentOf(shown);
            Press(shown, IDOK);
        });
        box.show(nullptr, caption, text);
        EXPECT_EQ(driver.Finished(), "");
        // Comparing the whole list proves both that OK is there and that no other button is shown.
        EXPECT_EQ(content.buttons, std::vector<int>{IDOK});
        EXPECT_EQ(content.icons, box.icons);
        EXPECT_TRUE(content.captionFits) << "the caption is cut off";
        // The text must match one control's text in full, but other controls with text are
        // allowed.
        EXPECT_NE(std::find(content.texts.begin(), content.texts.end(), WideFromUtf8(text)),
                  content.texts.end());
    }
}
