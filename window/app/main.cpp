// The program's entry: the application object, the main window, and the message loop until the
// window has closed.
#include "window/form/DisplayCheck.h"
#include "window/form/Varnello15_u.h"
#include "window/form/VarnelloApplication.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (const auto message = MissingDisplayMessage(argc, argv)) {
        std::fprintf(stderr, "%s\n", message->toLocal8Bit().constData());
        return 2;
    }
    GuardPlatformStart(argc, argv);
    VarnelloApplication application(argc, argv);
    ApplicationIsUp();
    TForm1 Form1(QCoreApplication::arguments());
    Form1.show();
    return application.exec();
}
