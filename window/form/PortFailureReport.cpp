#include "window/form/PortFailureReport.h"

#include <cstdio>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>

namespace {
QString Port(std::int32_t portNo, const std::string& devicePath) {
    QString text = QStringLiteral("varnello: COM%1").arg(portNo);
    if (!devicePath.empty())
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(devicePath));
    return text + QStringLiteral(": ");
}

// The group that may open the device: the device's own group, as serial devices are usually
// group-writable ("dialout" on Debian).
QString DeviceGroup(const std::string& devicePath) {
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) == 0)
        if (const struct group* group = ::getgrgid(info.st_gid); group && info.st_gid != 0)
            return QString::fromLocal8Bit(group->gr_name);
    return QStringLiteral("dialout");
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
    switch (failure.Error) {
    case PortOpenError::NoSuchPort:
        if (devicePath.empty())
            return port + QStringLiteral("no serial device has this number (VARNELLO_PORTS can "
                                         "add one, e.g. VARNELLO_PORTS=\"COM%1=/dev/ttyUSB0\")")
                              .arg(portNo);
        return port + QStringLiteral("no such device; is the adapter plugged in?");
    case PortOpenError::AccessDenied: {
        const QString group = DeviceGroup(devicePath);
        return port + QStringLiteral("permission denied; join the group \"%1\" that may use it "
                                     "(sudo usermod -aG %1 $USER), then log out and in again")
                          .arg(group);
    }
    case PortOpenError::Busy:
        return port + QStringLiteral("the port is in use by another program");
    case PortOpenError::NotASerialPort:
        return port + QStringLiteral("this is not a serial port");
    case PortOpenError::Failed:
        return port + QStringLiteral("cannot open it: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(failure.OsError)));
    case PortOpenError::None:
        break;
    }
    return port + componentMessage;
}

QString SettingFailureLine(std::int32_t portNo, const QString& componentMessage) {
    return Port(portNo, {}) + componentMessage;
}

void ReportPortFailure(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}
