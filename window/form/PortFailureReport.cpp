/*
 * Words one port failure in two ways from the same arguments: the Line functions give plain
 * English text, the Reason functions fill a translated pattern. Both open-failure functions choose
 * by the failure code and fall back on the component's message when that code yields no cause. No
 * state is kept, and only ReportPortFailure has an effect outside, so a caller can build both
 * texts before it shows either.
 */
#include "window/form/PortFailureReport.h"

#include "varnello/platform/PortOpenFailureText.h"
#include "window/translations/Translation.h"

#include <cstdio>

using namespace varnello;

namespace {
// "COM7 (/dev/ttyUSB0)", or "COM7" when no port has the number.
std::string PortName(std::int32_t portNo, const std::string& devicePath) {
    std::string name = "COM" + std::to_string(portNo);
    if (!devicePath.empty())
        name += " (" + devicePath + ")";
    return name;
}

// The start of a line on standard error about the port.
std::string Port(std::int32_t portNo, const std::string& devicePath) {
    return "varnello: " + PortName(portNo, devicePath) + ": ";
}
} // namespace

std::string EntryWithoutNumberLine(const std::string& entry) {
    return "varnello: the port entry \"" + entry +
           "\" has no port number after its first three characters";
}

std::string OpenFailureLine(std::int32_t portNo, const std::string& devicePath,
                            PortOpenFailure failure, const std::string& componentMessage) {
    const std::string port = Port(portNo, devicePath);
    // No path to try: the register lacks the number, which only the window's list can show.
    if (failure.Error == PortOpenError::NoSuchPort && devicePath.empty())
        return port +
               "no serial device has this number (VARNELLO_PORTS can add one, e.g. "
               "VARNELLO_PORTS=\"COM" +
               std::to_string(portNo) + "=/dev/ttyUSB0\")";
    // An empty cause means the code has no text to offer, so the component's message takes its
    // place.
    const std::string cause = PortOpenFailureText(failure, devicePath);
    if (cause.empty())
        return port + componentMessage;
    // The OS's own reason alone would not say what failed.
    if (failure.Error == PortOpenError::Failed)
        return port + "cannot open it: " + cause;
    return port + cause;
}

std::string SettingFailureLine(std::int32_t portNo, const std::string& componentMessage) {
    // With the empty path the port is named by number alone: 7 gives "varnello: COM7: " and then
    // the message.
    return Port(portNo, {}) + componentMessage;
}

void ReportPortFailure(const std::string& line) {
    // The newline is added here, so callers pass the line without one.
    std::fputs((line + '\n').c_str(), stderr);
    std::fflush(stderr);
}

std::string EntryWithoutNumberReason(const std::string& entry) {
    return FormatText(Tr("PortFailure", "「%1」にはポート番号がありません"), {entry});
}

std::string OpenFailureReason(std::int32_t portNo, const std::string& devicePath,
                              PortOpenFailure failure, const std::string& componentMessage) {
    const std::string port = PortName(portNo, devicePath);
    switch (failure.Error) {
    case PortOpenError::NoSuchPort:
        // An empty path means that no port has the number; with a path the number is known but its
        // device is absent, so that text asks about the adapter instead.
        if (devicePath.empty())
            return FormatText(Tr("PortFailure", "%1: この番号のシリアルポートはありません"),
                              {port});
        return FormatText(
            Tr("PortFailure", "%1 がありません。アダプタが接続されているか確認してください"),
            {port});
    case PortOpenError::AccessDenied:
        // The pattern uses %2 twice, for the group in the sentence and in the command, so the
        // group is passed once.
        return FormatText(Tr("PortFailure",
                             "%1 を開く権限がありません。グループ「%2」に参加して"
                             "（sudo usermod -aG %2 $USER）ログインし直してください"),
                          {port, DeviceGroup(devicePath)});
    case PortOpenError::Busy:
        return FormatText(Tr("PortFailure", "%1 は他のプログラムが使用中です"), {port});
    case PortOpenError::NotASerialPort:
        return FormatText(Tr("PortFailure", "%1 はシリアルポートではありません"), {port});
    case PortOpenError::Failed:
        return FormatText(Tr("PortFailure", "%1 を開けません: %2"),
                          {port, OsErrorText(failure.OsError)});
    // None carries no cause; it leaves the switch for the general text below, which joins the
    // port's name and the component's message.
    case PortOpenError::None:
        break;
    }
    return port + ": " + componentMessage;
}

std::string SettingFailureReason(std::int32_t portNo, const std::string& componentMessage) {
    return FormatText(Tr("PortFailure", "%1 は設定を受け付けません: %2"),
                      {PortName(portNo, {}), componentMessage});
}
