// The application object's last line of defence for errors.
#include "app/VarnelloApplication.h"

#include "app/ErrorReport.h"

VarnelloApplication::VarnelloApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Name only: a display name would be appended to every window caption (see ApplicationTitle).
    setApplicationName(QStringLiteral("varnello"));
}

bool VarnelloApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
