// The Win32 position plot for real under Wine: its window and controls, the PNG it writes (read
// back with GDI+'s own decoder, the line found where the samples put it), the CSV, a failing
// export, the step test's refusal, and the window outliving nothing of its owner.
#include "tests/windows/win32/dialogs/WindowDriver.h"
#include "varnello/system/WindowsText.h"
#include "window/win32/dialogs/WindowFont.h"
#include "window/win32/plot/PlotPicture.h"
#include "window/win32/plot/Win32PlotWindow.h"

#include <gtest/gtest.h>
#include <objidl.h>
// gdiplus.h wants the COM interfaces above.
#include <cmath>
#include <commdlg.h>
#include <dlgs.h>
#include <filesystem>
#include <fstream>
#include <gdiplus.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string TextOf(HWND window) {
    wchar_t text[512] = {};
    const int length = ::GetWindowTextW(window, text, 512);
    return varnello::windows_text::Utf8FromWide(std::wstring_view(text, length > 0 ? length : 0));
}

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// A picture decoded from a PNG file by GDI+, for its pixels.
class Decoded {
public:
    explicit Decoded(const fs::path& path) {
        static ULONG_PTR token = [] {
            Gdiplus::GdiplusStartupInput input;
            ULONG_PTR started = 0;
            Gdiplus::GdiplusStartup(&started, &input, nullptr);
            return started;
        }();
        (void)token;
        FBitmap = std::make_unique<Gdiplus::Bitmap>(path.wstring().c_str());
    }
    bool Ok() const { return FBitmap->GetLastStatus() == Gdiplus::Ok; }
    int Width() const { return static_cast<int>(FBitmap->GetWidth()); }
    int Height() const { return static_cast<int>(FBitmap->GetHeight()); }
    bool IsLine(int x, int y) const {
        if (x < 0 || y < 0 || x >= Width() || y >= Height())
            return false;
        Gdiplus::Color colour;
        FBitmap->GetPixel(x, y, &colour);
        return RGB(colour.GetR(), colour.GetG(), colour.GetB()) == kPlotLineColour;
    }
    // Whether a pixel of the line lies within `reach` pixels of (x, y).
    bool LineNear(int x, int y, int reach) const {
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                if (IsLine(x + dx, y + dy))
                    return true;
        return false;
    }

private:
    std::unique_ptr<Gdiplus::Bitmap> FBitmap;
};

