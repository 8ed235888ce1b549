#include "window/form/PortFailureReport.h"

#include "core/platform/PortOpenFailureText.h"

#include <cstdio>

namespace {
QString Port(std::int32_t portNo, const std::string& devicePath) {
    QString text = QStringLiteral("varnello: COM%1").arg(portNo);
    if (!devicePath.empty())
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(devicePath));
    return text + QStringLiteral(": ");
}
} // namespace

QString EntryWithoutNumberLine(const QString& entry) {
    return QStringLiteral("varnello: the port entry \"%1\" has no port number after its first "
                          "three characters")
        .arg(entry);
}

QString OpenFailureLine(std::int32_t portNo, const std::string& devicePath, PortOpenFailure failure,
                        const QString& componentMessage) {
    const QString port = Port(portNo, devicePath);
    // No path to try: the register lacks the number, which only the window's list can show.
    if (failure.Error == PortOpenError::NoSuchPort && devicePath.empty())
        return port + QStringLiteral("no serial device has this number (VARNELLO_PORTS can "
                                     "add one, e.g. VARNELLO_PORTS=\"COM%1=/dev/ttyUSB0\")")
                          .arg(portNo);
    const QString cause = QString::fromStdString(PortOpenFailureText(failure, devicePath));
    if (cause.isEmpty())
        return port + componentMessage;
    // The OS's own reason alone would not say what failed.
    if (failure.Error == PortOpenError::Failed)
        return port + QStringLiteral("cannot open it: ") + cause;
    return port + cause;
}

QString SettingFailureLine(std::int32_t portNo, const QString& componentMessage) {
    return Port(portNo, {}) + componentMessage;
}

void ReportPortFailure(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}
