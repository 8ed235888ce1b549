#include "varnello/platform/Terminal.h"

#include <windows.h>

namespace varnello {

std::optional<int> StandardErrorColumns() {
    const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // Only a console has a console mode: NUL, a pipe and a file do not.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode))
        return std::nullopt;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handle, &info) || info.srWindow.Right <= info.srWindow.Left)
        return 80;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

} // namespace varnello
