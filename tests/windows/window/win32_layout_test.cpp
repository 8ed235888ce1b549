// The Win32 window as Windows shows it, in both languages, right after start-up and again with
// the fields filled by detection and READ (the servo simulated inside the program): every child
// window's text fits its client area in the control's own font, and the child windows of each
// window stay inside it without overlapping one another. Only Win32 calls look at the window, so
// the check sees what the operator sees, whatever the widget set's own bookkeeping says.
#include "varnello/simulated/SimulatedPortDriver.h"
#include "window/controls/WidgetSet.h"
#include "window/form/Simulation.h"
#include "window/form/Varnello15_u.h"
#include "window/translations/Translation.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
// After the form's headers: windows.h makes VK_RETURN a macro, which the control classes declare
// as a constant of their own.
#include "varnello/system/WindowsText.h"

#include <windows.h>

using namespace varnello;
using windows_text::Utf8FromWide;

namespace {

std::wstring ClassOf(HWND window) {
    wchar_t name[128] = {};
    ::GetClassNameW(window, name, 128);
    return name;
}

std::wstring TextOf(HWND window) {
    std::wstring text(::GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(::GetWindowTextW(window, text.data(), int(text.size())));
    return text;
}

// How a window is named in a failure: its class, its text and its place on the screen.
std::string Describe(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return Utf8FromWide(ClassOf(window)) + " \"" + Utf8FromWide(TextOf(window)) + "\" at " +
           std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

std::vector<HWND> VisibleChildren(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::IsWindowVisible(child))
            children.push_back(child);
    return children;
}

// The width and height of `text` in the window's own font (WM_GETFONT; the system font when the
// control has none set, as it then draws in that).
SIZE Extent(HWND window, const std::wstring& text) {
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    if (!font)
        font = static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
    HDC dc = ::GetDC(window);
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return size;
}

// Where a control draws its text, across: the client width less what the control keeps for
// itself (the box of a check box or radio button, a push button's edges, the arrow of a list, an
// edit box's margins).
int RoomAcross(HWND window, const RECT& client) {
    const int width = client.right - client.left;
    const std::wstring kind = ClassOf(window);
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    if (_wcsicmp(kind.c_str(), L"Button") == 0) {
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return width - ::GetSystemMetrics(SM_CXMENUCHECK) - ::GetSystemMetrics(SM_CXEDGE);
        default:
            return width - 2 * ::GetSystemMetrics(SM_CXEDGE);
        }
    }
    if (_wcsicmp(kind.c_str(), L"ComboBox") == 0)
        return width - ::GetSystemMetrics(SM_CXVSCROLL) - 2 * ::GetSystemMetrics(SM_CXEDGE);
    if (_wcsicmp(kind.c_str(), L"Edit") == 0) {
        const LRESULT margins = ::SendMessageW(window, EM_GETMARGINS, 0, 0);
        return width - LOWORD(margins) - HIWORD(margins);
    }
    return width;
}

// The texts a control shows: its own, and for a list every row it can show in its field.
std::vector<std::wstring> TextsShown(HWND window) {
    std::vector<std::wstring> texts;
    if (_wcsicmp(ClassOf(window).c_str(), L"ComboBox") == 0) {
        const LRESULT rows = ::SendMessageW(window, CB_GETCOUNT, 0, 0);
        for (LRESULT row = 0; row < rows; ++row) {
            std::wstring text(::SendMessageW(window, CB_GETLBTEXTLEN, row, 0) + 1, L'\0');
            text.resize(::SendMessageW(window, CB_GETLBTEXT, row, LPARAM(text.data())));
            texts.push_back(text);
        }
        return texts;
    }
    const std::wstring own = TextOf(window);
    if (!own.empty())
        texts.push_back(own);
    return texts;
}

void ExpectTextFits(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    const int across = RoomAcross(window, client);
    const int down = client.bottom - client.top;
    for (const std::wstring& text : TextsShown(window)) {
        const SIZE size = Extent(window, text);
        EXPECT_LE(size.cx, across)
            << "\"" << Utf8FromWide(text) << "\" is cut off across in " << Describe(window);
        EXPECT_LE(size.cy, down) << "\"" << Utf8FromWide(text) << "\" is cut off in height in "
                                 << Describe(window);
    }
}

// The children of `parent` inside its client area and clear of one another, then the same for
// each child's own children. A list's own parts (its edit field) are the list's business.
void ExpectChildrenInsideWithoutOverlap(HWND parent, int& checked) {
    RECT area{};
    ::GetClientRect(parent, &area);
    ::MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
    const std::vector<HWND> children = VisibleChildren(parent);
    for (std::size_t i = 0; i < children.size(); ++i) {
        RECT place{}, inside{};
        ::GetWindowRect(children[i], &place);
        ::IntersectRect(&inside, &place, &area);
        EXPECT_TRUE(::EqualRect(&inside, &place))
            << Describe(children[i]) << " leaves " << Describe(parent);
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            RECT other{}, common{};
            ::GetWindowRect(children[j], &other);
            EXPECT_FALSE(::IntersectRect(&common, &place, &other))
                << Describe(children[i]) << " overlaps " << Describe(children[j]);
        }
        ExpectTextFits(children[i]);
        ++checked;
        if (_wcsicmp(ClassOf(children[i]).c_str(), L"ComboBox") != 0)
            ExpectChildrenInsideWithoutOverlap(children[i], checked);
    }
}

