// The application object's last line of defence for errors.
#include "window/qt/VarnelloApplication.h"

#include "varnello/platform/ProgramArguments.h"
#include "window/controls/ErrorReport.h"

VarnelloApplication::VarnelloApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Name only: a display name would be appended to every window caption (see ApplicationTitle).
    setApplicationName(QStringLiteral("varnello"));
    // The core's complaints on stderr (a bad VARNELLO_PORTS entry) go under the same name.
    varnello::SetProgramName("varnello");
}

bool VarnelloApplication::notify(QObject* receiver, QEvent* event) {
    // Each dispatched event starts a chain of handlers of its own, also when an event loop runs
    // inside another handler's wait: its errors are reported here and end only that chain.
    HandlerErrorBoundary boundary;
    bool handled = false;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
