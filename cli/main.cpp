// varnello-cli: the servo operations of the window for scripts and terminals. No window and no
// display: a core application, whose event loop the serial component waits in.
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/Commands.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnello-cli"));
    const PortRegister portRegister = PortRegister::FromSystem();
    const QStringList arguments = QCoreApplication::arguments();
    const CliParse parse = ParseCliArguments(arguments, portRegister);
    switch (parse.outcome) {
    case CliParse::Outcome::Help:
        std::fputs(parse.text.toUtf8().constData(), stdout);
        return kExitDone;
    case CliParse::Outcome::Error:
        CliOutput(arguments.contains(QStringLiteral("--json"))).Error(kExitUsage, parse.text);
        return kExitUsage;
    case CliParse::Outcome::Run:
        break;
    }
    return RunCli(parse.request, portRegister);
}