// The form's top-level window among this thread's: the one whose client area is the form's.
HWND FormWindow() {
    struct Search {
        HWND found = nullptr;
    } search;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            RECT client{};
            ::GetClientRect(window, &client);
            if (::IsWindowVisible(window) && client.right == 498 && client.bottom == 313) {
                reinterpret_cast<Search*>(data)->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A register that lists no port of the machine: a key that does not exist.
PortRegister NoMachinePorts() {
    return PortRegister("HKEY_CURRENT_USER\\Software\\Varnello\\NoSuchKey", "");
}

struct Case {
    UiLanguage language;
    const char* name;
};

class Win32Layout : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        SetLanguage(GetParam().language);
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("varnello-win32-layout-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        form = std::make_unique<TForm1>(
            std::vector<std::string>{"varnello"}, TForm1::StartUp::Run,
            WithSimulatedServo(Form1Environment{folder.string(), NoMachinePorts, {}}));
        form->Window->Show();
        Widgets().ProcessMessages();
        window = FormWindow();
        ASSERT_NE(window, nullptr) << "no top-level window with the form's 498x313 client area";
    }
    void TearDown() override {
        if (form)
            form->Window->Close();
        form.reset();
        SetLanguage(UiLanguage::Japanese);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void ExpectLayoutHolds() {
        Widgets().ProcessMessages();
        int checked = 0;
        ExpectChildrenInsideWithoutOverlap(window, checked);
        // Five panels and the controls on them: a window whose controls draw without child
        // windows would pass with nothing checked.
        EXPECT_GE(checked, 60) << "only " << checked << " child windows";
    }

    std::filesystem::path folder;
    std::unique_ptr<TForm1> form;
    HWND window = nullptr;
};

TEST_P(Win32Layout, AtStartUp) {
    ExpectLayoutHolds();
}

// A fixed-size dialog-style window in the middle of the screen, captioned with the status line.
TEST_P(Win32Layout, FixedSizeCentredWindowCaptionedWithTheStatus) {
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(Utf8FromWide(TextOf(window)), "Varnello for QLX3.0 V1.5 [COM OFF]");
    RECT outer{}, screen{};
    ::GetWindowRect(window, &outer);
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_LE(std::abs((outer.left + outer.right) - (screen.left + screen.right)), 2);
    EXPECT_LE(std::abs((outer.top + outer.bottom) - (screen.top + screen.bottom)), 2);
}

TEST_P(Win32Layout, WithTheFieldsOfADetectedServo) {
    ASSERT_EQ(form->CommPort->Item(form->CommPort->Count() - 1), "COM999");
    form->CommPort->SetItemIndex(form->CommPort->Count() - 1);
    form->CommPortCloseUp();
    form->IdNumber->SetItemIndex(0);
    form->IdNumberCloseUp();
    ASSERT_EQ(form->Window->Caption(), "Varnello for QLX3.0 V1.5 [ID>READ OK]");
    form->READ_BTNClick();
    ASSERT_EQ(form->Window->Caption(), "Varnello for QLX3.0 V1.5 [QLX>READ OK]");
    ExpectLayoutHolds();
}

INSTANTIATE_TEST_SUITE_P(Languages, Win32Layout,
                         testing::Values(Case{UiLanguage::Japanese, "Japanese"},
                                         Case{UiLanguage::English, "English"}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
