// The program's entry: the application object, the window's language, the main window, and the
// message loop until the window has closed.
#include "window/app/Help.h"
#include "window/form/DisplayCheck.h"
#include "window/form/Language.h"
#include "window/form/Varnello15_u.h"
#include "window/form/VarnelloApplication.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (const auto text = HelpOrVersion(argc, argv)) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }
    // A bad language is refused before Qt starts, so its one line is all the user sees.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const LanguageChoice language =
        ChooseLanguage(arguments, qEnvironmentVariable("VARNELLO_LANG"));
    if (!language.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", language.error.toLocal8Bit().constData());
        return 2;
    }
    if (!language.warning.isEmpty())
        std::fprintf(stderr, "%s\n", language.warning.toLocal8Bit().constData());
    if (const auto message = MissingDisplayMessage(argc, argv)) {
        std::fprintf(stderr, "%s\n", message->toLocal8Bit().constData());
        return 2;
    }
    GuardPlatformStart(argc, argv);
    VarnelloApplication application(argc, argv);
    ApplicationIsUp();
    if (!InstallLanguage(language.language))
        std::fprintf(stderr, "varnello: the English texts could not be loaded\n");
    // Qt has taken its own options (-platform ...) out of the command line by now.
    TForm1 Form1(ChooseLanguage(QCoreApplication::arguments(), {}).arguments);
    Form1.show();
    return application.exec();
}
