// The display check of the program's entry.
#include "app/DisplayCheck.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cstdlib>
#include <cstring>

std::optional<QString>
MissingDisplayMessage(int argc, char** argv, const std::function<QString(const char*)>& getenv,
                      const std::function<bool(const QString&)>& socketExists) {
    // A platform chosen on the command line or in the environment is the user's decision.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0)
            return std::nullopt;
    const QString platform = getenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        return std::nullopt;
    if (!getenv("WAYLAND_DISPLAY").isEmpty() && platform.isEmpty())
        return std::nullopt;

    // The absolute path, so the advice works from whatever folder the user is in.
    const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath()
                                     : QStringLiteral("varnello");
    const QString hint =
        QStringLiteral("; run it under a virtual display, for example: xvfb-run -a ") + program;
    const QString display = getenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("varnello: no display found (DISPLAY is not set)") + hint;

    // A local display ":N" or "unix:N" lives behind a socket; a remote one cannot be checked here.
    static const QRegularExpression local(QStringLiteral("^(unix)?:(\\d+)(\\.\\d+)?$"));
    const QRegularExpressionMatch match = local.match(display);
    if (match.hasMatch() && !socketExists(QStringLiteral("/tmp/.X11-unix/X") + match.captured(2)))
        return QStringLiteral("varnello: no X server answers on display %1").arg(display) + hint;
    return std::nullopt;
}

std::optional<QString> MissingDisplayMessage(int argc, char** argv) {
    return MissingDisplayMessage(
        argc, argv, [](const char* name) { return QString::fromLocal8Bit(std::getenv(name)); },
        [](const QString& path) { return QFileInfo::exists(path); });
}
