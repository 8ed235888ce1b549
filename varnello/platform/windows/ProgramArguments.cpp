#include "varnello/platform/ProgramArguments.h"

#include "varnello/system/WindowsText.h"

#include <shellapi.h>
#include <wchar.h>

namespace varnello {

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    ::SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) // out of memory: the ANSI arguments are better than none
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(windows_text::Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

std::string ExecutableName() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    // A path longer than the buffer comes back cut short, filling it: try a larger one.
    while ((length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    if (name.size() > 4 && ::_wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0)
        name.resize(name.size() - 4);
    return windows_text::Utf8FromWide(name);
}

} // namespace varnello
