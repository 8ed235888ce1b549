/*
 * Words a port failure in two ways: as an English line for the terminal and as a translatable
 * reason whose source text is Japanese. The line functions start from Port, which puts the
 * program's name in front; the reason functions look their texts up through Text. For a failed
 * open, both tell the cases apart by failure.Error and by whether a device path is known, with the
 * component's message as the fallback. They only return text; ReportPortFailure does the writing.
 */
#include "window/form/PortFailureReport.h"

#include "varnello/platform/PortOpenFailureText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

using namespace varnello;

namespace {
// Port 3 at "/dev/ttyUSB0" gives "varnello: COM3 (/dev/ttyUSB0): ", and without a path "varnello:
// COM3: ". The pieces are filled in separately, so a percent sign in the path is not taken for a
// placeholder.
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
    // NoSuchPort with a path also gets here: the number is known, but its device is not there.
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
    // The converted bytes live until the end of this statement, so the pointer stays valid while
    // fputs reads it.
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

namespace {
// QT_TRANSLATE_NOOP only marks a text for the translation tools; the lookup happens here, at the
// time of the call. The context must be "PortFailure" in both places, or the Japanese source comes
// back untranslated.
QString Text(const char* source) {
    return QCoreApplication::translate("PortFailure", source);
}

QString PortName(std::int32_t portNo, const std::string& devicePath) {
    QString name = QStringLiteral("COM%1").arg(portNo);
    if (!devicePath.empty())
        name += QStringLiteral(" (%1)").arg(QString::fromStdString(devicePath));
    return name;
}

// The group that may open the device: its own group, as serial devices are group-writable; the
// usual one when the device cannot be looked at or belongs to root's group.
QString DeviceGroup(const std::string& devicePath) {
    // A device of group "uucp" gives "uucp"; a path that does not exist, or a group ID without a
    // name, gives "dialout".
    const QFileInfo device(QString::fromStdString(devicePath));
    if (device.exists() && device.groupId() != 0 && !device.group().isEmpty())
        return device.group();
    return QStringLiteral("dialout");
}
} // namespace

QString EntryWithoutNumberReason(const QString& entry) {
    return Text(QT_TRANSLATE_NOOP("PortFailure", "「%1」にはポート番号がありません")).arg(entry);
}

QString OpenFailureReason(std::int32_t portNo, const std::string& devicePath,
                          PortOpenFailure failure, const QString& componentMessage) {
    const QString port = PortName(portNo, devicePath);
    switch (failure.Error) {
    case PortOpenError::NoSuchPort:
        if (devicePath.empty())
            return Text(
                       QT_TRANSLATE_NOOP("PortFailure", "%1: この番号のシリアルポートはありません"))
                .arg(port);
        return Text(
                   QT_TRANSLATE_NOOP("PortFailure",
                                     "%1 がありません。アダプタが接続されているか確認してください"))
            .arg(port);
    case PortOpenError::AccessDenied:
        // Both %2 places get the same group, so "dialout" yields the command "sudo usermod -aG
        // dialout $USER".
        return Text(QT_TRANSLATE_NOOP("PortFailure",
                                      "%1 を開く権限がありません。グループ「%2」に参加して"
                                      "（sudo usermod -aG %2 $USER）ログインし直してください"))
            .arg(port, DeviceGroup(devicePath));
    case PortOpenError::Busy:
        return Text(QT_TRANSLATE_NOOP("PortFailure", "%1 は他のプログラムが使用中です")).arg(port);
    case PortOpenError::NotASerialPort:
        return Text(QT_TRANSLATE_NOOP("PortFailure", "%1 はシリアルポートではありません"))
            .arg(port);
    case PortOpenError::Failed:
        return Text(QT_TRANSLATE_NOOP("PortFailure", "%1 を開けません: %2"))
            .arg(port, QString::fromStdString(OsErrorText(failure.OsError)));
    // With no default case, a compiler can warn when a new error has no text here. None leaves the
    // switch for the plain form below, which shows the component's message as it came.
    case PortOpenError::None:
        break;
    }
    return QStringLiteral("%1: %2").arg(port, componentMessage);
}

// With no path passed, the port appears as "COM3" alone. One arg call fills both places, so a "%1"
// inside the component's message stays as it is.
QString SettingFailureReason(std::int32_t portNo, const QString& componentMessage) {
    return Text(QT_TRANSLATE_NOOP("PortFailure", "%1 は設定を受け付けません: %2"))
        .arg(PortName(portNo, {}), componentMessage);
}
