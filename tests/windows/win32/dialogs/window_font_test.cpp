// The window font draws every character of the window's texts, in Japanese and in English: each
// has a glyph of the font's own, and drawn it is neither blank nor the font's box for a missing
// character.
#include "varnello/system/WindowsText.h"
#include "window/translations/TranslationTable.h"
#include "window/win32/dialogs/WindowFont.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using varnello::windows_text::Utf8FromWide;
using varnello::windows_text::WideFromUtf8;

namespace {

// Every text the window shows in either language: the Japanese sources and their English
// translations.
std::vector<std::wstring> WindowTexts() {
    std::vector<std::wstring> texts;
    for (const TranslationEntry& entry : EnglishTranslations()) {
        texts.push_back(WideFromUtf8(entry.source));
        texts.push_back(WideFromUtf8(entry.translation));
    }
    return texts;
}

// A white bitmap of one glyph's cell, and the text drawn into it in black.
class GlyphCanvas {
public:
    static constexpr int kSize = 32;
    GlyphCanvas() : FDc(::CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kSize;
        info.bmiHeader.biHeight = -kSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        FBitmap = ::CreateDIBSection(FDc, &info, DIB_RGB_COLORS, &FBits, nullptr, 0);
        FOldBitmap = ::SelectObject(FDc, FBitmap);
        FOldFont = ::SelectObject(FDc, Win32WindowFont());
    }
    ~GlyphCanvas() {
        ::SelectObject(FDc, FOldFont);
        ::SelectObject(FDc, FOldBitmap);
        ::DeleteObject(FBitmap);
        ::DeleteDC(FDc);
    }
    GlyphCanvas(const GlyphCanvas&) = delete;
    GlyphCanvas& operator=(const GlyphCanvas&) = delete;

    // The pixels of `c` drawn, or of glyph 0 (the font's box for a missing character).
    std::vector<std::uint32_t> Drawn(wchar_t c, bool missingGlyph = false) {
        const RECT all{0, 0, kSize, kSize};
        ::FillRect(FDc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::SetTextColor(FDc, RGB(0, 0, 0));
        ::SetBkMode(FDc, TRANSPARENT);
        const WORD glyph = 0;
        if (missingGlyph)
            ::ExtTextOutW(FDc, 4, 4, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(&glyph), 1,
                          nullptr);
        else
            ::TextOutW(FDc, 4, 4, &c, 1);
        ::GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(FBits);
        return {pixels, pixels + kSize * kSize};
    }

private:
    HDC FDc;
    HBITMAP FBitmap = nullptr;
    void* FBits = nullptr;
    HGDIOBJ FOldBitmap = nullptr;
    HGDIOBJ FOldFont = nullptr;
};

bool Blank(const std::vector<std::uint32_t>& pixels) {
    for (const std::uint32_t pixel : pixels)
        if ((pixel & 0xFFFFFF) != 0xFFFFFF)
            return false;
    return true;
}

} // namespace

TEST(WindowFont, IsAJapaneseGothicAtTwelvePixels) {
    LOGFONTW font{};
    ASSERT_EQ(::GetObjectW(Win32WindowFont(), sizeof font, &font), int{sizeof font});
    RecordProperty("face", Utf8FromWide(font.lfFaceName));
    std::printf("window font: %ls, charset %d\n", font.lfFaceName, font.lfCharSet);
    EXPECT_EQ(font.lfHeight, -12);
    EXPECT_TRUE(FontHasEveryGlyph(Win32WindowFont(), L"ＣＯＭ 通信 ABC abc 123 ストレッチ"))
        << "the window font " << Utf8FromWide(font.lfFaceName) << " lacks characters of the window";
    EXPECT_EQ(Win32WindowFont(), Win32WindowFont()) << "made once";
}

TEST(WindowFont, IsTheFontItNamesNotAStandIn) {
    // A stand-in takes the name asked for, but its outline metrics name the font it is (the
    // tests' Wine prefix has one for MS PGothic).
    LOGFONTW font{};
    ::GetObjectW(Win32WindowFont(), sizeof font, &font);
    HDC dc = ::CreateCompatibleDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, Win32WindowFont());
    std::vector<char> metrics(::GetOutlineTextMetricsW(dc, 0, nullptr));
    ASSERT_FALSE(metrics.empty()) << "not an outline font";
    auto* outline = reinterpret_cast<OUTLINETEXTMETRICW*>(metrics.data());
    ::GetOutlineTextMetricsW(dc, static_cast<UINT>(metrics.size()), outline);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    const std::wstring face(reinterpret_cast<const wchar_t*>(
        metrics.data() + reinterpret_cast<std::size_t>(outline->otmpFaceName)));
    EXPECT_EQ(_wcsnicmp(face.c_str(), font.lfFaceName, wcslen(font.lfFaceName)), 0)
        << "asked for " << Utf8FromWide(font.lfFaceName) << ", drawn with " << Utf8FromWide(face);
}

TEST(WindowFont, HasAGlyphForEveryCharacterOfTheWindowsTexts) {
    const std::vector<std::wstring> texts = WindowTexts();
    ASSERT_GT(texts.size(), 100u) << "the translation table is missing";
    for (const std::wstring& text : texts)
        EXPECT_TRUE(FontHasEveryGlyph(Win32WindowFont(), text)) << Utf8FromWide(text);
}

TEST(WindowFont, DrawsNoCharacterAsTheMissingGlyphsBox) {
    std::set<wchar_t> characters;
    for (const std::wstring& text : WindowTexts())
        for (const wchar_t c : text)
            if (c > L' ')
                characters.insert(c);
    for (const wchar_t c : std::wstring_view(L"ＣＯＭ通信ABCabc123ストレッチ"))
        characters.insert(c);

    GlyphCanvas canvas;
    const std::vector<std::uint32_t> box = canvas.Drawn(0, true);
    // The check itself: a character no font has is drawn as that box.
    ASSERT_EQ(canvas.Drawn(L'\xE000'), box);
    std::wstring boxes, blanks;
    for (const wchar_t c : characters) {
        const std::vector<std::uint32_t> drawn = canvas.Drawn(c);
        if (drawn == box)
            boxes.push_back(c);
        else if (Blank(drawn))
            blanks.push_back(c);
    }
    EXPECT_EQ(Utf8FromWide(boxes), "") << "drawn as the missing glyph's box";
    EXPECT_EQ(Utf8FromWide(blanks), "") << "drawn as nothing";
    EXPECT_GT(characters.size(), 200u);
}

TEST(WindowFont, FindsMissingGlyphs) {
    // A private-use character no font of the window has, and a control character, which is not
    // drawn and so never counts.
    EXPECT_FALSE(FontHasEveryGlyph(Win32WindowFont(), L"abc\xE000"));
    EXPECT_TRUE(FontHasEveryGlyph(Win32WindowFont(), L"abc\n"));
}
