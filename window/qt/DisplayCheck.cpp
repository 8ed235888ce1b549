// The display check of the program's entry.
#include "window/qt/DisplayCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A word the shell takes as it is, else in single quotes.
QString ShellWord(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:=@%,-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

} // namespace

QString ProgramForAdvice(const QString& typed) {
    if (typed.isEmpty())
        return QStringLiteral("varnello");
    // A bare name was found on PATH, where xvfb-run finds it too; a path is made absolute, so the
    // advice works from whatever folder the user is in.
    if (!typed.contains(QLatin1Char('/')))
        return ShellWord(typed);
    return ShellWord(QDir::cleanPath(QFileInfo(typed).absoluteFilePath()));
}

namespace {

QString Advice(int argc, char** argv) {
    const QString program =
        ProgramForAdvice(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
    return QStringLiteral("; run it under a virtual display, for example: xvfb-run -a ") + program;
}

bool PlatformChosenOnCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

QString gAdvice;
QString gFirstPlatformWarning;
QtMessageHandler gQtHandler = nullptr;

// Before the application is up, Qt explains a platform failure in several warnings and then
// aborts; the user gets one line instead, naming the first cause.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool platform = context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
    if (type == QtFatalMsg) {
        const QString cause = gFirstPlatformWarning.isEmpty() ? text : gFirstPlatformWarning;
        std::fprintf(stderr, "varnello: the display cannot be used (%s)%s\n",
                     cause.section(QLatin1Char('\n'), 0, 0).toLocal8Bit().constData(),
                     gAdvice.toLocal8Bit().constData());
        std::_Exit(2);
    }
    if (platform) {
        if (gFirstPlatformWarning.isEmpty() && (type == QtWarningMsg || type == QtCriticalMsg))
            gFirstPlatformWarning = text;
        return;
    }
    if (gQtHandler)
        gQtHandler(type, context, text);
}

} // namespace

std::optional<QString> MissingDisplayMessage(int argc, char** argv,
                                             const DisplayEnvironment& environment) {
    // A platform chosen on the command line or in the environment is the user's decision.
    if (PlatformChosenOnCommandLine(argc, argv))
        return std::nullopt;
    const QString platform = environment.getenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        return std::nullopt;
    const QString display = environment.getenv("DISPLAY");
    if (platform.isEmpty() && display.isEmpty() &&
        !environment.getenv("WAYLAND_DISPLAY").isEmpty() &&
        environment.platformPluginExists(QStringLiteral("wayland")))
        return std::nullopt;

    if (display.isEmpty())
        return QStringLiteral("varnello: no display found (DISPLAY is not set)") +
               Advice(argc, argv);

    // A local display ":N" or "unix:N" lives behind a socket; a remote one is checked by Qt.
    static const QRegularExpression local(QStringLiteral("^(unix)?:(\\d+)(\\.\\d+)?$"));
    const QRegularExpressionMatch match = local.match(display);
    if (match.hasMatch() &&
        !environment.socketExists(QStringLiteral("/tmp/.X11-unix/X") + match.captured(2)))
        return QStringLiteral("varnello: no X server answers on display %1").arg(display) +
               Advice(argc, argv);
    return std::nullopt;
}

std::optional<QString> MissingDisplayMessage(int argc, char** argv) {
#ifdef Q_OS_WIN
    // A Windows session always has its desktop; only X11 and Wayland can be missing.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return std::nullopt;
#else
    DisplayEnvironment environment;
    environment.getenv = [](const char* name) { return QString::fromLocal8Bit(std::getenv(name)); };
    environment.socketExists = [](const QString& path) { return QFileInfo::exists(path); };
    environment.platformPluginExists = [](const QString& name) {
        const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/platforms"));
        return !platforms.entryList({QStringLiteral("libq%1*.so").arg(name)}, QDir::Files)
                    .isEmpty();
    };
    return MissingDisplayMessage(argc, argv, environment);
#endif
}

void GuardPlatformStart(int argc, char** argv) {
    gAdvice = Advice(argc, argv);
    gQtHandler = qInstallMessageHandler(StartupMessageHandler);
}

void ApplicationIsUp() {
    qInstallMessageHandler(gQtHandler);
}
