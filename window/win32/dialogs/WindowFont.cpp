// The window font: the first installed face of a list that really is that face and draws every
// character the window shows. Wine lists some faces it only substitutes (its "MS UI Gothic" drew
// Latin letters as boxes), so a face is taken only when the font selected under its name names
// itself so and has the glyphs of a probe text in Japanese and Latin.
#include "window/win32/dialogs/WindowFont.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kPixelHeight = 12;

// Full-width and half-width Latin, digits, kanji and katakana, as the window shows them.
constexpr std::wstring_view kProbe = L"ＣＯＭ 通信 ABC abc 123 ストレッチ";

struct Candidate {
    const wchar_t* face;
    // The family names the font's own name table must hold for the face to be genuine; none:
    // any font selected under the face's name is genuine enough.
    std::vector<std::wstring> ownNames;
};

// MS PGothic first, as the form was drawn; IPA for Wine (fonts-ipafont-gothic); then the UI faces
// of Windows installations without MS PGothic.
const std::vector<Candidate>& Candidates() {
    static const std::vector<Candidate> list = {
        {L"ＭＳ Ｐゴシック", {L"MS PGothic", L"ＭＳ Ｐゴシック"}},
        {L"MS PGothic", {L"MS PGothic", L"ＭＳ Ｐゴシック"}},
        {L"IPAPGothic", {}},
        {L"IPAGothic", {}},
        {L"Yu Gothic UI", {}},
        {L"Meiryo UI", {}},
    };
    return list;
}

std::wstring Folded(std::wstring_view text) {
    std::wstring folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return folded;
}

int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM names) {
    reinterpret_cast<std::set<std::wstring>*>(names)->insert(Folded(font->lfFaceName));
    return 1;
}

std::set<std::wstring> InstalledFamilies(HDC dc) {
    std::set<std::wstring> names;
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExW(dc, &all, CollectFamily, reinterpret_cast<LPARAM>(&names), 0);
    return names;
}

// A device context with `font` selected, for as long as it lives.
class FontContext {
public:
    explicit FontContext(HFONT font) : FDc(::CreateCompatibleDC(nullptr)) {
        if (FDc != nullptr)
            FOld = ::SelectObject(FDc, font);
    }
    ~FontContext() {
        if (FDc != nullptr) {
            ::SelectObject(FDc, FOld);
            ::DeleteDC(FDc);
        }
    }
    FontContext(const FontContext&) = delete;
    FontContext& operator=(const FontContext&) = delete;
    HDC Dc() const { return FDc; }

private:
    HDC FDc;
    HGDIOBJ FOld = nullptr;
};

std::uint16_t BigEndian16(const std::vector<unsigned char>& data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

// The family (1) and full (4) names of the selected font's name table in the Windows platform's
// UTF-16 records: a substitute shows the names of the font it really is.
std::vector<std::wstring> OwnNames(HDC dc) {
    constexpr DWORD kNameTable = 'e' << 24 | 'm' << 16 | 'a' << 8 | 'n'; // "name", little-endian
    const DWORD size = ::GetFontData(dc, kNameTable, 0, nullptr, 0);
    if (size == GDI_ERROR || size < 6)
        return {};
    std::vector<unsigned char> data(size);
    if (::GetFontData(dc, kNameTable, 0, data.data(), size) != size)
        return {};
    std::size_t count = BigEndian16(data, 2);
    const std::size_t strings = BigEndian16(data, 4);
    std::vector<std::wstring> names;
    for (std::size_t record = 6; record + 12 <= size && count-- > 0; record += 12) {
        const auto platform = BigEndian16(data, record);
        const auto nameId = BigEndian16(data, record + 6);
        const std::size_t length = BigEndian16(data, record + 8);
        const std::size_t offset = strings + BigEndian16(data, record + 10);
        if (platform != 3 || (nameId != 1 && nameId != 4) || offset + length > size)
            continue;
        std::wstring name;
        for (std::size_t at = offset; at + 1 < offset + length; at += 2)
            name.push_back(static_cast<wchar_t>(BigEndian16(data, at)));
        names.push_back(Folded(name));
    }
    return names;
}

bool IsGenuine(HFONT font, const Candidate& candidate) {
    const FontContext context(font);
    if (context.Dc() == nullptr)
        return false;
    // The system names the font it took; a Japanese system may give the face's Japanese name.
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(context.Dc(), LF_FACESIZE, face);
    const auto isNamed = [&candidate](const std::wstring& name) {
        return name == Folded(candidate.face) ||
               std::any_of(candidate.ownNames.begin(), candidate.ownNames.end(),
                           [&name](const std::wstring& own) { return Folded(own) == name; });
    };
    if (!isNamed(Folded(face)))
        return false;
    if (candidate.ownNames.empty())
        return true;
    const std::vector<std::wstring> own = OwnNames(context.Dc());
    return std::any_of(own.begin(), own.end(), isNamed);
}

HFONT MakeFont(LOGFONTW description) {
    description.lfHeight = -kPixelHeight;
    description.lfWidth = 0;
    description.lfQuality = DEFAULT_QUALITY;
    return ::CreateFontIndirectW(&description);
}

// The first candidate that is installed, genuine and complete, in the Shift-JIS character set
// the form was designed with or, where the system maps that to another face, the default one.
HFONT FirstUsableCandidate() {
    const FontContext screen(nullptr);
    if (screen.Dc() == nullptr)
        return nullptr;
    const std::set<std::wstring> installed = InstalledFamilies(screen.Dc());
    for (const Candidate& candidate : Candidates()) {
        if (installed.count(Folded(candidate.face)) == 0)
            continue;
        for (const BYTE charset : {BYTE{SHIFTJIS_CHARSET}, BYTE{DEFAULT_CHARSET}}) {
            LOGFONTW description{};
            description.lfCharSet = charset;
            description.lfWeight = FW_NORMAL;
            wcsncpy(description.lfFaceName, candidate.face, LF_FACESIZE - 1);
            HFONT font = MakeFont(description);
            if (font != nullptr && IsGenuine(font, candidate) && FontHasEveryGlyph(font, kProbe))
                return font;
            if (font != nullptr)
                ::DeleteObject(font);
        }
    }
    return nullptr;
}

HFONT MessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        if (HFONT font = MakeFont(metrics.lfMessageFont))
            return font;
    }
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

} // namespace

bool FontHasEveryGlyph(HFONT font, std::wstring_view text) {
    std::wstring shown;
    for (const wchar_t c : text)
        if (c >= L' ' && c != 0x7f)
            shown.push_back(c);
    if (shown.empty())
        return true;
    const FontContext context(font);
    if (context.Dc() == nullptr)
        return false;
    std::vector<WORD> glyphs(shown.size());
    const DWORD converted =
        ::GetGlyphIndicesW(context.Dc(), shown.c_str(), static_cast<int>(shown.size()),
                           glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    return converted == shown.size() &&
           std::find(glyphs.begin(), glyphs.end(), WORD{0xFFFF}) == glyphs.end();
}

HFONT Win32WindowFont() {
    static const HFONT font = [] {
        HFONT chosen = FirstUsableCandidate();
        return chosen != nullptr ? chosen : MessageFont();
    }();
    return font;
}
