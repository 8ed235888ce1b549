#include "core/platform/PortOpenFailureText.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {
std::string Narrow(const wchar_t* text, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// The system's message in `language`; empty when it has none there.
std::string SystemMessage(DWORD error, DWORD language) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? Narrow(text, static_cast<int>(length)) : std::string();
    if (text != nullptr)
        ::LocalFree(text);
    // The messages end in a full stop and a line break; the callers put them into a sentence.
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}
} // namespace

std::string OsErrorText(int osError) {
    const DWORD error = static_cast<DWORD>(osError);
    // English first, as on Linux; a system without English messages gives its own language.
    std::string message = SystemMessage(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (message.empty())
        message = SystemMessage(error, 0);
    if (message.empty())
        message = "system error " + std::to_string(error);
    return message;
}

std::string PortOpenFailureText(const PortOpenFailure& failure, const std::string& /*devicePath*/) {
    switch (failure.Error) {
    case PortOpenError::NoSuchPort:
        return "no such port; is the adapter plugged in?";
    case PortOpenError::AccessDenied:
        return "access denied";
    case PortOpenError::Busy:
        return "the port is in use by another program";
    case PortOpenError::NotASerialPort:
        return "this is not a serial port";
    case PortOpenError::Failed:
        return OsErrorText(failure.OsError);
    case PortOpenError::None:
        break;
    }
    return {};
}
