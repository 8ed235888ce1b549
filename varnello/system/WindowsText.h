// Texts and paths at the Windows API. The core keeps texts and paths in UTF-8; the system's wide
// calls take UTF-16, and its error texts come back in UTF-16. Only sources built for Windows
// include this header; elsewhere it is empty.
#pragma once

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "varnello/system/SystemReason.h"

#include <string>
#include <string_view>
#include <windows.h>

namespace varnello {

namespace windows_text {

// Bytes that are not UTF-8 become U+FFFD, so such a name leads nowhere rather than elsewhere.
inline std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

inline std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// The system's own text for an error code in `language` (0: the system's choice), without its
// closing full stop and line end; empty when it has none.
inline std::string SystemMessage(DWORD code, DWORD language) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? Utf8FromWide(std::wstring_view(buffer, length)) : "";
    if (buffer != nullptr)
        ::LocalFree(buffer);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

// The reason for an error code, to go after a colon as the texts of other systems do: in English
// first, as on Linux; a system without English messages gives its own language.
inline std::string SystemErrorText(DWORD code) {
    std::string text = SystemMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty())
        text = SystemMessage(code, 0);
    return text.empty() ? "system error " + std::to_string(code) : AsReasonClause(text);
}

// A path as the wide calls take it: full, and with the "\\?\" prefix, so that a long path works
// without the process being marked long-path aware. `device` is set for a name in the system's
// device space ("\\.\COM3", "\\.\pipe\x") and for a name the system takes for a device of its
// own (NUL, CON, COM1 ... in any folder): no file can be either.
struct SystemPath {
    std::wstring path;
    bool device = false;
};

inline bool StartsWithPrefix(std::wstring_view path, wchar_t marker) {
    // "\\?\" or "\\.\", with either separator
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    return path.size() >= 4 && separator(path[0]) && separator(path[1]) && path[2] == marker &&
           separator(path[3]);
}

inline SystemPath SystemPathFor(const std::string& fileName) {
    const std::wstring given = WideFromUtf8(fileName);
    // Already in the system's own form: taken as it is.
    if (StartsWithPrefix(given, L'?') || StartsWithPrefix(given, L'.'))
        return {given, StartsWithPrefix(given, L'.')};
    const DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return {given, false}; // an empty name: the calls fail on it with their own reason
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return {given, false};
    full.resize(length);
    if (StartsWithPrefix(full, L'.'))
        return {full, true};
    if (full.starts_with(L"\\\\")) // a share: \\server\share\...
        return {L"\\\\?\\UNC\\" + full.substr(2), false};
    return {L"\\\\?\\" + full, false};
}

} // namespace windows_text

} // namespace varnello

#endif
