// varnello.exe's entry on the Win32 widget set: the window's language, the main window, and the
// message loop until the window has closed. A window program has no console of its own, so
// --help, --version, a refused language and an unknown option go to the console it was started
// from.
#include "varnello/platform/ProgramArguments.h"
#include "window/app/Help.h"
#include "window/form/Simulation.h"
#include "window/form/Varnello15_u.h"
#include "window/translations/Language.h"
#include "window/translations/Translation.h"
#include "window/win32/Win32WidgetSet.h"

#include <commctrl.h>
#include <cstdio>
#include <cstdlib>

namespace {

// Standard output and error reach a console or a file: the ones the program was given (a pipe,
// a file, Wine's terminal), else the console of the program that started it, if it has one.
void ReachConsole() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output && output != INVALID_HANDLE_VALUE && ::GetFileType(output) != FILE_TYPE_UNKNOWN)
        return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

void Say(std::FILE* stream, const std::string& text) {
    ReachConsole();
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    // The wide command line, so that no argument loses a character the ANSI code page lacks.
    std::vector<std::string> arguments = varnello::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    if (const auto text = HelpOrVersion(static_cast<int>(pointers.size()), pointers.data())) {
        Say(stdout, *text);
        return 0;
    }
    const char* languageVariable = std::getenv("VARNELLO_LANG");
    const LanguageChoice language =
        ChooseLanguage(arguments, languageVariable ? languageVariable : "");
    if (!language.error.empty()) {
        Say(stderr, language.error + "\n");
        return 2;
    }
    std::vector<std::string> formArguments = language.arguments;
    const SimulationChoice simulation = TakeSimulationOptions(formArguments);
    if (!simulation.error.empty()) {
        Say(stderr, "varnello: " + simulation.error + "\n");
        return 2;
    }
    if (const auto refusal = UnknownOptionRefusal(formArguments)) {
        Say(stderr, *refusal);
        return 2;
    }
    if (!language.warning.empty())
        Say(stderr, language.warning + "\n");
    varnello::SetProgramName("varnello");

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    SetLanguage(language.language);
    Form1Environment environment;
    if (simulation.simulate)
        environment = WithSimulatedServo(std::move(environment), SimulatedPortFor(simulation));
    TForm1 Form1(std::move(formArguments), TForm1::StartUp::Run, std::move(environment));
    Form1.Window->Show();
    Win32Widgets().Loop().RunUntil([&] { return !Form1.Window->Visible(); });
    return 0;
}
