// The MOVE panel's menu and the plot window under Wine draw their texts in the window font, the
// face the form chose because it has Japanese, not in the system's menu font, which under Wine
// (Tahoma's stand-in) has none. The menu is shown for real and read back from the screen: the
// caption's ink must be the window font's, letter for letter.
#include "window/controls/WidgetSet.h"
#include "window/form/Simulation.h"
#include "window/form/Varnello15_u.h"
#include "window/translations/Translation.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>
// After the form's headers: windows.h makes VK_RETURN a macro, which the control classes declare
// as a constant of their own.
#include "varnello/system/WindowsText.h"
#include "window/win32/Win32WidgetSet.h"
#include "window/win32/dialogs/WindowFont.h"

#include <windows.h>

using namespace varnello;

namespace {

PortRegister NoMachinePorts() {
    return PortRegister("HKEY_CURRENT_USER\\Software\\Varnello\\NoSuchKey", "");
}

// Which pixels of a picture are ink: those that differ from its background.
struct Ink {
    int width = 0, height = 0;
    std::vector<bool> pixels;

    // The ink alone: cut to the smallest box around it.
    Ink Cropped() const {
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[static_cast<std::size_t>(y * width + x)]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        Ink cut;
        if (right < 0)
            return cut;
        cut.width = right - left + 1;
        cut.height = bottom - top + 1;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                cut.pixels.push_back(pixels[static_cast<std::size_t>(y * width + x)]);
        return cut;
    }
    bool operator==(const Ink&) const = default;
};

// The pixels of `source` (a window's or a memory DC) in `box`, as ink against `background`
// (CLR_INVALID: the colour most of them have).
Ink InkOf(HDC source, const RECT& box, COLORREF background) {
    Ink ink;
    ink.width = box.right - box.left;
    ink.height = box.bottom - box.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = ink.width;
    info.bmiHeader.biHeight = -ink.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC memory = ::CreateCompatibleDC(source);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, ink.width, ink.height, source, box.left, box.top, SRCCOPY);
    ::GdiFlush();
    const auto* pixel = static_cast<const std::uint32_t*>(bits);
    std::uint32_t back =
        GetRValue(background) << 16 | GetGValue(background) << 8 | GetBValue(background);
    if (background == CLR_INVALID) { // the colour most of the pixels have
        std::map<std::uint32_t, int> counts;
        for (int i = 0; i < ink.width * ink.height; ++i)
            ++counts[pixel[i] & 0xFFFFFF];
        for (const auto& [colour, count] : counts)
            if (count > counts[back])
                back = colour;
    }
    for (int i = 0; i < ink.width * ink.height; ++i)
        ink.pixels.push_back((pixel[i] & 0xFFFFFF) != back);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    return ink;
}

// `text` drawn in `font`, black on white, as ink.
Ink DrawnIn(HFONT font, const std::wstring& text) {
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    const RECT box{0, 0, 400, 40};
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, box.right, box.bottom);
    const HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    const HGDIOBJ oldFont = ::SelectObject(memory, font);
    ::FillRect(memory, &box, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::SetTextColor(memory, RGB(0, 0, 0));
    ::SetBkMode(memory, TRANSPARENT);
    ::TextOutW(memory, 4, 4, text.c_str(), static_cast<int>(text.size()));
    const Ink ink = InkOf(memory, box, RGB(255, 255, 255));
    ::SelectObject(memory, oldFont);
    ::SelectObject(memory, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return ink.Cropped();
}

std::wstring FaceOf(HFONT font) {
    LOGFONTW description{};
    ::GetObjectW(font, sizeof description, &description);
    return description.lfFaceName;
}

class Win32MenuFont : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("varnello-win32-menu-font-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        form = std::make_unique<TForm1>(
            std::vector<std::string>{"varnello"}, TForm1::StartUp::Run,
            WithSimulatedServo(Form1Environment{folder.string(), NoMachinePorts, {}}));
        form->Window->Show();
        Widgets().ProcessMessages();
    }
    void TearDown() override {
        if (form)
            form->Window->Close();
        form.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::unique_ptr<TForm1> form;
};

TEST_F(Win32MenuFont, TheMovePanelsMenuDrawsItsCaptionInTheWindowFont) {
    const std::wstring caption = windows_text::WideFromUtf8(Tr("TForm1", "位置のグラフ..."));
    const HWND panel = Handle(*form->MovePanel);
    // The pointer away from the menu, so that no item is highlighted when it is read.
    ::SetCursorPos(0, 0);
    Ink shown;
    bool found = false;
    const auto alive = std::make_shared<int>(0);
    Widgets().CallLater(300, alive, [&] {
        HWND menu = ::FindWindowW(L"#32768", nullptr);
        HMENU items = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0));
        // The menu has one item: its client area.
        RECT item{};
        if (menu && items && ::GetMenuItemCount(items) == 1 && ::GetClientRect(menu, &item)) {
            // Read from the screen, as the operator sees it.
            ::MapWindowPoints(menu, nullptr, reinterpret_cast<POINT*>(&item), 2);
            // Inside the frame the menu may draw in its client area.
            ::InflateRect(&item, -3, -3);
            ::UpdateWindow(menu);
            HDC dc = ::GetDC(nullptr);
            // Against the colour most of the item has (the menu's, or the highlight's).
            shown = InkOf(dc, item, CLR_INVALID).Cropped();
            ::ReleaseDC(nullptr, dc);
            found = true;
        }
        ::EndMenu();
    });
    POINT at{20, 20};
    ::ClientToScreen(panel, &at);
    ::SendMessageW(panel, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(panel), MAKELPARAM(at.x, at.y));
    ASSERT_TRUE(found) << "the menu did not come up";

    const Ink expected = DrawnIn(Win32WindowFont(), caption);
    ASSERT_GT(expected.width, 20) << "the window font drew no ink";
    EXPECT_EQ(shown.width, expected.width);
    EXPECT_EQ(shown.height, expected.height);
    EXPECT_TRUE(shown == expected) << "the menu's caption is not the window font's ink";

    // The comparison tells faces apart: the system's menu font, where it is another face, draws
    // the caption otherwise (under Wine's Tahoma, as boxes).
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HFONT menuFont = ::CreateFontIndirectW(&metrics.lfMenuFont);
    if (FaceOf(menuFont) != FaceOf(Win32WindowFont()))
        EXPECT_FALSE(DrawnIn(menuFont, caption) == expected);
    ::DeleteObject(menuFont);
}

BOOL CALLBACK CollectChild(HWND child, LPARAM found) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
    return TRUE;
}

TEST_F(Win32MenuFont, ThePlotWindowsControlsUseTheWindowFont) {
    form->PlotAction->OnClick();
    Widgets().ProcessMessages();
    const HWND plot = ::FindWindowW(L"VarnelloPlotWindow", nullptr);
    ASSERT_NE(plot, nullptr);
    std::vector<HWND> children;
    ::EnumChildWindows(plot, CollectChild, reinterpret_cast<LPARAM>(&children));
    int texts = 0;
    for (HWND child : children) {
        wchar_t kind[64] = {};
        ::GetClassNameW(child, kind, 64);
        if (std::wstring(kind) == L"VarnelloPlotCanvas")
            continue; // draws with the font itself (PlotPicture)
        ++texts;
        EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0)),
                  Win32WindowFont())
            << windows_text::Utf8FromWide(kind);
    }
    EXPECT_GE(texts, 5) << "the target box, its label, three buttons and the outcome line";
}

} // namespace
