// The program's entry: the window's language, the application object of the Qt widget set, the
// main window, and the message loop until the window has closed.
#include "window/app/Help.h"
#include "window/form/Simulation.h"
#include "window/form/Varnello15_u.h"
#include "window/qt/DisplayCheck.h"
#include "window/qt/VarnelloApplication.h"
#include "window/translations/Language.h"
#include "window/translations/Translation.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace {
std::vector<std::string> Arguments(const QStringList& arguments) {
    std::vector<std::string> out;
    for (const QString& argument : arguments)
        out.push_back(argument.toStdString());
    return out;
}
} // namespace

int main(int argc, char** argv) {
    if (const auto text = HelpOrVersion(argc, argv)) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }
    // A bad language or an unknown option is refused before Qt starts, so its lines are all the
    // user sees.
    std::vector<std::string> arguments(argv, argv + argc);
    const char* languageVariable = std::getenv("VARNELLO_LANG");
    const LanguageChoice language =
        ChooseLanguage(arguments, languageVariable ? languageVariable : "");
    if (!language.error.empty()) {
        std::fprintf(stderr, "%s\n", language.error.c_str());
        return 2;
    }
    // The simulated line's options are taken out before the check, so that their values pass.
    std::vector<std::string> checked = language.arguments;
    const SimulationChoice simulation = TakeSimulationOptions(checked);
    if (!simulation.error.empty()) {
        std::fprintf(stderr, "varnello: %s\n", simulation.error.c_str());
        return 2;
    }
    if (const auto refusal = UnknownOptionRefusal(checked)) {
        std::fputs(refusal->c_str(), stderr);
        return 2;
    }
    if (!language.warning.empty())
        std::fprintf(stderr, "%s\n", language.warning.c_str());
    if (const auto message = MissingDisplayMessage(argc, argv)) {
        std::fprintf(stderr, "%s\n", message->toLocal8Bit().constData());
        return 2;
    }
    GuardPlatformStart(argc, argv);
    VarnelloApplication application(argc, argv);
    ApplicationIsUp();
    SetLanguage(language.language);
    // Qt has taken its own options (-platform ...) out of the command line by now.
    std::vector<std::string> formArguments =
        ChooseLanguage(Arguments(QCoreApplication::arguments()), {}).arguments;
    Form1Environment environment;
    // The same options, already checked, out of the form's command line.
    TakeSimulationOptions(formArguments);
    if (simulation.simulate)
        environment = WithSimulatedServo(std::move(environment), SimulatedPortFor(simulation));
    TForm1 Form1(std::move(formArguments), TForm1::StartUp::Run, std::move(environment));
    Form1.Window->Show();
    return application.exec();
}
