// The Win32 write-refusal warning shown for real in both languages: its client area, the places,
// texts and font of its lines and its button are those of the description, no line is cut off,
// and each way of closing it ends it with the code it should.
// The control classes come before windows.h: their VK_RETURN constant would otherwise meet the
// system's macro of the same name.
// clang-format off
#include "window/dialogs/keikoku_u.h"
// clang-format on

#include "tests/windows/win32/dialogs/WindowDriver.h"
#include "varnello/system/WindowsText.h"
#include "window/translations/Translation.h"
#include "window/win32/dialogs/Win32Dialogs.h"
#include "window/win32/dialogs/WindowFont.h"

#include <gtest/gtest.h>

using namespace window_driver;

using varnello::windows_text::WideFromUtf8;

namespace {

HWND WaitForWarning(DWORD thread) {
    const std::wstring caption = WideFromUtf8(DescribeWriteRefusal().caption);
    return WaitFor(
        [&] {
            HWND shown = FindShown(thread, L"#32770");
            return shown != nullptr && TextOf(shown) == caption ? shown : nullptr;
        },
        "the write-refusal warning");
}

// A child's place in its parent's client area.
TRect PlaceOf(HWND child) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

int TextWidth(HWND control) {
    HDC dc = ::GetDC(control);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring text = TextOf(control);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return size.cx;
}

// What the test saw of the dialog, measured on its own thread while the dialog was up.
struct Seen {
    RECT client{};
    std::vector<std::string> problems;
};

void Look(HWND dialog, const WriteRefusalDialog& description, Seen& seen) {
    ::GetClientRect(dialog, &seen.client);
    auto problem = [&](const std::string& name, const std::string& what) {
        seen.problems.push_back(name + ": " + what);
    };
    for (std::size_t i = 0; i < description.lines.size(); ++i) {
        const WriteRefusalDialog::Line& line = description.lines[i];
        HWND label = nullptr;
        for (HWND child : Children(dialog))
            if (TextOf(child) == WideFromUtf8(line.text))
                label = child;
        if (label == nullptr) {
            problem(line.name, "not shown");
            continue;
        }
        const TRect place = PlaceOf(label);
        if (place.left != line.x || place.top != line.y)
            problem(line.name,
                    "at " + std::to_string(place.left) + "," + std::to_string(place.top));
        if (TextWidth(label) > place.width || place.left + TextWidth(label) > description.width)
            problem(line.name, "cut off");
        if (reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)) != Win32WindowFont())
            problem(line.name, "not in the window font");
    }
    HWND button = ::GetDlgItem(dialog, IDOK);
    if (button == nullptr)
        return problem("Button1", "not shown");
    const TRect place = PlaceOf(button);
    const TRect& wanted = description.button;
    if (place.left != wanted.left || place.top != wanted.top || place.width != wanted.width ||
        place.height != wanted.height)
        problem("Button1", "not at its place");
    if (TextOf(button) != WideFromUtf8(description.buttonCaption))
        problem("Button1", "wrong caption");
    // The default button, which Enter presses. (Where the focus is depends on which window
    // of the Wine server is in front, which tests running beside this one change.)
    if (LOWORD(::SendMessageW(dialog, DM_GETDEFID, 0, 0)) != IDOK ||
        (::GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) != BS_DEFPUSHBUTTON)
        problem("Button1", "not the default button");
}

class WriteRefusal : public ::testing::TestWithParam<UiLanguage> {
protected:
    void TearDown() override { SetLanguage(UiLanguage::Japanese); }
};

} // namespace

TEST_P(WriteRefusal, ShowsTheDescriptionInPixels) {
    SetLanguage(GetParam());
    const WriteRefusalDialog description = DescribeWriteRefusal();
    Seen seen;
    ModalDriver driver([&](DWORD thread) {
        HWND dialog = WaitForWarning(thread);
        Look(dialog, description, seen);
        ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(Win32ShowWriteRefusal(nullptr), IDOK);
    EXPECT_EQ(driver.Finished(), "");
    EXPECT_EQ(seen.client.right, description.width);
    EXPECT_EQ(seen.client.bottom, description.height);
    EXPECT_EQ(seen.problems, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, WriteRefusal,
                         ::testing::Values(UiLanguage::Japanese, UiLanguage::English));

TEST(WriteRefusalClosing, EachWayEndsItWithItsCode) {
    struct Way {
        const char* name;
        std::function<void(HWND)> close;
        int result;
    };
    auto key = [](WPARAM code) {
        return [code](HWND dialog) {
            // To the focused control, as the keyboard would deliver it.
            ::PostMessageW(::GetDlgItem(dialog, IDOK), WM_KEYDOWN, code, 0);
        };
    };
    const Way ways[] = {
        {"OK", [](HWND d) { ::PostMessageW(::GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }, IDOK},
        {"Enter", key(VK_RETURN), IDOK},
        {"Escape", key(VK_ESCAPE), IDCANCEL},
        {"close box", [](HWND d) { ::PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
    };
    for (const Way& way : ways) {
        ModalDriver driver([&](DWORD thread) { way.close(WaitForWarning(thread)); });
        EXPECT_EQ(Win32ShowWriteRefusal(nullptr), way.result) << way.name;
        EXPECT_EQ(driver.Finished(), "") << way.name;
    }
}
