// Prints what another program's window shows, for the window tests that drive it from outside:
// every child window of the top-level window with the given caption (or, with --form, the one
// whose client area is the form's 498x313), one line each: its class, its place in the top-level
// window's client area (left top width height) and its text, tab-separated, in UTF-8. The texts
// come through WM_GETTEXT, which the system carries across processes, so an edit box gives what
// it holds now. Exit status 1 when no such window is there.
//   window_texts.exe --form | CAPTION
#include "varnello/system/WindowsText.h"

#include <cstdio>
#include <string>
#include <windows.h>

using varnello::windows_text::Utf8FromWide;

namespace {

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, 1024, LPARAM(text), SMTO_ABORTIFHUNG, 2000,
                               &length))
        return L"";
    return std::wstring(text, length);
}

struct Search {
    std::wstring caption; // empty: the form, found by its client size
    HWND found = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (!::IsWindowVisible(window))
        return TRUE;
    if (search->caption.empty()) {
        RECT client{};
        ::GetClientRect(window, &client);
        if (client.right == 498 && client.bottom == 313)
            search->found = window;
    } else if (TextOf(window) == search->caption) {
        search->found = window;
    }
    return search->found ? FALSE : TRUE;
}

HWND g_top = nullptr;

BOOL CALLBACK Print(HWND child, LPARAM) {
    if (!::IsWindowVisible(child))
        return TRUE;
    wchar_t kind[128] = {};
    ::GetClassNameW(child, kind, 128);
    RECT place{};
    ::GetWindowRect(child, &place);
    ::MapWindowPoints(nullptr, g_top, reinterpret_cast<POINT*>(&place), 2);
    std::wstring text = TextOf(child);
    for (wchar_t& c : text)
        if (c == L'\t' || c == L'\n' || c == L'\r')
            c = L' ';
    std::printf("%s\t%ld %ld %ld %ld\t%s\n", Utf8FromWide(kind).c_str(), place.left, place.top,
                place.right - place.left, place.bottom - place.top, Utf8FromWide(text).c_str());
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: window_texts.exe --form | CAPTION\n", stderr);
        return 2;
    }
    Search search;
    if (std::wstring(argv[1]) != L"--form")
        search.caption = argv[1];
    ::EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return 1;
    g_top = search.found;
    std::printf("%s\n", Utf8FromWide(TextOf(search.found)).c_str()); // the caption first
    ::EnumChildWindows(search.found, Print, 0);
    std::fflush(stdout);
    return 0;
}