class Win32PlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = ::CreateWindowExW(0, L"STATIC", L"form", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(owner);
        // Up from 7000 to 9000 in the first second, then standing.
        for (int i = 0; i <= 20; ++i)
            history.Add({i * 0.1, i <= 10 ? 7000 + 200 * i : 9000});
        plot = std::make_unique<Win32PlotWindow>(history, owner);
        ASSERT_TRUE(plot->Hwnd());
        folder = fs::temp_directory_path() /
                 ("varnello-plot-" + std::to_string(::GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        plot.reset();
        if (owner)
            ::DestroyWindow(owner);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    SIZE CanvasSize() const {
        RECT client{};
        ::GetClientRect(plot->Canvas(), &client);
        return {client.right, client.bottom};
    }

    HWND owner = nullptr;
    PositionHistory history;
    std::unique_ptr<Win32PlotWindow> plot;
    fs::path folder;
};

TEST_F(Win32PlotTest, IsAnOwnedWindowWithTheTextsOfThePlot) {
    EXPECT_EQ(::GetWindow(plot->Hwnd(), GW_OWNER), owner);
    EXPECT_EQ(::GetWindowLongPtrW(plot->Hwnd(), GWL_STYLE) & WS_CHILD, 0);
    const struct {
        HWND window;
        const char* text;
    } texts[] = {{plot->Hwnd(), "位置のグラフ"},
                 {plot->StepButton(), "ステップ"},
                 {plot->CsvButton(), "CSV保存..."},
                 {plot->PngButton(), "PNG保存..."}};
    for (const auto& t : texts)
        EXPECT_EQ(TextOf(t.window), t.text);
    // The font draws every character the picture and the controls show, none as a box.
    EXPECT_TRUE(FontHasEveryGlyph(Win32WindowFont(),
                                  L"位置のグラフ 角度 [°] 時間 [s] 目標 ステップ CSV保存... "
                                  L"-0123456789 に保存しました できません:"));

    EXPECT_FALSE(plot->Visible());
    plot->Show();
    EXPECT_TRUE(plot->Visible());
    EXPECT_TRUE(::IsWindowVisible(plot->Hwnd()));
    // The close box hides it; the form shows the same window again.
    ::SendMessageW(plot->Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(plot->Visible());
    EXPECT_TRUE(::IsWindow(plot->Hwnd()));
    plot->Show();
    EXPECT_TRUE(plot->Visible());
}

TEST_F(Win32PlotTest, GoesWithItsOwnerAndStaysHarmless) {
    plot->Show();
    ASSERT_TRUE(::DestroyWindow(owner));
    owner = nullptr;
    EXPECT_EQ(plot->Hwnd(), nullptr);
    EXPECT_FALSE(plot->Visible());
    plot->Refresh();
    plot->Show();
    const fs::path path = folder / "after.png";
    EXPECT_FALSE(plot->ExportPng(path.string()));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(plot->Outcome().rfind(path.string() + " に保存できません: ", 0), 0u)
        << plot->Outcome();
}

TEST_F(Win32PlotTest, ExportPngWritesAPngOfThePlotsSize) {
    plot->Show();
    const fs::path path = folder / "plot.png";
    std::ofstream(path) << "an older file";
    ASSERT_TRUE(plot->ExportPng(path.string())) << plot->Outcome();
    EXPECT_EQ(plot->Outcome(), path.string() + " に保存しました");
    EXPECT_EQ(TextOf(plot->OutcomeLine()), plot->Outcome());

    const std::string png = ReadAll(path);
    ASSERT_GE(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    const SIZE size = CanvasSize();
    EXPECT_GT(size.cx, 300);
    EXPECT_EQ(BigEndian(png, 16), static_cast<std::uint32_t>(size.cx));
    EXPECT_EQ(BigEndian(png, 20), static_cast<std::uint32_t>(size.cy));
    // The file was replaced whole, and no temporary is left beside it.
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"plot.png"});
}

TEST_F(Win32PlotTest, APngThatCannotBeWrittenNamesTheFileAndLeavesNothing) {
    const fs::path path = folder / "missing" / "plot.png";
    EXPECT_FALSE(plot->ExportPng(path.string()));
    const std::string prefix = path.string() + " に保存できません: ";
    const std::string outcome = plot->Outcome();
    ASSERT_EQ(outcome.rfind(prefix, 0), 0u) << outcome;
    EXPECT_GT(outcome.size(), prefix.size()) << "no reason after the name";
    EXPECT_EQ(TextOf(plot->OutcomeLine()), outcome);
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_TRUE(FilesIn(folder).empty());
}

// The line in the written PNG lies where the samples and the scales put it: the scales' ends on
// the frame's edges, the lowest position at the bottom.
TEST_F(Win32PlotTest, TheLineLiesWhereTheHistorySays) {
    plot->Show();
    const fs::path path = folder / "line.png";
    ASSERT_TRUE(plot->ExportPng(path.string())) << plot->Outcome();
    const Decoded picture(path);
    ASSERT_TRUE(picture.Ok());
    const SIZE size = CanvasSize();
    ASSERT_EQ(picture.Width(), size.cx);

    const PlotAxes axes = AxesFor(history);
    HDC dc = ::CreateCompatibleDC(nullptr);
    const PlotFrame frame = FrameFor(dc, size, Win32WindowFont(), axes);
    ::DeleteDC(dc);
    const auto x = [&](double seconds) {
        return static_cast<int>(
            std::lround(frame.left + (seconds - axes.time.low) / (axes.time.high - axes.time.low) *
                                         (frame.right - frame.left)));
    };
    const auto y = [&](double position) {
        return static_cast<int>(
            std::lround(frame.bottom - (position - axes.position.low) /
                                           (axes.position.high - axes.position.low) *
                                           (frame.bottom - frame.top)));
    };
    const struct {
        double seconds;
        int position;
    } on[] = {{0.3, 7600}, {0.7, 8400}, {1.6, 9000}};
    for (const auto& sample : on) {
        EXPECT_TRUE(picture.LineNear(x(sample.seconds), y(sample.position), 2))
            << sample.seconds << " s at " << x(sample.seconds) << ", " << y(sample.position);
        // Not upside down: nothing of the line where the scale turned over would put it.
        const double mirrored = axes.position.low + axes.position.high - sample.position;
        EXPECT_FALSE(picture.LineNear(x(sample.seconds), y(mirrored), 2)) << sample.seconds;
    }
    // Nothing of the line outside the frame.
    int outside = 0;
    for (int px = 0; px < picture.Width(); ++px)
        for (int py = 0; py < picture.Height(); ++py)
            if ((px < frame.left || px > frame.right || py < frame.top || py > frame.bottom) &&
                picture.IsLine(px, py))
                ++outside;
    EXPECT_EQ(outside, 0);
}

TEST_F(Win32PlotTest, StepShowsTheReasonItWasRefused) {
    plot->Show();
    std::vector<std::string> asked;
    const std::string refusal = "目標は 0〜16383 の数で入力してください";
    plot->StepRequested = [&](const std::string& typed) {
        asked.push_back(typed);
        return refusal;
    };
    ::SetWindowTextW(plot->Target(), L"abc");
    ::SendMessageW(plot->StepButton(), BM_CLICK, 0, 0);
    EXPECT_EQ(asked, std::vector<std::string>{"abc"});
    EXPECT_EQ(plot->Outcome(), refusal);
    EXPECT_EQ(TextOf(plot->OutcomeLine()), refusal);
    // Enter in the box asks as the button does.
    ::SetWindowTextW(plot->Target(), L"16384");
    ::SendMessageW(plot->Target(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"abc", "16384"}));
}

TEST_F(Win32PlotTest, TheKeyboardGoesRoundTheControls) {
    plot->Show();
    ::SetFocus(plot->Target());
    ASSERT_EQ(::GetFocus(), plot->Target());
    const HWND order[] = {plot->StepButton(), plot->CsvButton(), plot->PngButton(), plot->Target()};
    for (HWND next : order) {
        ::SendMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        EXPECT_EQ(::GetFocus(), next);
    }
    // The window, when it gets the focus back, hands it to the control that had it last.
    ::SetFocus(plot->CsvButton());
    ::SetFocus(plot->Hwnd());
    EXPECT_EQ(::GetFocus(), plot->CsvButton());
    // Enter on a button presses it.
    std::vector<std::string> filters;
    plot->ExportPath = [&](const std::string& filter, const std::string&) {
        filters.push_back(filter);
        return std::string();
    };
    ::SetFocus(plot->CsvButton());
    ::SendMessageW(plot->CsvButton(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(filters, std::vector<std::string>{"CSV (*.csv)"});
}

TEST_F(Win32PlotTest, TheButtonsAskWhereAndExport) {
    plot->Show();
    std::vector<std::string> filters;
    fs::path answer;
    plot->ExportPath = [&](const std::string& filter, const std::string& extension) {
        filters.push_back(filter + " " + extension);
        return answer.string();
    };
    answer = folder / "samples.csv";
    ::SendMessageW(plot->CsvButton(), BM_CLICK, 0, 0);
    EXPECT_EQ(ReadAll(answer), history.Csv());
    answer = folder / "picture.png";
    ::SendMessageW(plot->PngButton(), BM_CLICK, 0, 0);
    EXPECT_EQ(ReadAll(answer).substr(0, 4), "\x89PNG");
    EXPECT_EQ(filters, (std::vector<std::string>{"CSV (*.csv) .csv", "PNG (*.png) .png"}));
    // A cancelled dialog writes nothing and keeps the last outcome.
    const std::string before = plot->Outcome();
    answer.clear();
    ::SendMessageW(plot->PngButton(), BM_CLICK, 0, 0);
    EXPECT_EQ(plot->Outcome(), before);
    EXPECT_EQ(FilesIn(folder).size(), 2u);
}

// Without an answer of the test's, the buttons ask the system's save dialog, over the plot, with
// the export's filter; a name typed without an extension gets the export's, so the CSV and then
// the PNG saved as "step1" are two files, and neither save asks whether to replace a file.
TEST_F(Win32PlotTest, TheButtonsAskTheSaveDialogAndGiveTheNameItsExtension) {
    using namespace window_driver;
    plot->Show();
    const struct {
        HWND button;
        const wchar_t* filter;
        fs::path typed, written;
    } cases[] = {
        {plot->CsvButton(), L"CSV (*.csv)", folder / "step1", folder / "step1.csv"},
        {plot->PngButton(), L"PNG (*.png)", folder / "step1", folder / "step1.png"},
        {plot->PngButton(), L"PNG (*.png)", folder / "asked.png", folder / "asked.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.string());
        const HWND over = plot->Hwnd();
        std::wstring filterShown;
        ModalDriver driver([&](DWORD thread) {
            const HWND dialog = WaitForShown(thread, L"#32770", over);
            const HWND types = ::GetDlgItem(dialog, cmb1);
            wchar_t text[128] = {};
            ::SendMessageW(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
            filterShown = text;
            // The name box: a combo box in some versions of the dialog, an edit box in others.
            const HWND name = ::GetDlgItem(dialog, cmb13) ? ::GetDlgItem(dialog, cmb13)
                                                          : ::GetDlgItem(dialog, edt1);
            if (!name)
                throw StepFailed("the save dialog has no name box");
            ::SetWindowTextW(name, c.typed.wstring().c_str());
            ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            // A dialog that stays up (behind a question, say) fails the step, and the driver
            // closes it.
            WaitUntil([dialog] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); },
                      "the save dialog to take the name");
        });
        ::SendMessageW(c.button, BM_CLICK, 0, 0);
        EXPECT_EQ(driver.Finished(), "");
        EXPECT_EQ(filterShown, c.filter);
        EXPECT_EQ(plot->Outcome(), c.written.string() + " に保存しました");
    }
    EXPECT_EQ(ReadAll(folder / "step1.csv"), history.Csv());
    EXPECT_EQ(ReadAll(folder / "step1.png").substr(0, 4), "\x89PNG");
    EXPECT_EQ(FilesIn(folder).size(), 3u);
}

} // namespace
