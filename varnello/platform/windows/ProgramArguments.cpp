#include "varnello/platform/ProgramArguments.h"

#include "varnello/ini/WindowsText.h"

#include <shellapi.h>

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

} // namespace varnello
